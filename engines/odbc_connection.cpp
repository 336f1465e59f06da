#include "odbc_connection.h"

#include "diagnostics.h"
#include "engine_errors.h"
#include "errors.h"
#include "postgresql_connection.h"
#include "row_statements.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>

namespace {

SQLHANDLE handleOf(const QVariant& handle) {
    return handle.isValid() && handle.data() ? *static_cast<SQLHANDLE const*>(handle.constData())
                                             : nullptr;
}

// The SQLSTATE of the first diagnostic record of a statement, or empty text.
QString sqlStateOf(const QSqlQuery& statement) {
    const SQLHANDLE handle = statement.result() ? handleOf(statement.result()->handle()) : nullptr;
    if (!handle)
        return QString();
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[8] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN status =
        SQLGetDiagRec(SQL_HANDLE_STMT, handle, 1, state, &native, message, sizeof message, &length);
    return SQL_SUCCEEDED(status) ? QString::fromLatin1(reinterpret_cast<const char*>(state))
                                 : QString();
}

// The driver's text without the "[vendor][ODBC]..." marks before the server's words.
QString withoutDriverMarks(const QString& text) {
    static const QRegularExpression marks(QStringLiteral("^(\\[[^\\]]*\\])+"));
    return QString(text).remove(marks).trimmed();
}

} // namespace

std::optional<OdbcDialect> odbcDialectOf(const QString& dbmsName) {
    if (dbmsName.startsWith(QLatin1String("Oracle"), Qt::CaseInsensitive))
        return OdbcDialect::Oracle;
    if (dbmsName.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        return OdbcDialect::Postgresql;
    return std::nullopt;
}

void throwOracleError(int nativeError, const QString& driverText) {
    // ORA-00054: resource busy and acquire with NOWAIT specified; ORA-30006: the same after
    // a WAIT that timed out.
    if (nativeError == 54 || nativeError == 30006)
        throw RowLockedError();
    if (nativeError == 1017)
        throw EngineErrors::logonDenied(
            QStringLiteral("La base de datos rechazó el usuario o su contraseña."));
    const QString text = withoutDriverMarks(driverText);
    const qsizetype code = text.indexOf(QLatin1String("ORA-"));
    if (code >= 0)
        throw EngineErrors::fromText(text.mid(code).section(QLatin1Char('\n'), 0, 0).trimmed());
    if (nativeError > 0)
        throw EngineErrors::fromText(
            QStringLiteral("ORA-%1: %2").arg(nativeError, 5, 10, QLatin1Char('0')).arg(text));
    throw DatabaseError(text);
}

QString postgresqlTextThroughOdbc(const QString& driverText) {
    QString text = withoutDriverMarks(driverText);
    static const QRegularExpression tail(
        QStringLiteral(";?\\s*\\n?Error while executing the query\\s*$"));
    text.remove(tail);
    return text.trimmed();
}

OdbcConnection::OdbcConnection()
    : QtSqlConnection(QStringLiteral("QODBC")) {}

std::unique_ptr<DatabaseConnection>
OdbcConnection::open(const QString& identifier, const QString& userName, const QString& password) {
    const QString source = identifier.trimmed().mid(int(qstrlen("odbc:")));
    if (source.isEmpty())
        throw DatabaseError(QStringLiteral("The connect identifier '%1' names no ODBC data "
                                           "source: write odbc:<data source name>")
                                .arg(identifier));
    if (userName.isEmpty())
        throw EngineErrors::logonDenied(QStringLiteral("Falta el usuario."));
    std::unique_ptr<OdbcConnection> connection(new OdbcConnection());
    QSqlDatabase& database = connection->database();
    database.setDatabaseName(source);
    database.setUserName(userName);
    database.setPassword(password);
    if (!database.open()) {
        const QSqlError error = database.lastError();
        const QString text = error.databaseText();
        qCWarning(lcDatabase).noquote()
            << "ODBC logon to" << source << "as" << userName << "refused:" << text.trimmed();
        if (text.contains(QLatin1String("ORA-")))
            throwOracleError(error.nativeErrorCode().toInt(), text);
        if (text.contains(QLatin1String("connection to server")) ||
            text.contains(QLatin1String("FATAL:")))
            throw postgresqlLogonError(text, source, userName, source);
        throw DatabaseError(withoutDriverMarks(text));
    }
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    const SQLHANDLE dbc = handleOf(database.driver()->handle());
    const QString dbms =
        dbc && SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))
            ? QString::fromUtf8(reinterpret_cast<const char*>(name))
            : QString();
    const std::optional<OdbcDialect> dialect = odbcDialectOf(dbms);
    if (!dialect) {
        qCWarning(lcDatabase) << "ODBC data source" << source << "reaches" << dbms;
        throw DatabaseError(
            QStringLiteral("The ODBC data source reaches %1; the tool works "
                           "with Oracle and PostgreSQL only")
                .arg(dbms.isEmpty() ? QStringLiteral("an unknown database") : dbms));
    }
    connection->dialect_ = *dialect;
    return connection;
}

void OdbcConnection::fail(const QSqlQuery& statement) const {
    const QSqlError error = statement.lastError();
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    qCWarning(lcDatabase).noquote() << "ODBC error" << error.nativeErrorCode() << ":" << text;
    if (dialect_ == OdbcDialect::Oracle)
        throwOracleError(error.nativeErrorCode().toInt(), text);
    // The driver's native number tells nothing here; the diagnostic record's SQLSTATE does.
    const QString sqlState = sqlStateOf(statement);
    if (sqlState == QLatin1String("55P03"))
        throw RowLockedError();
    throw postgresqlError(sqlState, postgresqlTextThroughOdbc(text));
}

void OdbcConnection::beginWrite() {
    // Autocommit off for the write alone; reads need no transaction.
    if (!database().transaction())
        fail(QSqlQuery(database()));
    try {
        if (dialect_ == OdbcDialect::Postgresql)
            execute(QStringLiteral("SET LOCAL lock_timeout = '2s'"), {});
        execute(QStringLiteral("SAVEPOINT quendal_write"), {});
    } catch (const DatabaseError&) {
        database().rollback();
        throw;
    }
}

void OdbcConnection::commitWrite() {
    if (!database().commit())
        throw DatabaseError(withoutDriverMarks(database().lastError().databaseText()));
}

void OdbcConnection::rollbackWrite() noexcept {
    executeQuietly(QStringLiteral("ROLLBACK TO SAVEPOINT quendal_write"));
    database().rollback();
}

QVariant OdbcConnection::insertRow(const QString& table, const QStringList& columns,
                                   const QList<QVariant>& values) {
    const QString insert = RowStatements::insert(table, columns);
    if (dialect_ == OdbcDialect::Postgresql) {
        QSqlQuery statement = run(insert + QStringLiteral(" RETURNING ROWID"), values);
        if (!statement.next())
            throw DatabaseError(
                QStringLiteral("The insert into %1 returned no row identity").arg(table));
        return fetched(statement.value(0), ColumnType::Integer);
    }
    // Oracle hands the new row's ROWID back through an output parameter.
    QSqlQuery statement(database());
    if (!statement.prepare(insert + QStringLiteral(" RETURNING ROWID INTO ?")))
        fail(statement);
    for (const QVariant& value : values)
        statement.addBindValue(value);
    statement.addBindValue(QString(18, QLatin1Char(' ')), QSql::Out);
    if (!statement.exec())
        fail(statement);
    return statement.boundValue(int(values.size()));
}
