#include "odbc_connection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <future>

#include "client_identity.h"
#include "connection_identifier.h"
#include "diagnostics.h"
#include "engine_errors.h"
#include "errors.h"
#include "postgresql_connection.h"
#include "row_statements.h"
#include "vector_state.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlResult>
#include <QStringEncoder>

#include <sql.h>
#include <sqlext.h>

namespace {

SQLHANDLE handleOf(const QVariant& handle) {
    return handle.isValid() && handle.data() ? *static_cast<SQLHANDLE const*>(handle.constData())
                                             : nullptr;
}

// The first diagnostic record of a statement: its text, native code and SQLSTATE.
struct Diagnostic {
    QString text;
    QString nativeCode;
    QString state;
};

Diagnostic diagnosticOf(SQLHANDLE handle) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRecW(SQL_HANDLE_STMT, handle, 1, state, &native, message, 1024, &length)))
        return {};
    return {QString::fromUtf16(reinterpret_cast<const char16_t*>(message),
                               std::min<qsizetype>(length, 1023)),
            QString::number(native),
            QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5)};
}

// The SQLSTATE of the first diagnostic record of a statement, or empty text.
QString sqlStateOf(const QSqlQuery& statement) {
    const SQLHANDLE handle = statement.result() ? handleOf(statement.result()->handle()) : nullptr;
    return handle ? diagnosticOf(handle).state : QString();
}

// What the driver declares of a result's column.
struct ColumnDescription {
    SQLSMALLINT dataType = 0;
    SQLULEN size = 0; // characters for text
    SQLSMALLINT digits = 0;
};

std::optional<ColumnDescription> describeColumn(SQLHANDLE statement, SQLUSMALLINT column) {
    // The wide call, as Qt's driver speaks: a driver may answer it alone.
    SQLWCHAR name[128] = {};
    SQLSMALLINT nameLength = 0;
    ColumnDescription description;
    SQLSMALLINT nullable = 0;
    if (!SQL_SUCCEEDED(SQLDescribeColW(statement, column, name, 128, &nameLength,
                                       &description.dataType, &description.size,
                                       &description.digits, &nullable)))
        return std::nullopt;
    return description;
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

QList<QPair<QString, QString>> odbcAttributes(const QString& connectionString) {
    QList<QPair<QString, QString>> attributes;
    for (const IdentifierPart& part : odbcParts(connectionString)) {
        const QString name = part.name.toUpper();
        if (!part.closed)
            throw DatabaseError(QStringLiteral("The value of %1 in the ODBC connection string "
                                               "opens a brace that it does not close")
                                    .arg(name));
        attributes.append({name, part.value});
    }
    return attributes;
}

QString odbcValue(const QString& value) {
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QLatin1String("}}")) +
           QLatin1Char('}');
}

QString odbcConnectionString(const QString& source, const QString& userName,
                             const QString& password) {
    // The keywords by which ODBC drivers (Oracle's, PostgreSQL's) take a user or password.
    static const QStringList credentials{QStringLiteral("UID"), QStringLiteral("PWD"),
                                         QStringLiteral("USER"), QStringLiteral("USERNAME"),
                                         QStringLiteral("PASSWORD")};
    // What the tool needs to reach a database, and no more: other keys may change the session
    // the tool relies on (psqlODBC's ConnSettings and pqopt run statements and set options),
    // as the native route refuses libpq's own.
    static const QStringList allowed{QStringLiteral("DSN"),    QStringLiteral("DRIVER"),
                                     QStringLiteral("SERVER"), QStringLiteral("SERVERNAME"),
                                     QStringLiteral("PORT"),   QStringLiteral("DATABASE"),
                                     QStringLiteral("DBQ"),    QStringLiteral("SSLMODE")};
    const QList<QPair<QString, QString>> attributes = odbcAttributes(source);
    for (const auto& [name, value] : attributes) {
        if (credentials.contains(name) || isPasswordKey(name))
            throw DatabaseError(
                QStringLiteral("The connect identifier holds %1=: the user name and password go "
                               "in their own fields")
                    .arg(name),
                DatabaseError::Kind::BadSetting,
                QStringLiteral("El identificador de conexión no puede llevar %1=: el usuario y la "
                               "contraseña van en sus propios campos.")
                    .arg(name));
        if (!name.isEmpty() && !allowed.contains(name))
            throw DatabaseError(
                QStringLiteral("The connect identifier holds %1=, which the tool does not take")
                    .arg(name),
                DatabaseError::Kind::BadSetting,
                QStringLiteral(
                    "El identificador de conexión no puede llevar %1=: solo se toman %2.")
                    .arg(name, allowed.join(QStringLiteral(", "))));
    }
    // A name alone is a data source's name.
    const QString base = attributes.size() == 1 && attributes.front().first.isEmpty()
                             ? QStringLiteral("DSN=") + odbcValue(attributes.front().second)
                             : source;
    QString result = base;
    if (!result.trimmed().endsWith(QLatin1Char(';')))
        result += QLatin1Char(';');
    // Some drivers (PostgreSQL's) take a user name in braces as it stands, braces and all: a
    // plain name goes plain.
    static const QRegularExpression plain(QStringLiteral("^[^;{}=\\s]+$"));
    result += QStringLiteral("UID=") +
              (plain.match(userName).hasMatch() ? userName : odbcValue(userName));
    if (!password.isEmpty())
        result += QStringLiteral(";PWD=") + odbcValue(password);
    return result;
}

