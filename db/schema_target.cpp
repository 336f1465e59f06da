/*
 * Implements SchemaTarget for a folder of SQLite files and for a PostgreSQL server. The SQLite
 * side opens a schema file anew on each call. The PostgreSQL side keeps one named Qt SQL
 * connection for the object's life: it writes scripts through the libpq handle beneath that
 * connection and reads through QSqlQuery. Both schemas live in one PostgreSQL database, so
 * integration, erp and integrationColumn first set search_path to pick one. Failures become Error
 * carrying the engine's message.
 */
#include "schema_target.h"

#include "errors.h"
#include "postgresql_connection.h"
#include "schema_files.h"
#include "sql_text.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <libpq-fe.h>

SqliteFolderTarget::SqliteFolderTarget(QString folder)
    : folder_(std::move(folder)) {}

void SqliteFolderTarget::integration(const QString& sql) {
    // Each call opens and closes the file through runScript, so a script that begins a transaction
    // must also end it.
    SchemaFiles::runScript(SchemaFiles::schemaFile(folder_, SchemaFiles::integrationSchema), sql);
}

void SqliteFolderTarget::erp(const QString& sql) {
    SchemaFiles::runScript(SchemaFiles::schemaFile(folder_, SchemaFiles::erpSchema), sql);
}

// Returns the first row's first column: "12" gives 12. Text that is not a number, or a null shown
// as empty text, gives 0 through toLongLong.
qlonglong SchemaTarget::integrationNumber(const QString& sql) {
    const QStringList column = integrationColumn(sql);
    if (column.isEmpty())
        throw Error(QStringLiteral("No row: ") + sql);
    return column.front().toLongLong();
}

QStringList SqliteFolderTarget::integrationColumn(const QString& sql) {
    const QString file = SchemaFiles::schemaFile(folder_, SchemaFiles::integrationSchema);
    sqlite3* database = nullptr;
    sqlite3_stmt* statement = nullptr;
    QStringList values;
    // Read-only, so a query cannot create a missing file. The && skips prepare when the open
    // fails.
    bool read = sqlite3_open_v2(QFile::encodeName(file).constData(), &database,
                                SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                sqlite3_prepare_v2(database, sql.toUtf8().constData(), -1, &statement, nullptr) ==
                    SQLITE_OK;
    int step = SQLITE_DONE;
    // sqlite3_column_text is null for a NULL value, and fromUtf8 of null gives the empty string
    // the header promises.
    while (read && (step = sqlite3_step(statement)) == SQLITE_ROW)
        values << QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // The loop stops on SQLITE_DONE or on an error; only SQLITE_DONE counts as having read every
    // row.
    read = read && step == SQLITE_DONE;
    // The error text is taken before close ends the handle. finalize and close both accept null.
    const QString failure = read ? QString() : QString::fromUtf8(sqlite3_errmsg(database));
    sqlite3_finalize(statement);
    sqlite3_close(database);
    if (!read)
        throw Error(QStringLiteral("%1: %2").arg(sql, failure));
    return values;
}

namespace {

QString nextConnectionName() {
    // Qt keeps connections in one registry by name, so each target needs its own name. The atomic
    // counter keeps names unique across threads.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quendal-target-%1").arg(counter.fetchAndAddRelaxed(1));
}

PGconn* handleOf(const QSqlDatabase& database) {
    const QVariant handle = database.driver()->handle();
    // For the QPSQL driver the handle variant holds a PGconn pointer, read through constData; an
    // invalid handle gives null.
    return handle.isValid() ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
}

// Runs statements through libpq itself, which stops at the first that fails and tells that
// one: the server's own words and its SQLSTATE, on one line. A server restarted since the last
// statement is logged on to again once.
void runScript(const QString& connectionName, const QString& sql) {
    QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    PGconn* connection = handleOf(database);
    if (!connection)
        throw Error(QStringLiteral("Not connected to the server"));
    // A connection already known to be broken is reset before the script is sent.
    if (PQstatus(connection) == CONNECTION_BAD)
        PQreset(connection);
    const QByteArray text = sql.toUtf8();
    PGresult* result = PQexec(connection, text.constData());
    // The server may have dropped the connection since the last call. The result is discarded, the
    // connection is reset, and the script runs once more.
    if (PQstatus(connection) == CONNECTION_BAD) {
        PQclear(result);
        PQreset(connection);
        result = PQexec(connection, text.constData());
    }
    const ExecStatusType status = PQresultStatus(result);
    // PQexec returns the last statement's result. Any status other than these two, including
    // command and tuples results, counts as success.
    if (status != PGRES_FATAL_ERROR && status != PGRES_BAD_RESPONSE) {
        PQclear(result);
        return;
    }
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    // With a server reply this reads, for example, 'relation "x" does not exist (42P01)'. Without
    // one, libpq's own connection message is used.
    const QString message =
        primary ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(primary),
                                                QString::fromLatin1(state ? state : "?"))
                : QString::fromUtf8(PQerrorMessage(connection)).trimmed();
    PQclear(result);
    // A script's own transaction, left failed, is ended.
    if (PQtransactionStatus(connection) == PQTRANS_INERROR)
        PQclear(PQexec(connection, "ROLLBACK"));
    throw Error(message);
}

QSqlQuery run(const QString& connectionName, const QString& sql) {
    QSqlDatabase database = QSqlDatabase::database(connectionName, false);
    QSqlQuery query(database);
    if (query.exec(sql))
        return query;
    // A server restarted since the last statement: log on again once and try again.
    if (query.lastError().type() == QSqlError::ConnectionError ||
        query.lastError().databaseText().contains(QLatin1String("server closed the connection"))) {
        // close then open reconnects with the host, user and password stored on the connection.
        database.close();
        if (database.open()) {
            query = QSqlQuery(database);
            if (query.exec(sql))
                return query;
        }
    }
    // The SQL is cut to 200 characters so a long script does not flood the message.
    throw Error(QStringLiteral("%1\n%2").arg(query.lastError().text(), sql.left(200)));
}

} // namespace

