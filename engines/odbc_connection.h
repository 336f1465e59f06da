// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include "qt_sql_connection.h"

#include <memory>

// The databases an ODBC data source may reach, and how the tool speaks to each.
enum class OdbcDialect {
    Oracle,    // the statements as they stand, ROWID, ORA- messages by native error number
    Postgresql // as the native PostgreSQL driver, errors by SQLSTATE
};

// The dialect for a DBMS name as an ODBC driver reports it ("Oracle", "PostgreSQL"); none
// for any other.
std::optional<OdbcDialect> odbcDialectOf(const QString& dbmsName);

// The data layer's error for an Oracle failure reported through ODBC, from its native error
// number and the driver's text: RowLockedError for ORA-00054 (and ORA-30006, a lock wait
// that timed out); otherwise a DatabaseError with the server's ORA- text unchanged, without
// the driver's "[vendor][ODBC]" marks; a text without one is given the number's code.
[[noreturn]] void throwOracleError(int nativeError, const QString& driverText);

// The attributes of an ODBC connection string ("DRIVER={x};SERVER=h;..."), in order, names in
// capitals; a value in braces may hold ';' and a doubled '}'. Throws DatabaseError for a
// brace left open.
QList<QPair<QString, QString>> odbcAttributes(const QString& connectionString);

// A value as an ODBC connection string holds it whatever its characters: in braces, a
// closing brace doubled.
QString odbcValue(const QString& value);

// The connection string of a logon: the identifier's data source name or attributes, then
// the user name (in braces when it holds more than a plain name) and the password, in braces.
// Throws DatabaseError when the identifier holds a user name or password of its own: they go in
// their own fields.
QString odbcConnectionString(const QString& source, const QString& userName,
                             const QString& password);

// The text of a PostgreSQL error as its ODBC driver reports it, made what libpq reports:
// "ERROR: ...;\nError while executing the query" becomes the server's message.
QString postgresqlTextThroughOdbc(const QString& driverText);

// A logon through an ODBC data source, with Qt's ODBC driver and the site's own ODBC driver
// (Oracle's, or PostgreSQL's for tests). Connect identifier "odbc:<data source name>" or
// "odbc:" and a full connection string ("DRIVER={...};SERVER=...;..."); the user name and
// password come from the logon fields. Autocommit stays on for reads; a write turns it off,
// sets a savepoint and commits at once.
class OdbcConnection : public QtSqlConnection {
public:
    // Logs on, then asks the driver which database it reached. Throws DatabaseError:
    // "ORA-01017: ..." for a wrong user or password, the driver's text for a data source
    // that cannot be used, and a message naming the DBMS when it is neither Oracle nor
    // PostgreSQL.
    static std::unique_ptr<DatabaseConnection>
    open(const QString& identifier, const QString& userName, const QString& password);

    // Waits for a bulk insert's last statement.
    ~OdbcConnection() override;

    OdbcDialect dialect() const { return dialect_; }
    // A connection idle for a while is asked a trivial question first: no ODBC driver tells
    // otherwise that its server went away.
    void checkAlive() override;
    SqlDialect statementDialect() const override {
        return dialect_ == OdbcDialect::Oracle ? SqlDialect::Standard : SqlDialect::Postgresql;
    }
    QString engineName() const override {
        return dialect_ == OdbcDialect::Oracle ? QStringLiteral("odbc/oracle")
                                               : QStringLiteral("odbc/postgresql");
    }

    // Runs the query through Qt's driver, then fetches its rows with ODBC itself, each value
    // read into a row's own buffers: no Qt value made of it.
    void read(const QString& text, const QList<QVariant>& binds, ResultSink& sink) override;

    void beginWrite() override;
    void commitWrite() override;
    void rollbackWrite() noexcept override;
    // Oracle: RETURNING ROWID INTO an output parameter; PostgreSQL: RETURNING ROWID.
    QVariant insertRow(const QString& table, const QStringList& columns,
                       const QList<QVariant>& values) override;
    // Many rows a statement, the statement prepared once: on PostgreSQL five thousand rows
    // as one array a column, each statement running while the next rows are made and the last
    // while the caller goes on (the next use of the connection throws its failure); on Oracle
    // a hundred, their marks bound once to buffers the rows are copied into.
    void insertRows(const QString& table, const QStringList& columns,
                    const std::vector<QList<QVariant>>& rows) override;

protected:
    // After a bulk insert's last statement, as every statement comes.
    QSqlQuery run(const QString& text, const QList<QVariant>& binds) override;
    [[noreturn]] void fail(const QSqlQuery& statement) const override;
    // A decimal column of scale 0 (NUMBER(9), numeric(9)) is an integer: the driver's own
    // description says so where Qt's field does not.
    QList<ResultColumn> resultColumns(const QSqlQuery& statement) const override;
    QString lockClause() const override { return QStringLiteral(" FOR UPDATE NOWAIT"); }

private:
    OdbcConnection();
    // The driver says the connection is gone.
    bool connectionDead() const;
    // Throws the lost connection when the driver says it is gone, even after a call that
    // returned success: the driver may notice the loss inside it and still say success.
    void checkConnected() const;
    // Throws the data layer's error for the driver's text, native code and SQLSTATE.
    [[noreturn]] void failWith(QString text, const QString& nativeCode, const QString& state) const;
    // Throws the data layer's error for a failure of a statement handle of the driver's.
    [[noreturn]] void failOn(void* statement) const;
    // A new statement handle on the driver's connection handle, for the caller to free.
    void* newStatement(void* connection);
    // The two forms of insertRows, on the driver's connection handle.
    void insertRowsAsArrays(void* connection, const QString& table, const QStringList& columns,
                            const std::vector<QList<QVariant>>& rows);
    void insertRowsInsertAll(void* connection, const QString& table, const QStringList& columns,
                             const std::vector<QList<QVariant>>& rows);
    // Waits for the last statement of a bulk insert and throws its failure; every use of the
    // connection comes after it.
    void finishPendingInsert();
    // Waits for it and forgets its outcome, for a rollback.
    void abandonPendingInsert() noexcept;
    struct PendingInsert;
    std::unique_ptr<PendingInsert> pendingInsert_;
    OdbcDialect dialect_ = OdbcDialect::Postgresql;
    // The driver reads a bound column again with SQLGetData (SQL_GD_BOUND).
    bool getDataOnBoundColumns_ = false;
};