QString postgresqlTextThroughOdbc(const QString& driverText) {
    QString text = withoutDriverMarks(driverText);
    static const QRegularExpression tail(QStringLiteral(";?\\s*\\n?Error while [a-z ]+\\s*$"));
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
                                .arg(shownIdentifier(identifier)));
    if (userName.isEmpty())
        throw EngineErrors::logonDenied(QStringLiteral("Falta el usuario."));
    std::unique_ptr<OdbcConnection> connection(new OdbcConnection());
    QSqlDatabase& database = connection->database();
    // The user name and password go into the string as values that nothing in them can
    // end: Qt's driver would append them as they are.
    database.setDatabaseName(odbcConnectionString(source, userName, password));
    if (!database.open()) {
        const QSqlError error = database.lastError();
        const QString text = withoutPasswords(error.databaseText(), password);
        qCWarning(lcDatabase).noquote() << "conexión ODBC a" << shownIdentifier(identifier)
                                        << "como" << userName << "rechazada:" << text.trimmed();
        if (text.contains(QLatin1String("ORA-")))
            throwOracleError(error.nativeErrorCode().toInt(), text);
        if (text.contains(QLatin1String("connection to server")) ||
            text.contains(QLatin1String("FATAL:"))) {
            QString server;
            QString port;
            QString name;
            for (const auto& [attribute, value] : odbcAttributes(source)) {
                if (attribute == QLatin1String("SERVER") || attribute == QLatin1String("DSN") ||
                    (attribute.isEmpty() && server.isEmpty()))
                    server = value;
                else if (attribute == QLatin1String("PORT"))
                    port = value;
                else if (attribute == QLatin1String("DATABASE"))
                    name = value;
            }
            throw postgresqlLogonError(
                text, port.isEmpty() ? server : server + QLatin1Char(':') + port, userName, name);
        }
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
        qCWarning(lcDatabase).noquote()
            << "el origen de datos ODBC" << shownIdentifier(identifier) << "llega a" << dbms;
        throw DatabaseError(
            QStringLiteral("The ODBC data source reaches %1; the tool works "
                           "with Oracle and PostgreSQL only")
                .arg(dbms.isEmpty() ? QStringLiteral("an unknown database") : dbms));
    }
    connection->dialect_ = *dialect;
    SQLUINTEGER getData = 0;
    connection->getDataOnBoundColumns_ =
        SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &getData, sizeof getData, nullptr)) &&
        (getData & SQL_GD_BOUND) != 0;
    if (*dialect == OdbcDialect::Postgresql)
        setUpPostgresqlSession(*connection, true);
    return connection;
}