PostgresqlTarget::PostgresqlTarget(const QString& identifier, const QString& user,
                                   const QString& password, QString integrationSchema,
                                   QString erpSchema)
    : connectionName_(nextConnectionName())
    , integrationSchema_(std::move(integrationSchema))
    , erpSchema_(std::move(erpSchema)) {
    // The names are checked before connecting because integration and erp splice them into SET
    // search_path.
    for (const QString& schema : {integrationSchema_, erpSchema_}) {
        if (schema.isEmpty() || !isPlainIdentifier(schema))
            throw Error(QStringLiteral("'%1' is not a valid schema name").arg(schema));
    }
    const PostgresqlAddress address = parsePostgresqlIdentifier(identifier);
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
    database.setHostName(address.host);
    if (address.port > 0)
        database.setPort(address.port);
    database.setDatabaseName(address.database);
    database.setUserName(user);
    database.setPassword(password);
    if (!database.open()) {
        const QString message = database.lastError().text();
        // The local handle is dropped before removeDatabase, since Qt warns when a connection is
        // removed while still in use.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        throw Error(message);
    }
}

PostgresqlTarget::~PostgresqlTarget() {
    // Passing false looks the connection up without opening it again, just to close it.
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
}

void PostgresqlTarget::integration(const QString& sql) {
    // Quoted, so the integration schema's case is kept. The ERP name below is unquoted, so the
    // server folds it to lower case.
    runScript(connectionName_,
              QStringLiteral("SET search_path TO \"%1\";\n").arg(integrationSchema_) + sql);
}

void PostgresqlTarget::erp(const QString& sql) {
    runScript(connectionName_, QStringLiteral("SET search_path TO %1;\n").arg(erpSchema_) + sql);
}

QStringList PostgresqlTarget::integrationColumn(const QString& sql) {
    // Goes through QSqlQuery because rows are needed. The path is set on the same named connection
    // first, so the query runs in that schema.
    run(connectionName_, QStringLiteral("SET search_path TO \"%1\"").arg(integrationSchema_));
    QSqlQuery query = run(connectionName_, sql);
    QStringList values;
    while (query.next())
        values << query.value(0).toString();
    return values;
}

void PostgresqlTarget::execute(const QString& sql) {
    // No SET is added, so statements run with the connection's default search path.
    runScript(connectionName_, sql);
}
