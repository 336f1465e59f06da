#pragma once

#include "database_connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>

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

    // A write takes the database's write lock at once (BEGIN IMMEDIATE, without waiting):
    // that is the lock of every row it reads, changes or deletes.
    void beginWrite() override;
    void commitWrite() override;
    void rollbackWrite() noexcept override;
    ResultSet readRow(const QString& table, const QVariant& rowId, bool lock) override;
    QVariant insertRow(const QString& table, const QStringList& columns,
                       const QList<QVariant>& values) override;
    int updateRow(const QString& table, const QVariant& rowId, const QStringList& columns,
                  const QList<QVariant>& values) override;
    int deleteRow(const QString& table, const QVariant& rowId) override;

private:
    explicit SqliteConnection(QString connectionName);
    void attachSchemas(const QString& folder, const QString& mainFile);
    // Prepares, binds and runs a statement. Throws RowLockedError when the database is
    // locked by another session, DatabaseError otherwise.
    QSqlQuery run(const QString& text, const QList<QVariant>& binds);
    // Runs a statement that returns no rows; returns the rows it changed.
    int execute(const QString& text, const QList<QVariant>& binds);
    void setBusyTimeout(int milliseconds);

    QString connectionName_;
    QSqlDatabase database_;
};

// The message of a SQLite error, with unique-key and NOT NULL violations told by their
// Oracle codes, as the rest of the tool expects them:
//   UNIQUE constraint failed: EQVDEPR.NCODIEMPR   ->  ORA-00001: unique constraint (EQVDEPR)
//   violated NOT NULL constraint failed: EQVPLFI.NCODIEQVP ->  ORA-01400: cannot insert NULL into
//   (EQVPLFI.NCODIEQVP)
QString sqliteErrorMessage(const QString& databaseText);

// Registers Oracle's LPAD(text, length [, pad]) on an open SQLite connection: pads on
// the left and cuts to the length, counting characters.
void registerOracleFunctions(QSqlDatabase& database);
