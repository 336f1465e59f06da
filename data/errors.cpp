/*
 * Keeps each message together with a UTF-8 copy that what() returns.
 */
#include "errors.h"

Error::Error(QString message)
    : message_(std::move(message))
    , utf8_(message_.toUtf8()) {}

RowLockedError::RowLockedError()
    : DatabaseError(QStringLiteral("Record is locked by another user")) {}
