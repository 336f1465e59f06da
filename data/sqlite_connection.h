#pragma once

#include "qt_sql_connection.h"

// A logon to a folder of SQLite files, one file a schema: <SCHEMA>.sqlite.
// The user's own schema is the main database; every other schema of the folder is
// attached read-only under its name, so "ERPDB.BALDEPR" reads ERPDB.sqlite.
class SqliteConnection : public QtSqlConnection {
public:
    // Logs on as `userName` to the folder. The password is not checked: the files'
    // permissions decide who may read and write. Throws DatabaseError with
    // "ORA-01017: ..." when the user has no schema file (none is created), and
    // "ORA-12154: ..." when the folder does not exist.
    static std::unique_ptr<DatabaseConnection> open(const QString& folder, const QString& userName,
                                                    const QString& password);

    // A write takes the database's write lock at once (BEGIN IMMEDIATE, without waiting):
    // that is the lock of every row it reads, changes or deletes.
    void beginWrite() override;
    void commitWrite() override;
    void rollbackWrite() noexcept override;
    QVariant insertRow(const QString& table, const QStringList& columns,
                       const QList<QVariant>& values) override;

protected:
    // RowLockedError when the database is locked by another session, DatabaseError
    // otherwise.
    [[noreturn]] void fail(const QSqlError& error) const override;
    // What each column holds by SQLite's rules for its declared type (its affinity); a
    // column with no declared type (an expression) holds whatever each value is.
    QList<ResultColumn> resultColumns(const QSqlQuery& statement) const override;
    // The write lock taken by beginWrite covers every row.
    QString lockClause() const override { return QString(); }

private:
    SqliteConnection();
    void attachSchemas(const QString& folder, const QString& mainFile);
    void setBusyTimeout(int milliseconds);
};

// The message of a SQLite error, with unique-key and NOT NULL violations told by their
// Oracle codes, as the rest of the tool expects them:
//   UNIQUE constraint failed: EQVDEPR.NCODIEMPR   ->  ORA-00001: unique constraint (EQVDEPR)
//   violated NOT NULL constraint failed: EQVPLFI.NCODIEQVP ->  ORA-01400: cannot insert NULL into
//   (EQVPLFI.NCODIEQVP)
QString sqliteErrorMessage(const QString& databaseText);

// The type of a column declared as `declaredType`, by SQLite's affinity rules: INTEGER and
// NUMERIC affinity (INT, BIGINT, NUMBER(9), NUMERIC, DECIMAL(9)) hold integers, TEXT
// affinity (VARCHAR2(30), CLOB) text, REAL affinity (DOUBLE, FLOAT) real numbers; a column
// declared without a type, or as BLOB, may hold anything.
ColumnType sqliteDeclaredType(const QString& declaredType);

// Registers Oracle's LPAD(text, length [, pad]) on an open SQLite connection: pads on
// the left and cuts to the length, counting characters.
void registerOracleFunctions(QSqlDatabase& database);
