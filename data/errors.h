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

// A failure reported by the database or by the data layer itself.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// Another session holds the lock that a write needs.
class RowLockedError : public DatabaseError {
public:
    RowLockedError();
};
