// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QList>
#include <QString>

// One key=value part of a connection identifier, with where its value stands in the text.
struct IdentifierPart {
    QString name;  // as written, blanks around it cut; empty for a bare name
    QString value; // as the driver reads it: braces taken off, "}}" made "}"
    qsizetype valueStart = 0;
    qsizetype valueLength = 0; // the value as written, braces and all
    bool closed = true;        // false for a braced value whose brace is never closed
};

// The parts of an ODBC connection string ("DRIVER={x};SERVER=h;PWD=a b"), in order, as ODBC
// reads them: a value runs to the next ';' (blanks and quotes are the value's own), or is in
// braces, where ';' is the value's and "}}" a brace. Never throws: a brace left open runs to
// the end, marked so.
QList<IdentifierPart> odbcParts(const QString& connectionString);

// True for a key that carries a password in some spelling of some driver or of libpq: PWD,
// Password, sslpassword, in any case.
bool isPasswordKey(const QString& name);

// A connect identifier as it may be shown (messages, the log, the window): every value that
// carries a password replaced by "********", read as the identifier's own form reads it: a
// URL's password (postgresql://user:secret@host/db) and its password parameters (their keys
// percent-decoded: pass%77ord), an ODBC string's password values. Anything else unchanged.
QString shownIdentifier(const QString& identifier);
