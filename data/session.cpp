/*
 * Keeps one database connection opened from three logon values, together with the datasets that
 * read and write through it. logOn and logOff open and drop that connection, and logOff closes
 * every dataset first. connection() hands out the live connection, and when it has broken, swaps
 * in a freshly opened one. The old connection is parked in replaced_ until a queued call on the
 * event loop releases it. The destructor logs off and clears each remaining dataset's back
 * pointer.
 */
#include "session.h"

#include "database_connection.h"
#include "dataset.h"
#include "diagnostics.h"
#include "errors.h"

#include <QMetaObject>

Session::Session(QString name, QObject* parent)
    : QObject(parent)
    , name_(std::move(name)) {
    setObjectName(name_);
}

Session::~Session() {
    logOff();
    // Datasets that outlive the session lose their pointer to it, so none keeps a dangling one.
    for (Dataset* dataset : std::as_const(datasets_))
        dataset->session_ = nullptr;
}

void Session::logOn() {
    // Logging off first closes the datasets and drops any old connection. If the open then throws,
    // connection_ stays null and the session is left logged off.
    logOff();
    connection_ = openDatabaseConnection(logonDatabase_, logonUsername_, logonPassword_);
}

void Session::logOff() {
    for (Dataset* dataset : std::as_const(datasets_))
        dataset->close();
    connection_.reset();
    replaced_.reset();
}

DatabaseConnection& Session::connection() {
    if (!connection_)
        throw DatabaseError(QStringLiteral("Not logged on"));
    connection_->checkAlive();
    if (connection_->isBroken()) {
        std::unique_ptr<DatabaseConnection> fresh;
        try {
            fresh = openDatabaseConnection(logonDatabase_, logonUsername_, logonPassword_);
        } catch (const DatabaseError& error) {
            qCWarning(lcDatabase).noquote() << "no se pudo volver a conectar:"
                                            << withoutPasswords(error.message(), logonPassword_);
            // The engine's words went to the log; the message is Spanish, the reason why.
            throw DatabaseError(
                QStringLiteral("Se perdió la conexión con la base de datos y todavía no se pudo "
                               "volver a conectar. Se intentará de nuevo en la próxima acción."),
                DatabaseError::Kind::ConnectionLost, error.reason());
        }
        qCInfo(lcDatabase) << "se volvió a conectar tras perder la conexión";
        // The broken connection moves into replaced_ rather than being destroyed here, because a
        // caller further up the current stack may still be using it.
        replaced_ = std::exchange(connection_, std::move(fresh));
        // A queued call runs only after control returns to the event loop, so the old connection
        // is freed once the current event has finished.
        QMetaObject::invokeMethod(
            this, [this] { replaced_.reset(); }, Qt::QueuedConnection);
        emit reconnected();
    }
    return *connection_;
}