void OdbcConnection::checkAlive() {
    // Within an action statements follow each other closely; the question is asked only of a
    // connection left alone since the last one, as between two actions of a user.
    // A bulk insert still running is not idle; its outcome belongs to the write.
    constexpr qint64 idleBeforeAsking = 250;
    if (isBroken() || pendingInsert_ || idleTime() < idleBeforeAsking)
        return;
    try {
        run(dialect_ == OdbcDialect::Oracle ? QStringLiteral("SELECT 1 FROM DUAL")
                                            : QStringLiteral("SELECT 1"),
            {});
    } catch (const DatabaseError& error) {
        // A broken connection is marked so by the failure; the action will say what happened.
        qCWarning(lcDatabase).noquote() << "una conexión inactiva falló:" << error.message();
    }
}

bool OdbcConnection::connectionDead() const {
    if (!database().isOpen())
        return true;
    const SQLHANDLE dbc = handleOf(database().driver()->handle());
    SQLUINTEGER dead = SQL_CD_FALSE;
    return !dbc ||
           (SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
            dead == SQL_CD_TRUE);
}

void OdbcConnection::fail(const QSqlQuery& statement) const {
    const QSqlError error = statement.lastError();
    failWith(error.databaseText().isEmpty() ? error.text() : error.databaseText(),
             error.nativeErrorCode(), sqlStateOf(statement));
}

void OdbcConnection::failWith(QString text, const QString& nativeCode, const QString& state) const {
    if (withoutDriverMarks(text).isEmpty())
        text = QStringLiteral("The ODBC driver reported an error without a description (%1)")
                   .arg(nativeCode);
    qCWarning(lcDatabase).noquote() << "error de ODBC" << state << nativeCode << ":" << text;
    // SQLSTATE class 08 (a communication link failure, whatever the database) or a session
    // PostgreSQL ended, Oracle's "end-of-file on communication channel" and "not connected",
    // or the driver's own word: the connection is gone.
    static const QList<int> oracleLost{3113, 3114, 3135, 12571, 28};
    if (isConnectionGone(state) || connectionDead() ||
        (dialect_ == OdbcDialect::Oracle && oracleLost.contains(nativeCode.toInt()))) {
        markBroken();
        throw EngineErrors::connectionLost();
    }
    if (dialect_ == OdbcDialect::Oracle)
        throwOracleError(nativeCode.toInt(), text);
    // The driver's native number tells nothing here; the diagnostic record's SQLSTATE does.
    if (isLockConflict(state))
        throw RowLockedError();
    throw postgresqlError(state, postgresqlTextThroughOdbc(text));
}

QList<ResultColumn> OdbcConnection::resultColumns(const QSqlQuery& statement) const {
    QList<ResultColumn> columns = QtSqlConnection::resultColumns(statement);
    const SQLHANDLE handle = statement.result() ? handleOf(statement.result()->handle()) : nullptr;
    if (!handle)
        return columns;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].type != ColumnType::Float && columns[i].type != ColumnType::Integer)
            continue;
        const std::optional<ColumnDescription> described =
            describeColumn(handle, SQLUSMALLINT(i + 1));
        if (described && (described->dataType == SQL_NUMERIC || described->dataType == SQL_DECIMAL))
            columns[i].type = described->digits == 0 ? ColumnType::Integer : ColumnType::Float;
    }
    return columns;
}

void OdbcConnection::beginWrite() {
    finishPendingInsert();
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
    finishPendingInsert();
    checkConnected();
    const bool committed = database().commit();
    checkConnected();
    if (!committed)
        throw DatabaseError(withoutDriverMarks(database().lastError().databaseText()));
}

void OdbcConnection::rollbackWrite() noexcept {
    abandonPendingInsert();
    executeQuietly(QStringLiteral("ROLLBACK TO SAVEPOINT quendal_write"));
    database().rollback();
}

