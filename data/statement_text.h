// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include "sql_text.h"
#include "variables.h"

#include <QList>
#include <QString>
#include <QVariant>

// A reference to a variable in a statement: a colon and a name.
struct VariableReference {
    qsizetype position = 0; // of the colon
    qsizetype length = 0;   // colon and name
    QString name;           // normalised, as VariableList stores it
};

// The variable references of a statement, in text order. Quoted text, quoted names and
// comments (by the dialect's rules) are not searched, and PostgreSQL's cast :: is no
// reference. A name is made of letters, digits, '_', '$', '#' (not on PostgreSQL, where it is
// an operator) and any character outside ASCII, and does not begin with '$' or '#'.
QList<VariableReference> findVariableReferences(const QString& text,
                                                SqlDialect dialect = SqlDialect::Standard);

// A statement ready to be sent: integer variables replaced by positional '?' marks
// and their values in the order of the marks.
struct PreparedStatement {
    QString text;
    QList<QVariant> binds;
};

// Builds what is sent for `text` with `variables`, reading the text once as
// findVariableReferences does: every reference to a substitution variable is replaced by its
// text unchanged (nothing for a null or empty value), never read again for references; every
// reference to an integer variable becomes a bind mark.
// Throws DatabaseError, before anything is sent, when a substituted value is not
// empty nor a plain name (a letter, then letters, digits, '_', '$'), or when
// a reference names no declared variable. `owner` prefixes the messages.
PreparedStatement prepareStatement(const QString& owner, const QString& text,
                                   const VariableList& variables,
                                   SqlDialect dialect = SqlDialect::Standard);
