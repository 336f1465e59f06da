#include "session.h"

#include "database_connection.h"
#include "dataset.h"
#include "errors.h"

Session::Session(QString name, QObject* parent)
    : QObject(parent)
    , name_(std::move(name)) {
    setObjectName(name_);
}

Session::~Session() {
    logOff();
    for (Dataset* dataset : std::as_const(datasets_))
        dataset->session_ = nullptr;
}

void Session::logOn() {
    logOff();
    connection_ = openDatabaseConnection(logonDatabase_, logonUsername_, logonPassword_);
}

void Session::logOff() {
    for (Dataset* dataset : std::as_const(datasets_))
        dataset->close();
    connection_.reset();
}

DatabaseConnection& Session::connection() {
    if (!connection_)
        throw DatabaseError(QStringLiteral("Not logged on"));
    return *connection_;
}