QVariant OdbcConnection::insertRow(const QString& table, const QStringList& columns,
                                   const QList<QVariant>& values) {
    finishPendingInsert();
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

namespace {

// The values of the row ODBC fetched last, in buffers kept from row to row: integers as
// 64-bit numbers, real numbers as doubles, text through the wide interface (as Qt's driver
// reads it) made UTF-8. Where every column has a known, modest size, the driver writes each
// row into buffers bound to the columns as it fetches; otherwise each value is read with
// SQLGetData, long text in pieces.
class OdbcRow : public ResultRow {
public:
    // With `bindColumns`, the columns are bound where they can be: the driver must then let
    // a bound column be read again with SQLGetData, for a text longer than it declared.
    OdbcRow(SQLHANDLE handle, const QList<ResultColumn>& columns, bool bindColumns)
        : handle_(handle)
        , kinds_(columns.size())
        , null_(columns.size())
        , integers_(columns.size())
        , reals_(columns.size())
        , bytes_(columns.size())
        , indicators_(columns.size())
        , wide_(columns.size()) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            switch (columns.at(i).type) {
            case ColumnType::Integer:
                kinds_[i] = Kind::Integer;
                break;
            case ColumnType::Float:
                kinds_[i] = Kind::Real;
                break;
            case ColumnType::Binary:
                kinds_[i] = Kind::Binary;
                break;
            default:
                kinds_[i] = Kind::Text;
            }
        }
        bound_ = bindColumns && bindEveryColumn();
    }
    ~OdbcRow() {
        if (bound_)
            SQLFreeStmt(handle_, SQL_UNBIND);
    }
    OdbcRow(const OdbcRow&) = delete;
    OdbcRow& operator=(const OdbcRow&) = delete;

    // Reads every value of the row just fetched; the driver's status when one fails.
    SQLRETURN readValues() {
        for (qsizetype i = 0; i < kinds_.size(); ++i) {
            SQLRETURN status = SQL_SUCCESS;
            if (!bound_)
                status = readValue(i);
            else if (kinds_[i] == Kind::Text && indicators_[i] != SQL_NULL_DATA)
                status = takeBoundText(i);
            if (!SQL_SUCCEEDED(status))
                return status;
            null_[i] = indicators_[i] == SQL_NULL_DATA;
        }
        return SQL_SUCCESS;
    }
    Kind kind(int column) const override {
        return null_.at(column) ? Kind::Null : kinds_.at(column);
    }
    qint64 integer(int column) const override { return integers_.at(column); }
    double real(int column) const override { return reals_.at(column); }
    QByteArrayView bytes(int column) const override { return bytes_.at(column); }

private:
    // Text longer than this many characters is read in pieces instead.
    static constexpr SQLULEN longestBoundText = 4000;

    // Binds every column to its buffer; false, with none bound, when a column is binary or
    // of a size the driver does not tell or that is too large.
    bool bindEveryColumn() {
        for (qsizetype i = 0; i < kinds_.size(); ++i) {
            const SQLUSMALLINT column = SQLUSMALLINT(i + 1);
            SQLRETURN status = SQL_ERROR;
            switch (kinds_[i]) {
            case Kind::Integer:
                status =
                    SQLBindCol(handle_, column, SQL_C_SBIGINT, &integers_[i], 0, &indicators_[i]);
                break;
            case Kind::Real:
                status = SQLBindCol(handle_, column, SQL_C_DOUBLE, &reals_[i], 0, &indicators_[i]);
                break;
            case Kind::Text: {
                const std::optional<ColumnDescription> described = describeColumn(handle_, column);
                const SQLULEN size = described ? described->size : 0;
                if (size == 0 || size > longestBoundText)
                    break;
                // A character may take two UTF-16 units, and the driver ends the text with a
                // NUL.
                wide_[i].resize(qsizetype(2 * size + 1));
                status = SQLBindCol(handle_, column, SQL_C_WCHAR, wide_[i].data(),
                                    SQLLEN(wide_[i].size() * 2), &indicators_[i]);
                break;
            }
            default:
                break;
            }
            if (!SQL_SUCCEEDED(status)) {
                SQLFreeStmt(handle_, SQL_UNBIND);
                return false;
            }
        }
        return true;
    }

    // A bound text made UTF-8; one longer than the buffer (than the driver declared) read
    // again whole, in pieces.
    SQLRETURN takeBoundText(qsizetype i) {
        const qsizetype capacity = (wide_[i].size() - 1) * 2;
        if (indicators_[i] == SQL_NO_TOTAL || indicators_[i] > capacity)
            return readText(SQLUSMALLINT(i + 1), false, bytes_[i], indicators_[i]);
        bytes_[i].resize(0);
        appendUtf8(bytes_[i], QStringView(wide_[i].constData(), qsizetype(indicators_[i]) / 2));
        return SQL_SUCCESS;
    }

    // One value read with SQLGetData.
    SQLRETURN readValue(qsizetype i) {
        const SQLUSMALLINT column = SQLUSMALLINT(i + 1);
        switch (kinds_[i]) {
        case Kind::Integer:
            return SQLGetData(handle_, column, SQL_C_SBIGINT, &integers_[i], 0, &indicators_[i]);
        case Kind::Real:
            return SQLGetData(handle_, column, SQL_C_DOUBLE, &reals_[i], 0, &indicators_[i]);
        default:
            return readText(column, kinds_[i] == Kind::Binary, bytes_[i], indicators_[i]);
        }
    }

    // A text or binary value, in as many pieces as the driver hands it.
    SQLRETURN readText(SQLUSMALLINT column, bool binary, QByteArray& into, SQLLEN& indicator) {
        into.resize(0);
        for (;;) {
            SQLRETURN status =
                binary
                    ? SQLGetData(handle_, column, SQL_C_BINARY, piece_, sizeof piece_, &indicator)
                    : SQLGetData(handle_, column, SQL_C_WCHAR, piece_, sizeof piece_, &indicator);
            if (status == SQL_NO_DATA)
                return SQL_SUCCESS; // the last piece was read before
            if (!SQL_SUCCEEDED(status) || indicator == SQL_NULL_DATA)
                return status;
            // A piece that filled the buffer (the driver says 01004) has more after it; its
            // wide text ends with a NUL the length does not count.
            const qsizetype capacity =
                binary ? qsizetype(sizeof piece_) : qsizetype(sizeof piece_) - 2;
            const qsizetype length =
                indicator == SQL_NO_TOTAL || indicator > capacity ? capacity : qsizetype(indicator);
            if (binary) {
                into.append(reinterpret_cast<const char*>(piece_), length);
            } else {
                appendUtf8(into,
                           QStringView(reinterpret_cast<const char16_t*>(piece_), length / 2));
            }
            if (status == SQL_SUCCESS)
                return status;
        }
    }

    // Wide text added to `into` as UTF-8.
    void appendUtf8(QByteArray& into, QStringView text) {
        const qsizetype start = into.size();
        into.resize(start + text.size() * 3);
        char* end = encoder_.appendToBuffer(into.data() + start, text);
        into.resize(end - into.data());
    }

    SQLHANDLE handle_;
    QList<Kind> kinds_;
    QList<bool> null_;
    QList<qint64> integers_;
    QList<double> reals_;
    QList<QByteArray> bytes_;
    QList<SQLLEN> indicators_;
    QList<QList<char16_t>> wide_; // the bound texts as the driver writes them
    bool bound_ = false;
    QStringEncoder encoder_{QStringEncoder::Utf8};
    alignas(8) unsigned char piece_[1024];
};

} // namespace

