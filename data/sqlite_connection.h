#pragma once

#include "database_connection.h"

#include <QSqlDatabase>

// A logon to a folder of SQLite files, one file a schema: <SCHEMA>.sqlite.
// The user's own schema is the main database; every other schema of the folder is
// attached read-only under its name, so "ERPDB.BALDEPR" reads ERPDB.sqlite.
class SqliteConnection : public DatabaseConnection {
public:
    // Logs on as `userName` to the folder. The password is not checked: the files'
    // permissions decide who may read and write. Throws DatabaseError with
    // "ORA-01017: ..." when the user has no schema file (none is created), and
    // "ORA-12154: ..." when the folder does not exist.
    static std::unique_ptr<DatabaseConnection> open(const QString& folder, const QString& userName,
                                                    const QString& password);
    ~SqliteConnection() override;

    ResultSet query(const QString& text, const QList<QVariant>& binds) override;

private:
    explicit SqliteConnection(QString connectionName);
    void attachSchemas(const QString& folder, const QString& mainFile);

    QString connectionName_;
    QSqlDatabase database_;
};

// Registers Oracle's LPAD(text, length [, pad]) on an open SQLite connection: pads on
// the left and cuts to the length, counting characters.
void registerOracleFunctions(QSqlDatabase& database);
