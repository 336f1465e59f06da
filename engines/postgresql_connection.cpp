#include "postgresql_connection.h"

#include "client_identity.h"
#include "connection_identifier.h"
#include "diagnostics.h"
#include "engine_errors.h"
#include "errors.h"
#include "libpq_functions.h"
#include "row_statements.h"
#include "sql_text.h"
#include "vector_state.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <charconv>
#include <string_view>

#include <poll.h>

namespace {

// The libpq parameters an identifier may give: how to reach and secure the connection, never
// who logs on or where (user, password, host, hostaddr, port, dbname, service, passfile), nor
// server settings that could (options).
bool isAllowedParameter(const QString& name) {
    static const QStringList names = {QStringLiteral("sslmode"),
                                      QStringLiteral("sslcert"),
                                      QStringLiteral("sslkey"),
                                      QStringLiteral("sslrootcert"),
                                      QStringLiteral("sslcrl"),
                                      QStringLiteral("sslcrldir"),
                                      QStringLiteral("sslsni"),
                                      QStringLiteral("sslcompression"),
                                      QStringLiteral("ssl_min_protocol_version"),
                                      QStringLiteral("ssl_max_protocol_version"),
                                      QStringLiteral("requirepeer"),
                                      QStringLiteral("gssencmode"),
                                      QStringLiteral("krbsrvname"),
                                      QStringLiteral("gsslib"),
                                      QStringLiteral("channel_binding"),
                                      QStringLiteral("connect_timeout"),
                                      QStringLiteral("client_encoding"),
                                      QStringLiteral("application_name"),
                                      QStringLiteral("fallback_application_name"),
                                      QStringLiteral("keepalives"),
                                      QStringLiteral("keepalives_idle"),
                                      QStringLiteral("keepalives_interval"),
                                      QStringLiteral("keepalives_count"),
                                      QStringLiteral("tcp_user_timeout"),
                                      QStringLiteral("target_session_attrs"),
                                      QStringLiteral("load_balance_hosts"),
                                      QStringLiteral("sslnegotiation")};
    return names.contains(name);
}

// Parameters whose values are keywords that libpq spells in lower case: the connection
// field may have turned them into capitals.
bool isKeywordParameter(const QString& name) {
    static const QStringList names = {QStringLiteral("sslmode"),
                                      QStringLiteral("gssencmode"),
                                      QStringLiteral("channel_binding"),
                                      QStringLiteral("target_session_attrs"),
                                      QStringLiteral("load_balance_hosts"),
                                      QStringLiteral("sslnegotiation")};
    return names.contains(name);
}

// A value in libpq's key='value' form; Qt's driver joins the options with blanks.
QString connectOption(const QString& name, const QString& value) {
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QStringLiteral("%1='%2'").arg(name, quoted);
}

bool hasParameter(const PostgresqlAddress& address, const QString& name) {
    for (const auto& [parameter, value] : address.parameters) {
        if (parameter == name)
            return true;
    }
    return false;
}

QString connectOptions(const PostgresqlAddress& address) {
    QStringList options;
    for (const auto& [name, value] : address.parameters)
        options << connectOption(name, value);
    // A host that does not answer must not hang the window for minutes.
    if (!hasParameter(address, QStringLiteral("connect_timeout")))
        options << connectOption(QStringLiteral("connect_timeout"), QStringLiteral("10"));
    if (!hasParameter(address, QStringLiteral("application_name")))
        options << connectOption(QStringLiteral("application_name"),
                                 ClientIdentity::applicationName());
    // Set from the start of the session, before Qt's driver looks at how the server escapes
    // text: a backslash in a value is a backslash, and no warning follows it; and a read gives
    // up on another session's lock after a few seconds.
    options << connectOption(
        QStringLiteral("options"),
        QStringLiteral("-c standard_conforming_strings=on -c lock_timeout=%1").arg(readLockWait));
    return options.join(QLatin1Char(';'));
}

// The server's text without the client's decorations: "ERROR:  " and the like before it,
// and after it the lines that point into the statement or tell where it ran.
QString serverText(const QString& text) {
    static const QRegularExpression severity(QStringLiteral("^(?:ERROR|FATAL|PANIC|WARNING):\\s+"));
    // Qt's driver adds the SQLSTATE in parentheses on a line of its own.
    static const QRegularExpression sqlStateLine(QStringLiteral("^\\([0-9A-Z]{0,5}\\)$"));
    QStringList kept;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.startsWith(QLatin1String("CONTEXT:")) || line.startsWith(QLatin1String("QUERY:")))
            break;
        if (line.startsWith(QLatin1String("LINE ")) || sqlStateLine.match(line).hasMatch() ||
            (i > 0 && lines.at(i - 1).startsWith(QLatin1String("LINE "))))
            continue;
        kept << line.remove(severity).trimmed();
    }
    return kept.join(QLatin1Char('\n'));
}