void OdbcConnection::read(const QString& text, const QList<QVariant>& binds, ResultSink& sink) {
    QSqlQuery statement = run(text, binds);
    const SQLHANDLE handle = statement.result() ? handleOf(statement.result()->handle()) : nullptr;
    if (!handle || !statement.isSelect())
        return QtSqlConnection::read(statement, sink);
    const QList<ResultColumn> columns = resultColumns(statement);
    checkConnected();
    sink.columns(columns);
    OdbcRow row(handle, columns, getDataOnBoundColumns_);
    clearUpperVectorState();
    for (;;) {
        SQLRETURN status = SQLFetch(handle);
        if (status == SQL_NO_DATA) {
            markUsed(); // the connection was in use to the last row
            checkConnected();
            return;
        }
        if (SQL_SUCCEEDED(status))
            status = row.readValues();
        if (!SQL_SUCCEEDED(status))
            failOn(handle);
        sink.row(row);
    }
}

namespace {

// How a bulk insert sends a column's values: whole numbers, real numbers, or text.
enum class SentType { Integer, Real, Text };

// The type that suits every value of column `c` of `rows`: numbers of both kinds as real
// numbers, anything else mixed with them as text; whole numbers when all are null.
SentType sentTypeOf(const std::vector<QList<QVariant>>& rows, size_t c) {
    SentType type = SentType::Integer;
    for (const QList<QVariant>& row : rows) {
        switch (kindOfValue(row.at(qsizetype(c)))) {
        case ResultRow::Kind::Null:
        case ResultRow::Kind::Integer:
            break;
        case ResultRow::Kind::Real:
            if (type == SentType::Integer)
                type = SentType::Real;
            break;
        default:
            return SentType::Text;
        }
    }
    return type;
}

// The rows of a multi-row INSERT in buffers bound to its marks once: each column's values as
// one C type in every row (whole numbers as 64-bit integers, real numbers as doubles, anything
// else as UTF-16 text of the longest one's size), a null by its indicator.
class BoundRows {
public:
    // The C types and sizes suit every row of `rows`; `places` rows fill the statement.
    BoundRows(const std::vector<QList<QVariant>>& rows, qsizetype columns, size_t places)
        : columns_(size_t(columns)) {
        for (size_t c = 0; c < columns_.size(); ++c) {
            Column& column = columns_[c];
            column.type = sentTypeOf(rows, c);
            if (column.type == SentType::Text) {
                for (const QList<QVariant>& row : rows)
                    column.size = std::max(column.size, row.at(qsizetype(c)).toString().size());
            }
            column.width = column.type == SentType::Text ? SQLLEN(column.size + 1) * 2 : SQLLEN(8);
            column.data.resize(places * size_t(column.width));
            column.indicators.resize(places);
        }
    }

