// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include "database_connection.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class Dataset;

// The one logon to the database through which datasets read and write.
class Session : public QObject, public ConnectionSource {
    Q_OBJECT
public:
    explicit Session(QString name, QObject* parent = nullptr);
    // Logs off, ignoring errors.
    ~Session() override;

    const QString& name() const { return name_; }

    void setLogonDatabase(const QString& connectIdentifier) { logonDatabase_ = connectIdentifier; }
    void setLogonUsername(const QString& userName) { logonUsername_ = userName; }
    void setLogonPassword(const QString& password) { logonPassword_ = password; }
    const QString& logonDatabase() const { return logonDatabase_; }
    const QString& logonUsername() const { return logonUsername_; }
    const QString& logonPassword() const { return logonPassword_; }

    // Logs on with the three logon values; on failure throws DatabaseError and stays
    // logged off. A session already logged on is logged off first.
    void logOn();
    // Closes every dataset of the session, then drops the connection. Never throws.
    void logOff();
    bool isConnected() const { return connection_ != nullptr; }

    // The open connection; throws DatabaseError "Not logged on" without one. A connection that
    // broke (a server restarted) is replaced first by a new logon with the same values: the
    // datasets keep their rows and any record being typed. When that logon fails, throws
    // DatabaseError of kind ConnectionLost and tries again at the next call.
    DatabaseConnection& connection() override;

signals:
    // A broken connection was replaced: what was read on it may be old.
    void reconnected();

private:
    friend class Dataset;
    void attach(Dataset* dataset) { datasets_.append(dataset); }
    void detach(Dataset* dataset) { datasets_.removeAll(dataset); }

    QString name_;
    QString logonDatabase_;
    QString logonUsername_;
    QString logonPassword_;
    std::unique_ptr<DatabaseConnection> connection_;
    // A broken connection replaced, kept until the current event is over: someone in it may
    // still hold it.
    std::unique_ptr<DatabaseConnection> replaced_;
    QList<Dataset*> datasets_;
};