QString quotedName(const QString& text, const QString& after) {
    const QRegularExpression pattern(QRegularExpression::escape(after) +
                                     QStringLiteral("\\s*\"([^\"]+)\""));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

enum class LogonFailure { None, Denied, NoDatabase, Unreachable, BadSetting, Other };

LogonFailure logonFailure(const QString& text) {
    // libpq refuses a parameter's value before it tries to reach anything.
    static const QRegularExpression badValue(QStringLiteral("(^|failed: )invalid .*(value|option)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (badValue.match(text.trimmed()).hasMatch())
        return LogonFailure::BadSetting;
    if (text.contains(QLatin1String("password authentication failed")) ||
        text.contains(QLatin1String("authentication failed for user")) ||
        text.contains(QLatin1String("no password supplied")) ||
        (text.contains(QLatin1String("role \"")) && text.contains(QLatin1String("does not exist"))))
        return LogonFailure::Denied;
    if (text.contains(QLatin1String("database \"")) &&
        text.contains(QLatin1String("does not exist")))
        return LogonFailure::NoDatabase;
    // Whatever the server itself said is reported as it said it; the rest never reached it.
    if (text.contains(QLatin1String("FATAL:")))
        return LogonFailure::Other;
    return LogonFailure::Unreachable;
}

// The client's reason for not reaching the server: the part after "failed: ", first line.
QString networkReason(const QString& text) {
    QString reason = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    const qsizetype failed = reason.lastIndexOf(QLatin1String("failed: "));
    if (failed >= 0)
        reason = reason.mid(failed + 8);
    return reason;
}

} // namespace

QString PostgresqlAddress::server() const {
    const QString shownHost = host.isEmpty() ? QStringLiteral("localhost") : host;
    return QStringLiteral("%1:%2").arg(shownHost, QString::number(port > 0 ? port : 5432));
}

bool isPostgresqlIdentifier(const QString& identifier) {
    const QString text = identifier.trimmed();
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

PostgresqlAddress parsePostgresqlIdentifier(const QString& identifier) {
    const QString text = identifier.trimmed();
    const auto malformed = [&text](const QString& why, const QString& porque) {
        return DatabaseError(QStringLiteral("The connect identifier '%1' is not valid: %2")
                                 .arg(shownIdentifier(text), why),
                             DatabaseError::Kind::BadSetting,
                             QStringLiteral("El identificador de conexión %1 no es válido: %2.")
                                 .arg(shownIdentifier(text), porque));
    };
    const QString credentials = QStringLiteral("the user name and password go in their own fields");
    const QString credenciales =
        QStringLiteral("el usuario y la contraseña van en sus propios campos");
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !isPostgresqlIdentifier(text))
        throw malformed(QStringLiteral("write postgresql://host[:port]/database"),
                        QStringLiteral("escriba postgresql://servidor[:puerto]/base"));
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        throw malformed(credentials, credenciales);
    PostgresqlAddress address;
    address.host = url.host(QUrl::FullyDecoded).toLower();
    address.port = url.port(-1);
    address.database = url.path(QUrl::FullyDecoded).mid(1);
    if (address.database.isEmpty() || address.database.contains(QLatin1Char('/')))
        throw malformed(QStringLiteral("it names no database"),
                        QStringLiteral("no nombra una base de datos"));
    const QUrlQuery query(url);
    for (const auto& [rawName, rawValue] : query.queryItems(QUrl::FullyDecoded)) {
        const QString name = rawName.toLower();
        if (name == QLatin1String("user") || name == QLatin1String("passfile") ||
            isPasswordKey(name))
            throw malformed(credentials, credenciales);
        if (name == QLatin1String("host") || name == QLatin1String("hostaddr") ||
            name == QLatin1String("port") || name == QLatin1String("dbname"))
            throw malformed(QStringLiteral("'%1' belongs in the address itself").arg(rawName),
                            QStringLiteral("'%1' va en la dirección misma").arg(rawName));
        if (!isAllowedParameter(name))
            throw malformed(
                QStringLiteral("the parameter '%1' is not one the tool takes").arg(rawName),
                QStringLiteral("el parámetro '%1' no es de los que la herramienta toma")
                    .arg(rawName));
        if (rawValue.contains(QLatin1Char(';')))
            throw malformed(QStringLiteral("the value of '%1' holds a ';'").arg(rawName),
                            QStringLiteral("el valor de '%1' tiene un ';'").arg(rawName));
        address.parameters.append({name, isKeywordParameter(name) ? rawValue.toLower() : rawValue});
    }
    return address;
}

bool isLockConflict(const QString& sqlState) {
    return sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40P01") ||
           sqlState == QLatin1String("40001");
}

bool isConnectionGone(const QString& sqlState) {
    return sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01") ||
           sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03");
}

DatabaseError postgresqlError(const QString& sqlState, const QString& serverText) {
    const QString text = ::serverText(serverText);
    if (sqlState == QLatin1String("23505"))
        return EngineErrors::duplicate(quotedName(text, QStringLiteral("unique constraint")));
    if (sqlState == QLatin1String("23502")) {
        const QString column = quotedName(text, QStringLiteral("column"));
        const QString table = quotedName(text, QStringLiteral("relation"));
        return EngineErrors::missingValue(table.isEmpty() ? column
                                                          : table + QLatin1Char('.') + column);
    }
    return EngineErrors::fromText(text);
}

DatabaseError postgresqlLogonError(const QString& clientText, const QString& server,
                                   const QString& user, const QString& database) {
    switch (logonFailure(clientText)) {
    case LogonFailure::Denied:
        return EngineErrors::logonDenied(
            QStringLiteral("El servidor %1 rechazó el usuario %2 o su contraseña.")
                .arg(server, user));
    case LogonFailure::Unreachable:
        return EngineErrors::unreachable(server, networkReason(clientText));
    case LogonFailure::BadSetting: {
        QString said = clientText.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (said.contains(QLatin1String("failed: ")))
            said = said.section(QLatin1String("failed: "), 1);
        return DatabaseError(
            QStringLiteral("A setting of the connect identifier is not valid: %1").arg(said),
            DatabaseError::Kind::BadSetting,
            QStringLiteral("Un parámetro del identificador de conexión no es válido (%1).")
                .arg(said));
    }
    case LogonFailure::NoDatabase:
        return DatabaseError(
            serverText(clientText.section(QLatin1String("failed: "), 1)),
            DatabaseError::Kind::NoDatabase,
            QStringLiteral("El servidor %1 no tiene la base de datos %2.").arg(server, database));
    default:
        return DatabaseError(serverText(clientText.section(QLatin1String("failed: "), 1)));
    }
}

PostgresqlConnection::PostgresqlConnection()
    : QtSqlConnection(QStringLiteral("QPSQL")) {}

std::unique_ptr<DatabaseConnection> PostgresqlConnection::open(const QString& identifier,
                                                               const QString& userName,
                                                               const QString& password) {
    const PostgresqlAddress address = parsePostgresqlIdentifier(identifier);
    if (userName.isEmpty())
        throw EngineErrors::logonDenied(QStringLiteral("Falta el usuario."));
    std::unique_ptr<PostgresqlConnection> connection(new PostgresqlConnection());
    QSqlDatabase& database = connection->database();
    database.setHostName(address.host);
    if (address.port > 0)
        database.setPort(address.port);
    database.setPassword(password);
    database.setConnectOptions(connectOptions(address));

    // As typed first; then the spelling in lower case, which unquoted names take on the
    // server, for a field that turned them into capitals.
    QStringList databases{address.database};
    if (address.database.toLower() != address.database)
        databases << address.database.toLower();
    QStringList users{userName};
    if (userName.toLower() != userName)
        users << userName.toLower();

    // The first refusal of each kind: a missing database says more than a refused user.
    QString denied;
    QString missing;
    for (const QString& user : users) {
        LogonFailure kind = LogonFailure::None;
        for (const QString& name : databases) {
            database.setUserName(user);
            database.setDatabaseName(name);
            if (database.open()) {
                connection->configureSession();
                return connection;
            }
            const QString text = database.lastError().databaseText();
            qCWarning(lcDatabase).noquote() << "conexión a" << address.server() << "base" << name
                                            << "como" << user << "rechazada:" << text.trimmed();
            kind = logonFailure(text);
            if (kind == LogonFailure::Unreachable || kind == LogonFailure::BadSetting ||
                kind == LogonFailure::Other)
                throw postgresqlLogonError(text, address.server(), userName, address.database);
            QString& first = kind == LogonFailure::NoDatabase ? missing : denied;
            if (first.isEmpty())
                first = text;
            if (kind == LogonFailure::Denied)
                break; // the next spelling of the user
        }
        // The server took this user: the database is what it lacks.
        if (kind == LogonFailure::NoDatabase)
            break;
    }
    throw postgresqlLogonError(missing.isEmpty() ? denied : missing, address.server(), userName,
                               address.database);
}

QSqlQuery PostgresqlConnection::run(const QString& text, const QList<QVariant>& binds) {
    endCopy();
    return QtSqlConnection::run(withBindsWritten(text, binds), {});
}

QString PostgresqlConnection::withBindsWritten(const QString& text,
                                               const QList<QVariant>& binds) const {
    const qsizetype marks = countBindMarks(text, SqlDialect::Postgresql);
    if (marks != binds.size())
        throw EngineErrors::bindCountMismatch(marks, binds.size());
    if (binds.isEmpty())
        return text;
    QString inlined;
    inlined.reserve(text.size() + 16 * binds.size());
    qsizetype next = 0;
    scanStatement(text, SqlDialect::Postgresql, [&](const StatementPiece& piece) {
        if (piece.kind != StatementPiece::Kind::Mark) {
            inlined += QStringView(text).mid(piece.start, piece.length);
            return;
        }
        const QVariant& value = binds.at(next++);
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        // In parentheses, a value stands alone: it never joins the text beside it into a
        // comment ("-" and -5), one string ('a' and 'b') or an escape string (E and 'x').
        inlined += QLatin1Char('(') + database().driver()->formatValue(field) + QLatin1Char(')');
    });
    return inlined;
}

namespace {

void toDiagnosticLog(void*, const char* message) {
    qCInfo(lcDatabase).noquote() << "aviso del servidor:" << QString::fromUtf8(message).trimmed();
}

} // namespace

PGconn* PostgresqlConnection::handle() const {
    // Qt's driver hands it over as libpq's own struct pointer.
    const QVariant driverHandle = database().driver()->handle();
    if (!driverHandle.isValid() || (qstrcmp(driverHandle.typeName(), "PGconn*") != 0 &&
                                    qstrcmp(driverHandle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(driverHandle.constData());
}

void PostgresqlConnection::checkAlive() {
    PGconn* connection = handle();
    // A COPY open is a write under way, not an idle connection.
    if (isBroken() || !connection || copy_)
        return;
    // Between statements an idle connection has nothing to read, unless the server said
    // something (a notice, or that it is going away) or closed it: then a trivial question
    // tells which.
    pollfd socket{libpq().socket(connection), POLLIN, 0};
    if (socket.fd < 0 || poll(&socket, 1, 0) <= 0)
        return;
    try {
        run(QStringLiteral("SELECT 1"), {});
    } catch (const DatabaseError& error) {
        // A broken connection is marked so by the failure; the action will say what happened.
        qCWarning(lcDatabase).noquote() << "una conexión inactiva falló:" << error.message();
    }
}

void PostgresqlConnection::configureSession() {
    if (PGconn* connection = handle())
        libpq().setNoticeProcessor(connection, &toDiagnosticLog, nullptr);
    // The connection's options named the application already, or the identifier did.
    setUpPostgresqlSession(*this, false);
}

void setUpPostgresqlSession(DatabaseConnection& connection, bool nameTheApplication) {
    QList<QVariant> settings{
        QStringLiteral("default_transaction_read_only"),
        QStringLiteral("off"),
        QStringLiteral("default_transaction_isolation"),
        QStringLiteral("read committed"),
        QStringLiteral("statement_timeout"),
        QStringLiteral("0"),
        QStringLiteral("idle_in_transaction_session_timeout"),
        QStringLiteral("0"),
        QStringLiteral("standard_conforming_strings"),
        QStringLiteral("on"),
        QStringLiteral("lock_timeout"),
        QStringLiteral("%1ms").arg(readLockWait),
        QStringLiteral("quendal.cliente"),
        ClientIdentity::applicationName(),
    };
    // application_name keeps printable ASCII alone; the history reads quendal.cliente first.
    if (nameTheApplication)
        settings << QStringLiteral("application_name") << ClientIdentity::applicationName();
    QStringList calls;
    for (qsizetype i = 0; i < settings.size(); i += 2)
        calls << QStringLiteral("set_config(?, ?, false)");
    // One round trip at logon. The integration schema takes its account's name: a person's own
    // role, a member of that account, finds it through the membership.
    connection.query(
        QStringLiteral("SELECT %1, (SELECT set_config('search_path', quote_ident(n.nspname) || "
                       "', public', false) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace "
                       "n ON n.oid = c.relnamespace WHERE c.relname = 'eqvempr' AND c.relkind = "
                       "'r' AND pg_catalog.has_table_privilege(c.oid, 'SELECT') ORDER BY "
                       "n.nspname = current_user DESC, n.nspname LIMIT 1)")
            .arg(calls.join(QLatin1String(", "))),
        settings);
}

void PostgresqlConnection::fail(const QSqlQuery& statement) const {
    const QSqlError error = statement.lastError();
    failWith(error.nativeErrorCode(),
             error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

void PostgresqlConnection::failWith(const QString& sqlState, QString text) const {
    // Class 08 and the shutdowns of class 57: the connection is gone, as it is whenever libpq
    // says so.
    const PGconn* connection = handle();
    if (isConnectionGone(sqlState) || !database().isOpen() || !connection ||
        libpq().status(connection) == CONNECTION_BAD) {
        markBroken();
        qCWarning(lcDatabase).noquote() << "conexión perdida:" << serverText(text);
        throw EngineErrors::connectionLost();
    }
    if (serverText(text).isEmpty())
        text = QStringLiteral("The server reported an error without a description (%1)")
                   .arg(sqlState.isEmpty() ? QStringLiteral("no SQLSTATE") : sqlState);
    if (isLockConflict(sqlState)) {
        qCInfo(lcDatabase).noquote() << "bloqueado:" << sqlState << serverText(text);
        throw RowLockedError();
    }
    qCWarning(lcDatabase).noquote() << "error de PostgreSQL" << sqlState << ":" << serverText(text);
    throw postgresqlError(sqlState, text);
}

void PostgresqlConnection::beginWrite() {
    execute(QStringLiteral("BEGIN"), {});
    try {
        // A write never waits long for a row another session holds (an insert of the same
        // key not yet committed, say): it fails as a locked record instead.
        execute(QStringLiteral("SET LOCAL lock_timeout = '2s'"), {});
        execute(QStringLiteral("SAVEPOINT quendal_write"), {});
    } catch (const DatabaseError&) {
        executeQuietly(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void PostgresqlConnection::commitWrite() {
    execute(QStringLiteral("COMMIT"), {});
}

void PostgresqlConnection::rollbackWrite() noexcept {
    abandonCopy();
    executeQuietly(QStringLiteral("ROLLBACK TO SAVEPOINT quendal_write"));
    executeQuietly(QStringLiteral("ROLLBACK"));
}

QVariant PostgresqlConnection::insertRow(const QString& table, const QStringList& columns,
                                         const QList<QVariant>& values) {
    QSqlQuery statement =
        run(RowStatements::insert(table, columns) + QStringLiteral(" RETURNING ROWID"), values);
    if (!statement.next())
        throw DatabaseError(
            QStringLiteral("The insert into %1 returned no row identity").arg(table));
    return statement.value(0);
}

void PostgresqlConnection::ResultClearer::operator()(PGresult* result) const {
    libpq().clear(result);
}

PostgresqlConnection::Result PostgresqlConnection::exec(PGconn* connection, const QByteArray& text,
                                                        int expected) {
    endCopy();
    markUsed();
    Result result(libpq().exec(connection, text.constData()));
    if (libpq().resultStatus(result.get()) != expected)
        failOn(connection, result.get());
    return result;
}

PostgresqlConnection::Result PostgresqlConnection::receive(PGconn* connection, int expected) {
    // One statement, one result, then none: the last one answers.
    Result result;
    while (PGresult* next = libpq().getResult(connection))
        result.reset(next);
    markUsed();
    if (libpq().resultStatus(result.get()) != expected)
        failOn(connection, result.get());
    return result;
}

void PostgresqlConnection::failOn(PGconn* connection, const PGresult* result) const {
    const char* sqlState = result ? libpq().resultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    failWith(QString::fromUtf8(sqlState ? sqlState : ""),
             QString::fromUtf8(result ? libpq().resultErrorMessage(result)
                                      : libpq().errorMessage(connection)));
}

namespace {

// Takes and drops every result still coming for the statement sent last.
void discardResults(PGconn* connection) {
    while (PGresult* result = libpq().getResult(connection))
        libpq().clear(result);
}

// What a column of a result holds, from its type and modifier as the server describes it.
ColumnType pgColumnType(Oid type, int modifier) {
    switch (type) {
    case 16: // boolean
    case 20: // bigint
    case 21: // smallint
    case 23: // integer
    case 26: // oid
        return ColumnType::Integer;
    case 1700: // numeric(p, s): the modifier holds (p << 16 | s) + 4; none without a scale
        return modifier >= 4 && ((modifier - 4) & 0xffff) == 0 ? ColumnType::Integer
                                                               : ColumnType::Float;
    case 700: // real
    case 701: // double precision
        return ColumnType::Float;
    case 17: // bytea
        return ColumnType::Binary;
    default:
        return ColumnType::Text;
    }
}

// A row of a libpq result in text format, read where libpq keeps it.
class LibpqRow : public ResultRow {
public:
    explicit LibpqRow(const QList<ResultColumn>& columns)
        : columns_(columns) {}
    void moveTo(const PGresult* result, int row) {
        result_ = result;
        row_ = row;
    }
    Kind kind(int column) const override {
        if (pq_.getisnull(result_, row_, column))
            return Kind::Null;
        switch (columns_.at(column).type) {
        case ColumnType::Integer:
            return Kind::Integer;
        case ColumnType::Float:
            return Kind::Real;
        case ColumnType::Binary:
            return Kind::Binary;
        default:
            return Kind::Text;
        }
    }
    qint64 integer(int column) const override {
        const std::string_view text = value(column);
        if (text == "t")
            return 1;
        qint64 number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size())
            return number;
        // Beyond 64 bits, or a decimal's fraction: as Qt's driver would round it.
        constexpr double limit = 9.2e18;
        return static_cast<qint64>(std::clamp(real(column), -limit, limit));
    }
    double real(int column) const override {
        const std::string_view text = value(column);
        double number = 0;
        std::from_chars(text.data(), text.data() + text.size(), number); // not the locale's
        return number;
    }
    QByteArrayView bytes(int column) const override {
        const std::string_view text = value(column);
        if (columns_.at(column).type != ColumnType::Binary)
            return QByteArrayView(text.data(), qsizetype(text.size()));
        // bytea comes as \x and hex digits.
        binary_ = QByteArray::fromHex(QByteArray::fromRawData(text.data(), qsizetype(text.size()))
                                          .mid(text.starts_with("\\x") ? 2 : 0));
        return binary_;
    }

private:
    std::string_view value(int column) const {
        return {pq_.getvalue(result_, row_, column), size_t(pq_.getlength(result_, row_, column))};
    }

    const QList<ResultColumn>& columns_;
    const LibpqFunctions& pq_ = libpq();
    const PGresult* result_ = nullptr;
    int row_ = 0;
    mutable QByteArray binary_;
};

// True when a statement is a query a cursor can hold: it begins (after blanks and comments)
// with SELECT, WITH, VALUES or TABLE.
bool isQuery(const QString& text) {
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype skipped = endOfQuoteOrComment(text, i, SqlDialect::Postgresql);
        if (skipped > i && text.at(i) != QLatin1Char('\'') && text.at(i) != QLatin1Char('"'))
            i = skipped;
        else if (text.at(i).isSpace() || text.at(i) == QLatin1Char('('))
            ++i;
        else
            break;
    }
    const QStringView first = QStringView(text).mid(i, 6);
    static const QStringList starts{QStringLiteral("SELECT"), QStringLiteral("WITH"),
                                    QStringLiteral("VALUES"), QStringLiteral("TABLE")};
    return std::any_of(starts.begin(), starts.end(), [first](const QString& start) {
        return first.startsWith(start, Qt::CaseInsensitive) &&
               (first.size() == start.size() || !first.at(start.size()).isLetterOrNumber());
    });
}

// Rows a fetch brings: a round trip per so many, and no more than so many in memory.
constexpr int rowsPerFetch = 20000;

} // namespace

void PostgresqlConnection::read(const QString& text, const QList<QVariant>& binds,
                                ResultSink& sink) {
    PGconn* connection = handle();
    if (!connection || isBroken() || !isQuery(text)) {
        QtSqlConnection::read(text, binds, sink);
        return;
    }
    readCursor(connection, withBindsWritten(text, binds), sink);
}

void PostgresqlConnection::readCursor(PGconn* connection, const QString& text, ResultSink& sink) {
    // A cursor lives in a transaction: a read outside a write has one of its own, ended as
    // soon as the rows are read.
    const bool ownTransaction = libpq().transactionStatus(connection) == PQTRANS_IDLE;
    struct Closer {
        PostgresqlConnection& owner;
        PGconn* connection;
        bool ownTransaction;
        bool open = false;
        bool fetching = false; // a FETCH sent and its rows not taken
        ~Closer() {
            if (fetching)
                discardResults(connection);
            if (open && !owner.isBroken())
                owner.executeQuietly(ownTransaction ? QStringLiteral("ROLLBACK")
                                                    : QStringLiteral("CLOSE quendal_read"));
        }
    } closer{*this, connection, ownTransaction};
    const QByteArray fetch = QByteArrayLiteral("FETCH ") + QByteArray::number(rowsPerFetch) +
                             QByteArrayLiteral(" FROM quendal_read");
    // A line end before the ';' closes a comment the statement may end with.
    closer.open = true;
    Result result = exec(connection,
                         (ownTransaction ? QByteArrayLiteral("BEGIN; ") : QByteArray()) +
                             QByteArrayLiteral("DECLARE quendal_read NO SCROLL CURSOR FOR ") +
                             text.toUtf8() + QByteArrayLiteral("\n; ") + fetch,
                         PGRES_TUPLES_OK);
    QList<ResultColumn> columns;
    for (int i = 0; i < libpq().nfields(result.get()); ++i)
        columns.append(
            {QString::fromUtf8(libpq().fname(result.get(), i)),
             pgColumnType(libpq().ftype(result.get(), i), libpq().fmod(result.get(), i))});
    sink.columns(columns);
    LibpqRow row(columns);
    clearUpperVectorState();
    for (;;) {
        const int count = libpq().ntuples(result.get());
        // The server makes the next rows while these go to the sink.
        const bool more = count == rowsPerFetch;
        if (more) {
            if (libpq().sendQuery(connection, fetch.constData()) != 1)
                failOn(connection, nullptr);
            closer.fetching = true;
        }
        for (int i = 0; i < count; ++i) {
            row.moveTo(result.get(), i);
            sink.row(row);
        }
        if (!more)
            break;
        closer.fetching = false;
        result = receive(connection, PGRES_TUPLES_OK);
    }
    result.reset();
    exec(connection,
         ownTransaction ? QByteArrayLiteral("CLOSE quendal_read; COMMIT")
                        : QByteArrayLiteral("CLOSE quendal_read"),
         PGRES_COMMAND_OK);
    closer.open = false;
}

namespace {

// Rows of a COPY go to the server this many bytes at a time.
constexpr qsizetype copyChunk = 1 << 16;

// A value in COPY's text format: \N for null, numbers as they are, text with the backslash,
// tab and line ends escaped.
void appendCopyValue(QByteArray& line, const QVariant& value) {
    if (value.isNull()) {
        line += "\\N";
        return;
    }
    switch (kindOfValue(value)) {
    case ResultRow::Kind::Integer:
        line += QByteArray::number(integerOf(value));
        return;
    case ResultRow::Kind::Real:
        line += QByteArray::number(value.toDouble(), 'g', 17);
        return;
    default:
        break;
    }
    const QByteArray text = value.toString().toUtf8();
    for (const char c : text) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

} // namespace

void PostgresqlConnection::insertRows(const QString& table, const QStringList& columns,
                                      const std::vector<QList<QVariant>>& rows) {
    PGconn* connection = handle();
    if (!connection)
        return DatabaseConnection::insertRows(table, columns, rows);
    if (rows.empty())
        return;
    checkRowWidths(columns, rows);
    clearUpperVectorState();
    if (!copy_ || copy_->table != table || copy_->columns != columns) {
        exec(connection,
             QStringLiteral("COPY %1 (%2) FROM STDIN")
                 .arg(table, columns.join(QLatin1String(", ")))
                 .toUtf8(),
             PGRES_COPY_IN);
        copy_ = OpenCopy{table, columns, QByteArray()};
        copy_->data.reserve(copyChunk + 1024);
    }
    for (const QList<QVariant>& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                copy_->data += '\t';
            appendCopyValue(copy_->data, row.at(i));
        }
        copy_->data += '\n';
        if (copy_->data.size() >= copyChunk)
            sendCopyData(connection);
    }
}

void PostgresqlConnection::sendCopyData(PGconn* connection) {
    if (libpq().putCopyData(connection, copy_->data.constData(), int(copy_->data.size())) == 1) {
        copy_->data.clear();
        return;
    }
    const QString text = QString::fromUtf8(libpq().errorMessage(connection));
    abandonCopy();
    failWith(QString(), text);
}

void PostgresqlConnection::endCopy() {
    if (!copy_)
        return;
    PGconn* connection = handle();
    if (connection && !copy_->data.isEmpty())
        sendCopyData(connection);
    copy_.reset();
    if (!connection)
        return;
    // The server's verdict on the rows (a duplicate, a missing value) comes with the end.
    if (libpq().putCopyEnd(connection, nullptr) != 1)
        failWith(QString(), QString::fromUtf8(libpq().errorMessage(connection)));
    receive(connection, PGRES_COMMAND_OK);
}

void PostgresqlConnection::abandonCopy() noexcept {
    if (!copy_)
        return;
    copy_.reset();
    if (PGconn* connection = handle()) {
        libpq().putCopyEnd(connection, "abandoned by the client");
        discardResults(connection);
    }
}