    // Binds the first `places` rows to the statement's marks, row after row.
    SQLRETURN bind(SQLHANDLE statement, size_t places) {
        SQLUSMALLINT mark = 1;
        for (size_t r = 0; r < places; ++r) {
            for (Column& column : columns_) {
                char* buffer = column.data.data() + r * size_t(column.width);
                SQLRETURN status = SQL_ERROR;
                switch (column.type) {
                case SentType::Integer:
                    status = SQLBindParameter(statement, mark, SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                              SQL_BIGINT, 0, 0, buffer, 0, &column.indicators[r]);
                    break;
                case SentType::Real:
                    status = SQLBindParameter(statement, mark, SQL_PARAM_INPUT, SQL_C_DOUBLE,
                                              SQL_DOUBLE, 15, 0, buffer, 0, &column.indicators[r]);
                    break;
                case SentType::Text:
                    status = SQLBindParameter(statement, mark, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                              SQL_WVARCHAR, SQLULEN(column.size), 0, buffer,
                                              column.width, &column.indicators[r]);
                    break;
                }
                if (!SQL_SUCCEEDED(status))
                    return status;
                ++mark;
            }
        }
        return SQL_SUCCESS;
    }

    // Puts a row's values into slot `slot`.
    void fill(size_t slot, const QList<QVariant>& row) {
        for (size_t c = 0; c < columns_.size(); ++c) {
            Column& column = columns_[c];
            const QVariant& value = row.at(qsizetype(c));
            char* buffer = column.data.data() + slot * size_t(column.width);
            SQLLEN& indicator = column.indicators[slot];
            if (value.isNull()) {
                indicator = SQL_NULL_DATA;
                continue;
            }
            switch (column.type) {
            case SentType::Integer: {
                const SQLBIGINT number = integerOf(value);
                std::memcpy(buffer, &number, sizeof number);
                indicator = 0;
                break;
            }
            case SentType::Real: {
                const double number = value.toDouble();
                std::memcpy(buffer, &number, sizeof number);
                indicator = 0;
                break;
            }
            case SentType::Text: {
                const QString text = value.toString();
                std::memcpy(buffer, text.utf16(), size_t(text.size()) * 2);
                indicator = SQLLEN(text.size()) * 2;
                break;
            }
            }
        }
    }

private:
    struct Column {
        SentType type = SentType::Integer;
        qsizetype size = 1; // the longest text's characters
        SQLLEN width = 8;   // bytes a row takes in the buffer
        std::vector<char> data;
        std::vector<SQLLEN> indicators;
    };
    std::vector<Column> columns_;
};

// Rows as one PostgreSQL array text per column, of the element type its values need: whole
// numbers as bigint, real numbers as numeric (written to round-trip), anything else as text,
// quoted; a null as NULL.
class ColumnArrays {
public:
    ColumnArrays(const std::vector<QList<QVariant>>& rows, qsizetype columns)
        : types_(size_t(columns)) {
        for (size_t c = 0; c < types_.size(); ++c)
            types_[c] = sentTypeOf(rows, c);
    }

