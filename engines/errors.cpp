/*
 * Error converts message_ to UTF-8 once, after message_ is set, so what() returns a pointer valid
 * as long as the error.
 */
#include "errors.h"

Error::Error(QString message)
    : message_(std::move(message))
    , utf8_(message_.toUtf8()) {}

DatabaseError::DatabaseError(QString message, Kind kind, QString reason)
    : Error(std::move(message))
    , kind_(kind)
    , reason_(std::move(reason)) {}

RowLockedError::RowLockedError()
    : DatabaseError(QStringLiteral("Record is locked by another user"), Kind::Locked) {}
