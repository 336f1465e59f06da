/*
 * Supplies benchmarks with a throwaway pair of integration and ERP schemas, on SQLite or
 * PostgreSQL, plus the server settings and memory figures around them. Server settings come from a
 * key=value file named after a leading "--server" argument. SqliteSchemas builds both schema files
 * in its own directory. PostgresqlSchemas clones a template into a fresh database on construction
 * and drops it on destruction. Both give a connection identifier, through which Schemas::connect
 * logs on with the preset user, and a shell command for the command-line client.
 */
#include "bench_schemas.h"

#include "logon_presets.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

#include <sys/resource.h>

namespace Bench {

// Text before the first '=' is the key and the trimmed rest is the value. A later duplicate key
// replaces the earlier one, and a blank line adds an empty key. An unreadable file stops the
// process.
QHash<QString, QString> readServerFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QHash<QString, QString> server;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        server.insert(line.section(QLatin1Char('='), 0, 0),
                      line.section(QLatin1Char('='), 1).trimmed());
    return server;
}

// Both arguments are consumed only when "--server" comes first and a path follows it. Otherwise
// the list is left as it is and no settings are returned.
QHash<QString, QString> takeServerOption(QStringList& arguments) {
    if (arguments.size() < 2 || arguments.first() != QLatin1String("--server"))
        return {};
    const QHash<QString, QString> server = readServerFile(arguments.at(1));
    arguments = arguments.mid(2);
    return server;
}

// Returns the peak resident set size that getrusage reports for this process, not its current
// size.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::unique_ptr<DatabaseConnection> Schemas::connect(bool throughOdbc) const {
    return openDatabaseConnection(identifier(throughOdbc), LogonPresets::userName,
                                  LogonPresets::password);
}

SqliteSchemas::SqliteSchemas(SchemaFiles::History history) {
    SchemaFiles::createSchemas(dir_.path(), QLatin1String(SchemaFiles::integrationSchema),
                               QLatin1String(SchemaFiles::erpSchema), history);
    target_ = std::make_unique<SqliteFolderTarget>(dir_.path());
}

// The ODBC choice is ignored, because SQLite has one identifier form only.
QString SqliteSchemas::identifier(bool) const {
    return QStringLiteral("sqlite:") + dir_.path();
}

QStringList SqliteSchemas::shellCommand() const {
    return {QStringLiteral("sqlite3"),
            SchemaFiles::schemaFile(dir_.path(), SchemaFiles::integrationSchema)};
}

QString SqliteSchemas::erpFile() const {
    return SchemaFiles::schemaFile(dir_.path(), SchemaFiles::erpSchema);
}

// The name joins the purpose, the process id and 1 or 0 for the history choice. For example,
// purpose "load", pid 4242 and recorded history give quendal_bench_load_4242_1, so concurrent runs
// and both history variants get separate databases.
PostgresqlSchemas::PostgresqlSchemas(const QHash<QString, QString>& server,
                                     SchemaFiles::History history, const QString& purpose)
    : server_(server)
    , database_(QStringLiteral("quendal_bench_%1_%2_%3")
                    .arg(purpose)
                    .arg(QCoreApplication::applicationPid())
                    .arg(history == SchemaFiles::History::Recorded ? 1 : 0)) {
    admin(QStringLiteral("postgres"))
        ->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                      .arg(database_, server_.value(history == SchemaFiles::History::Recorded
                                                        ? QStringLiteral("QUENDAL_PG_TEMPLATE")
                                                        : QStringLiteral("QUENDAL_PG_TEMPLATE_"
                                                                         "WITHOUT_HISTORY"))));
    target_ = admin(database_);
}

// The benchmark's own connection is closed before the database is dropped. FORCE ends any other
// sessions still attached to it.
PostgresqlSchemas::~PostgresqlSchemas() {
    target_.reset();
    admin(QStringLiteral("postgres"))
        ->execute(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database_));
}

QString PostgresqlSchemas::identifier(bool throughOdbc) const {
    const QString host = server_.value(QStringLiteral("QUENDAL_PG_HOST"));
    const QString port = server_.value(QStringLiteral("QUENDAL_PG_PORT"));
    return throughOdbc ? QStringLiteral("odbc:DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4")
                             .arg(server_.value(QStringLiteral("QUENDAL_PG_ODBC_DRIVER")), host,
                                  port, database_)
                       : QStringLiteral("postgresql://%1:%2/%3").arg(host, port, database_);
}

// -X skips the user's psqlrc, and -q, -A and -t print bare unaligned rows. ON_ERROR_STOP makes
// psql stop and fail at the first failing statement.
QStringList PostgresqlSchemas::shellCommand() const {
    return {QStringLiteral("psql"),
            QStringLiteral("-X"),
            QStringLiteral("-q"),
            QStringLiteral("-A"),
            QStringLiteral("-t"),
            QStringLiteral("-v"),
            QStringLiteral("ON_ERROR_STOP=1"),
            QStringLiteral("-h"),
            server_.value(QStringLiteral("QUENDAL_PG_HOST")),
            QStringLiteral("-p"),
            server_.value(QStringLiteral("QUENDAL_PG_PORT")),
            QStringLiteral("-U"),
            LogonPresets::userName,
            QStringLiteral("-d"),
            database_};
}

// The command line carries no password, so psql takes it from PGPASSWORD.
QProcessEnvironment PostgresqlSchemas::shellEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), LogonPresets::password);
    return environment;
}

QString PostgresqlSchemas::libpqConnectionString() const {
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
        .arg(server_.value(QStringLiteral("QUENDAL_PG_HOST")),
             server_.value(QStringLiteral("QUENDAL_PG_PORT")), database_, LogonPresets::userName,
             LogonPresets::password);
}

// Connects with the administrator credentials from the server file to any database on the server,
// such as "postgres" for CREATE and DROP.
std::unique_ptr<PostgresqlTarget> PostgresqlSchemas::admin(const QString& database) const {
    return std::make_unique<PostgresqlTarget>(
        QStringLiteral("postgresql://%1:%2/%3")
            .arg(server_.value(QStringLiteral("QUENDAL_PG_HOST")),
                 server_.value(QStringLiteral("QUENDAL_PG_PORT")), database),
        server_.value(QStringLiteral("QUENDAL_PG_ADMIN")),
        server_.value(QStringLiteral("QUENDAL_PG_ADMIN_PASSWORD")), LogonPresets::userName,
        QLatin1String(SchemaFiles::erpSchema));
}

} // namespace Bench