    // The arrays' element types, in the columns' order.
    QStringList elementTypes() const {
        QStringList types;
        for (const SentType type : types_)
            types << (type == SentType::Integer ? QStringLiteral("bigint")
                      : type == SentType::Real  ? QStringLiteral("numeric")
                                                : QStringLiteral("text"));
        return types;
    }

    // Each column's array of rows [first, first + count), into `arrays`.
    void fill(const std::vector<QList<QVariant>>& rows, size_t first, size_t count,
              std::vector<QString>& arrays) const {
        arrays.resize(types_.size());
        for (size_t c = 0; c < types_.size(); ++c) {
            QString& array = arrays[c];
            array.clear();
            array.append(QLatin1Char('{'));
            for (size_t r = first; r < first + count; ++r) {
                if (r != first)
                    array.append(QLatin1Char(','));
                append(array, types_[c], rows[r].at(qsizetype(c)));
            }
            array.append(QLatin1Char('}'));
        }
    }

private:
    static void append(QString& array, SentType type, const QVariant& value) {
        if (value.isNull()) {
            array.append(QLatin1String("NULL"));
        } else if (type != SentType::Text && kindOfValue(value) == ResultRow::Kind::Integer) {
            array.append(QString::number(integerOf(value)));
        } else if (type == SentType::Real) {
            array.append(QString::number(value.toDouble(), 'g', 17));
        } else {
            // Quoted, so that no text reads as NULL, a separator or a blank to trim.
            array.append(QLatin1Char('"'));
            for (const QChar c : value.toString()) {
                if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                    array.append(QLatin1Char('\\'));
                array.append(c);
            }
            array.append(QLatin1Char('"'));
        }
    }

    std::vector<SentType> types_;
};

// A statement handle of the driver's, freed when it goes.
struct StatementHandle {
    SQLHANDLE handle = nullptr;
    ~StatementHandle() {
        if (handle)
            SQLFreeHandle(SQL_HANDLE_STMT, handle);
    }
};

// Prepares `text` on a statement handle.
bool prepare(SQLHANDLE statement, const QString& text) {
    return SQL_SUCCEEDED(SQLPrepareW(statement,
                                     reinterpret_cast<SQLWCHAR*>(const_cast<ushort*>(text.utf16())),
                                     SQLINTEGER(text.size())));
}

// An INSERT affects no row when a trigger skips them all: the driver says SQL_NO_DATA.
bool executed(SQLRETURN status) {
    return SQL_SUCCEEDED(status) || status == SQL_NO_DATA;
}

} // namespace

// A bulk insert's statement and the buffers bound to its marks, its last execution still
// running on a thread of its own.
struct OdbcConnection::PendingInsert {
    StatementHandle statement;
    // One set of arrays bound and being executed, the other being filled with the next rows.
    std::array<std::vector<QString>, 2> arrays;
    std::array<std::vector<SQLLEN>, 2> lengths;
    // Last, so that it goes first: its end waits for the execution.
    std::future<SQLRETURN> execution;
};

OdbcConnection::~OdbcConnection() = default;

QSqlQuery OdbcConnection::run(const QString& text, const QList<QVariant>& binds) {
    finishPendingInsert();
    QSqlQuery statement = QtSqlConnection::run(text, binds);
    checkConnected();
    return statement;
}

void OdbcConnection::checkConnected() const {
    if (!connectionDead())
        return;
    markBroken();
    throw EngineErrors::connectionLost();
}

void OdbcConnection::finishPendingInsert() {
    if (!pendingInsert_)
        return;
    const std::unique_ptr<PendingInsert> insert = std::move(pendingInsert_);
    const SQLRETURN status = insert->execution.get();
    markUsed();
    if (!executed(status))
        failOn(insert->statement.handle);
}

void OdbcConnection::abandonPendingInsert() noexcept {
    if (pendingInsert_)
        pendingInsert_->execution.wait();
    pendingInsert_.reset();
}

void OdbcConnection::failOn(void* statement) const {
    const Diagnostic diagnostic = diagnosticOf(statement);
    failWith(diagnostic.text, diagnostic.nativeCode, diagnostic.state);
}

