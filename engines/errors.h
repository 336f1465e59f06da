// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Every failure the tool reports is one of these: a message meant for the user.
class Error : public std::exception {
public:
    explicit Error(QString message);

    // The text shown to the user, unchanged.
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A failure reported by the database or by the data layer itself. Its kind tells a caller
// what happened without reading the text, which is the engine's (or the data layer's, as the
// original one worded it); its reason tells a person why in Spanish, where it adds to the text.
class DatabaseError : public Error {
public:
    enum class Kind {
        Other,
        Duplicate,      // a mapping that exists already (a unique key)
        MissingValue,   // a required column left without a value
        Locked,         // another session holds what is needed
        LogonDenied,    // the user or the password refused
        NoDatabase,     // the identifier names no database (or folder) that exists
        Unreachable,    // the server did not answer
        NotWritable,    // the database may be read but not written
        ConnectionLost, // the connection broke after the logon
        BadSetting,     // the identifier or a setting in it is wrong
    };

    explicit DatabaseError(QString message, Kind kind = Kind::Other, QString reason = QString());

    Kind kind() const noexcept { return kind_; }
    // Why, in Spanish, for a person to act on; empty when the message says it all.
    const QString& reason() const noexcept { return reason_; }

private:
    Kind kind_;
    QString reason_;
};

// Another session holds the lock that a write needs.
class RowLockedError : public DatabaseError {
public:
    RowLockedError();
};