void* OdbcConnection::newStatement(void* connection) {
    markUsed();
    SQLHANDLE statement = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)))
        failWith(QStringLiteral("The ODBC driver could not make a statement"), QString(),
                 QString());
    return statement;
}

void OdbcConnection::insertRows(const QString& table, const QStringList& columns,
                                const std::vector<QList<QVariant>>& rows) {
    if (rows.empty())
        return;
    checkRowWidths(columns, rows);
    finishPendingInsert();
    clearUpperVectorState();
    const SQLHANDLE dbc = handleOf(database().driver()->handle());
    if (!dbc)
        return DatabaseConnection::insertRows(table, columns, rows);
    if (dialect_ == OdbcDialect::Postgresql)
        insertRowsAsArrays(dbc, table, columns, rows);
    else
        insertRowsInsertAll(dbc, table, columns, rows);
}

void OdbcConnection::insertRowsAsArrays(void* connection, const QString& table,
                                        const QStringList& columns,
                                        const std::vector<QList<QVariant>>& rows) {
    // PostgreSQL's driver turns each mark into text and the server each value of a VALUES
    // list into a datum: the rows go as one array a column instead, which the server unnests
    // and assigns to the columns as it would the values. Each statement runs while the next
    // rows are made, the last while the caller makes its next rows; the statement after it
    // (at the latest the commit) waits for it and throws its failure.
    constexpr size_t rowsPerStatement = 5000;
    auto insert = std::make_unique<PendingInsert>();
    const SQLHANDLE statement = insert->statement.handle = newStatement(connection);
    const ColumnArrays arrays(rows, columns.size());
    const QString text = RowStatements::insertFromArrays(table, columns, arrays.elementTypes());
    if (!prepare(statement, text))
        failOn(statement);
    for (size_t first = 0, set = 0; first < rows.size(); first += rowsPerStatement, set ^= 1) {
        std::vector<QString>& texts = insert->arrays[set];
        std::vector<SQLLEN>& lengths = insert->lengths[set];
        arrays.fill(rows, first, std::min(rowsPerStatement, rows.size() - first), texts);
        lengths.resize(texts.size());
        if (insert->execution.valid() && !executed(insert->execution.get()))
            failOn(statement);
        for (size_t c = 0; c < texts.size(); ++c) {
            lengths[c] = SQLLEN(texts[c].size()) * 2;
            if (!SQL_SUCCEEDED(SQLBindParameter(
                    statement, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR,
                    SQLULEN(texts[c].size()), 0,
                    reinterpret_cast<SQLPOINTER>(const_cast<ushort*>(texts[c].utf16())), lengths[c],
                    &lengths[c])))
                failOn(statement);
        }
        markUsed();
        insert->execution =
            std::async(std::launch::async, [statement] { return SQLExecute(statement); });
    }
    pendingInsert_ = std::move(insert);
}

void OdbcConnection::insertRowsInsertAll(void* connection, const QString& table,
                                         const QStringList& columns,
                                         const std::vector<QList<QVariant>>& rows) {
    StatementHandle handle;
    const SQLHANDLE statement = handle.handle = newStatement(connection);
    // Oracle parses a long INSERT ALL slowly: a hundred rows a statement.
    constexpr size_t rowsPerStatement = 100;
    // The values go into buffers bound once to the statement's marks, not through Qt's
    // binding of each value at each execution.
    BoundRows bound(rows, columns.size(), std::min(rowsPerStatement, rows.size()));
    size_t prepared = 0; // rows the statement holds marks for
    for (size_t first = 0; first < rows.size(); first += rowsPerStatement) {
        const size_t count = std::min(rowsPerStatement, rows.size() - first);
        if (count != prepared) {
            const QString text = RowStatements::insertMany(table, columns, int(count),
                                                           RowStatements::ManyRows::InsertAll);
            SQLFreeStmt(statement, SQL_RESET_PARAMS);
            if (!prepare(statement, text) || !SQL_SUCCEEDED(bound.bind(statement, count)))
                failOn(statement);
            prepared = count;
        }
        for (size_t i = first; i < first + count; ++i)
            bound.fill(i - first, rows[i]);
        markUsed();
        if (!executed(SQLExecute(statement)))
            failOn(statement);
    }
}
