/*
 * Builds a throwaway database for a test and reaches it the ways the tests need: on SQLite, as
 * schema files in a folder of the fixture's, or on PostgreSQL, as a database of its own copied
 * from a template on the test server, reached directly or through ODBC, chosen once per process
 * from QUENDAL_TEST_ENGINE. SchemaFixture hands every request to the Backend its constructor
 * makes: SQL goes through the backend's SchemaTarget, locks stay held as open transactions until
 * the returned Lock is destroyed, and outside clients (sqlite3 or psql) are started as the
 * integration account or as the owner. Setup and fixture-SQL failures end the process through
 * qFatal instead of failing one test. The PostgreSQL backend drops its database in its destructor,
 * after closing its own connection to it.
 */
#include "schema_fixture.h"

#include "database_connection.h"
#include "errors.h"
#include "logon_presets.h"
#include "schema_files.h"
#include "schema_target.h"
#include "session.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

// What each engine supplies; a Lock returned by holdLock or holdUncommitted keeps its transaction
// open until it is destroyed.
class SchemaFixture::Backend {
public:
    virtual ~Backend() = default;
    virtual QString connectIdentifier() const = 0;
    virtual SchemaTarget& target() = 0;
    virtual std::unique_ptr<Lock> holdLock(const QString& table, const QString& condition) = 0;
    virtual std::unique_ptr<Lock> holdUncommitted(const QString& sql) = 0;
    // The engine's own client as the integration account, and as the owner for a script
    // (without input: the script's file is its argument).
    virtual void prepareClient(QProcess& client, const QString& applicationName) = 0;
    virtual void prepareOwnerScript(QProcess& client, const QString& script) = 0;
};

namespace {

// Marked noreturn because qFatal ends the process, so the value-returning fixture methods need no
// return after calling it in their catch blocks.
[[noreturn]] void fixtureFailure(const QString& what) {
    qFatal("schema fixture: %s", qPrintable(what));
}

// A folder of SQLite schema files.
class SqliteBackend : public SchemaFixture::Backend {
public:
    // Fields are initialized in declaration order, so target_ sees the moved-in path only because
    // folder_ is declared before it; both schema files exist once the constructor ends.
    SqliteBackend(QString folder, SchemaFiles::History history)
        : folder_(std::move(folder))
        , target_(folder_) {
        SchemaFiles::createSchemas(folder_, QLatin1String(SchemaFiles::integrationSchema),
                                   QLatin1String(SchemaFiles::erpSchema), history);
    }
    QString connectIdentifier() const override { return QStringLiteral("sqlite:") + folder_; }
    SchemaTarget& target() override { return target_; }

    // BEGIN IMMEDIATE takes the write lock on the integration file at once, so writers on other
    // connections wait or fail as busy until the destructor rolls back; the given SQL runs inside
    // that transaction and is never committed.
    class WriteLock : public SchemaFixture::Lock {
    public:
        WriteLock(const QString& file, const QString& sql) {
            // The || chain stops at the first step that fails, and the message comes from that
            // handle's last error.
            if (sqlite3_open(QFile::encodeName(file).constData(), &database_) != SQLITE_OK ||
                sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) !=
                    SQLITE_OK ||
                sqlite3_exec(database_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) !=
                    SQLITE_OK)
                fixtureFailure(QStringLiteral("cannot take the write lock on %1: %2")
                                   .arg(file, sqlite3_errmsg(database_)));
        }
        // The rollback discards whatever the held SQL wrote before the file is closed.
        ~WriteLock() override {
            sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(database_);
        }

    private:
        sqlite3* database_ = nullptr;
    };
    // SQLite locks the whole file, so table and condition are ignored and an empty statement holds
    // just the lock.
    std::unique_ptr<SchemaFixture::Lock> holdLock(const QString&, const QString&) override {
        return holdUncommitted(QString());
    }
    std::unique_ptr<SchemaFixture::Lock> holdUncommitted(const QString& sql) override {
        return std::make_unique<WriteLock>(
            SchemaFiles::schemaFile(folder_, SchemaFiles::integrationSchema), sql);
    }

    // Without a script argument the shell reads its commands from standard input, which
    // runOtherClient writes.
    void prepareClient(QProcess& client, const QString&) override {
        // SQLite tells no application; the shell stops at the first error, as psql does.
        client.setProgram(QStringLiteral("sqlite3"));
        client.setArguments({QStringLiteral("-bail"), integrationFile()});
    }
    void prepareOwnerScript(QProcess& client, const QString& script) override {
        client.setProgram(QStringLiteral("sqlite3"));
        // The third argument is a shell command, so the script runs without any input being
        // written.
        client.setArguments(
            {QStringLiteral("-bail"), integrationFile(), QStringLiteral(".read ") + script});
    }

private:
    QString integrationFile() const {
        return SchemaFiles::schemaFile(folder_, SchemaFiles::integrationSchema);
    }

    QString folder_;
    SqliteFolderTarget target_;
};

// The test server that scripts/pg-test-server started, read from its server.env.
struct TestServer {
    QString host;
    QString port;
    QString admin;
    QString adminPassword;
    QString templateDatabase;
    QString templateWithoutHistory;
    QString odbcDriver;

    // Read once per process on first use; a missing or unreadable file ends the process at that
    // point.
    static const TestServer& get() {
        static const TestServer server = read();
        return server;
    }
    QString identifier(const QString& database) const {
        return QStringLiteral("postgresql://%1:%2/%3").arg(host, port, database);
    }
    // The same database through unixODBC and PostgreSQL's ODBC driver.
    QString odbcIdentifier(const QString& database) const {
        return QStringLiteral("odbc:DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4")
            .arg(odbcDriver, host, port, database);
    }
    // The administrator's connection to a database, which owns the schemas' objects.
    std::unique_ptr<PostgresqlTarget> administrator(const QString& database) const {
        // Logs on as the server's administrator; the integration user name and the ERP schema name
        // go to the target as well.
        return std::make_unique<PostgresqlTarget>(identifier(database), admin, adminPassword,
                                                  LogonPresets::userName,
                                                  QLatin1String(SchemaFiles::erpSchema));
    }

private:
    // Each line is split at its first '=', so a value may itself hold '='; values are trimmed,
    // which also drops a trailing carriage return; unknown keys are ignored and a key absent from
    // the file leaves its field empty.
    static TestServer read() {
        const QString path = qEnvironmentVariable("QUENDAL_TEST_SERVER");
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            fixtureFailure(QStringLiteral("QUENDAL_TEST_SERVER must name the server.env of a "
                                          "server started by scripts/pg-test-server"));
        TestServer server;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QString key = line.section(QLatin1Char('='), 0, 0);
            const QString value = line.section(QLatin1Char('='), 1).trimmed();
            if (key == QLatin1String("QUENDAL_PG_HOST"))
                server.host = value;
            else if (key == QLatin1String("QUENDAL_PG_PORT"))
                server.port = value;
            else if (key == QLatin1String("QUENDAL_PG_ADMIN"))
                server.admin = value;
            else if (key == QLatin1String("QUENDAL_PG_ADMIN_PASSWORD"))
                server.adminPassword = value;
            else if (key == QLatin1String("QUENDAL_PG_TEMPLATE"))
                server.templateDatabase = value;
            else if (key == QLatin1String("QUENDAL_PG_TEMPLATE_WITHOUT_HISTORY"))
                server.templateWithoutHistory = value;
            else if (key == QLatin1String("QUENDAL_PG_ODBC_DRIVER"))
                server.odbcDriver = value;
        }
        return server;
    }
};

// The process id keeps parallel test processes apart and the atomic counter keeps fixtures within
// one process apart: the first is quendal_test_<pid>_0, the next _1.
QString uniqueDatabaseName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quendal_test_%1_%2")
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1));
}

// A database of its own on the test server, made from the template that holds the
// schemas; dropped at the end.
class PostgresqlBackend : public SchemaFixture::Backend {
public:
    // The new database is created from the server's postgres database through a temporary
    // administrator connection; the template chosen depends on whether history is recorded.
    PostgresqlBackend(bool throughOdbc, SchemaFiles::History history)
        : database_(uniqueDatabaseName())
        , throughOdbc_(throughOdbc) {
        const TestServer& server = TestServer::get();
        server.administrator(QStringLiteral("postgres"))
            ->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                          .arg(database_, history == SchemaFiles::History::Recorded
                                              ? server.templateDatabase
                                              : server.templateWithoutHistory));
        // The fixture's own connection opens only after its database exists.
        target_ = server.administrator(database_);
    }
    // The fixture's connection is closed first; WITH (FORCE) ends any other session still
    // connected, such as a client a test left running, so the drop does not fail on them.
    ~PostgresqlBackend() override {
        target_.reset();
        TestServer::get()
            .administrator(QStringLiteral("postgres"))
            ->execute(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database_));
    }

    QString connectIdentifier() const override {
        return throughOdbc_ ? TestServer::get().odbcIdentifier(database_)
                            : TestServer::get().identifier(database_);
    }
    SchemaTarget& target() override { return *target_; }

    class OpenTransaction : public SchemaFixture::Lock {
    public:
        // A separate administrator session opens a transaction and runs the SQL in it; the
        // destructor rolls it back, so nothing it did is ever committed.
        OpenTransaction(const QString& database, const QString& sql)
            : session_(TestServer::get().administrator(database)) {
            session_->integration(QStringLiteral("BEGIN; ") + sql);
        }
        ~OpenTransaction() override { session_->execute(QStringLiteral("ROLLBACK")); }

    private:
        std::unique_ptr<PostgresqlTarget> session_;
    };
    // Takes row locks on the matching rows: table T and condition X = 1 give SELECT * FROM T WHERE
    // X = 1 FOR UPDATE.
    std::unique_ptr<SchemaFixture::Lock> holdLock(const QString& table,
                                                  const QString& condition) override {
        return holdUncommitted(
            QStringLiteral("SELECT * FROM %1 WHERE %2 FOR UPDATE").arg(table, condition));
    }
    std::unique_ptr<SchemaFixture::Lock> holdUncommitted(const QString& sql) override {
        return std::make_unique<OpenTransaction>(database_, sql);
    }

    // The application name reaches the server through PGAPPNAME.
    void prepareClient(QProcess& client, const QString& applicationName) override {
        preparePsql(client, LogonPresets::userName, LogonPresets::password, applicationName);
    }
    // Runs as the administrator, with the psql variable integration_role holding the integration
    // user name for the script to use, and the script read with -f.
    void prepareOwnerScript(QProcess& client, const QString& script) override {
        const TestServer& server = TestServer::get();
        preparePsql(client, server.admin, server.adminPassword, QStringLiteral("psql"));
        client.setArguments(client.arguments() + QStringList{QStringLiteral("-v"),
                                                             QStringLiteral("integration_role=") +
                                                                 LogonPresets::userName,
                                                             QStringLiteral("-f"), script});
    }

private:
    // -X skips any psqlrc, -q, -A and -t leave bare unaligned rows, and ON_ERROR_STOP=1 makes psql
    // stop with a nonzero exit at the first error; the password goes in PGPASSWORD so psql never
    // prompts.
    void preparePsql(QProcess& client, const QString& user, const QString& password,
                     const QString& applicationName) const {
        const TestServer& server = TestServer::get();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), password);
        environment.insert(QStringLiteral("PGAPPNAME"), applicationName);
        client.setProcessEnvironment(environment);
        client.setProgram(QStringLiteral("psql"));
        client.setArguments({QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                             QStringLiteral("-t"), QStringLiteral("-v"),
                             QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), server.host,
                             QStringLiteral("-p"), server.port, QStringLiteral("-U"), user,
                             QStringLiteral("-d"), database_});
    }

    QString database_;
    bool throughOdbc_;
    std::unique_ptr<PostgresqlTarget> target_;
};

} // namespace

// Decided on the first call; any other value, unset included, selects SQLite.
TestEngine SchemaFixture::engine() {
    static const TestEngine chosen = [] {
        const QString name = qEnvironmentVariable("QUENDAL_TEST_ENGINE");
        if (name == QLatin1String("postgresql"))
            return TestEngine::Postgresql;
        if (name == QLatin1String("odbc"))
            return TestEngine::PostgresqlOdbc;
        return TestEngine::Sqlite;
    }();
    return chosen;
}

// Read afresh on each call; only the value none turns recording off.
SchemaFiles::History SchemaFixture::defaultHistory() {
    return qEnvironmentVariable("QUENDAL_TEST_HISTORY") == QLatin1String("none")
               ? SchemaFiles::History::NotRecorded
               : SchemaFiles::History::Recorded;
}

// The ODBC choice changes only the connect identifier the PostgreSQL backend gives.
SchemaFixture::SchemaFixture(SchemaFiles::History history) {
    if (isPostgresql())
        backend_ =
            std::make_unique<PostgresqlBackend>(engine() == TestEngine::PostgresqlOdbc, history);
    else
        backend_ = std::make_unique<SqliteBackend>(dir_.path(), history);
}

// These names must match what a connection reports, as expectEngine compares them.
QString SchemaFixture::engineName() {
    switch (engine()) {
    case TestEngine::Sqlite:
        return QStringLiteral("sqlite");
    case TestEngine::Postgresql:
        return QStringLiteral("postgresql");
    case TestEngine::PostgresqlOdbc:
        break;
    }
    return QStringLiteral("odbc/postgresql");
}

// Ends the process when the connection runs on another engine than the one chosen, so a test
// cannot pass against the wrong engine.
void SchemaFixture::expectEngine(const DatabaseConnection& connection) {
    if (connection.engineName() != engineName())
        fixtureFailure(QStringLiteral("the tests were to run on %1, but the connection is %2")
                           .arg(engineName(), connection.engineName()));
}

// A failed logon ends the process with the identifier in the message instead of throwing into the
// test.
std::unique_ptr<DatabaseConnection> SchemaFixture::openConnection() const {
    try {
        std::unique_ptr<DatabaseConnection> connection =
            openDatabaseConnection(connectIdentifier(), LogonPresets::userName, password());
        expectEngine(*connection);
        return connection;
    } catch (const Error& error) {
        fixtureFailure(
            QStringLiteral("cannot log on to %1: %2").arg(connectIdentifier(), error.message()));
    }
}

SchemaFixture::~SchemaFixture() = default;

QString SchemaFixture::connectIdentifier() const {
    return backend_->connectIdentifier();
}

QString SchemaFixture::password() const {
    return LogonPresets::password;
}

// Logs on with the same identifier, account and password as openConnection, through the session's
// own logon.
void SchemaFixture::logOn(Session& session) const {
    session.setLogonDatabase(connectIdentifier());
    session.setLogonUsername(LogonPresets::userName);
    session.setLogonPassword(password());
    session.logOn();
    expectEngine(session.connection());
}

// SQL a test uses to set up data must succeed; its Error ends the process.
void SchemaFixture::integration(const QString& sql) const {
    try {
        backend_->target().integration(sql);
    } catch (const Error& error) {
        fixtureFailure(error.message());
    }
}

void SchemaFixture::erp(const QString& sql) const {
    try {
        backend_->target().erp(sql);
    } catch (const Error& error) {
        fixtureFailure(error.message());
    }
}

SchemaTarget& SchemaFixture::target() const {
    return backend_->target();
}

// Only the PostgreSQL engine gets the grant; on SQLite nothing is run.
void SchemaFixture::grantRead(const QString& table) const {
    if (isPostgresql())
        integration(
            QStringLiteral("GRANT SELECT ON %1 TO \"%2\"").arg(table, LogonPresets::userName));
}

qlonglong SchemaFixture::integrationNumber(const QString& sql) const {
    try {
        return backend_->target().integrationNumber(sql);
    } catch (const Error& error) {
        fixtureFailure(error.message());
    }
}

QStringList SchemaFixture::integrationColumn(const QString& sql) const {
    try {
        return backend_->target().integrationColumn(sql);
    } catch (const Error& error) {
        fixtureFailure(error.message());
    }
}

std::unique_ptr<SchemaFixture::Lock> SchemaFixture::holdLock(const QString& table,
                                                             const QString& condition) const {
    return backend_->holdLock(table, condition);
}

std::unique_ptr<SchemaFixture::Lock> SchemaFixture::holdUncommitted(const QString& sql) const {
    return backend_->holdUncommitted(sql);
}

// The caller owns the running process; a program that cannot start, such as one not on the path,
// ends the process.
std::unique_ptr<QProcess> SchemaFixture::startOtherClient(const QString& applicationName) const {
    auto client = std::make_unique<QProcess>();
    backend_->prepareClient(*client, applicationName);
    client->start();
    if (!client->waitForStarted())
        fixtureFailure(QStringLiteral("cannot start %1").arg(client->program()));
    return client;
}

// Writes the SQL with a trailing newline and closes standard input so the client reads to the end
// and exits; waits up to 30 seconds. The trimmed standard error is returned, so empty text means
// success, except that a nonzero exit with no error text yields a message such as "psql ended with
// 3".
QString SchemaFixture::runOtherClient(const QString& sql, const QString& applicationName) const {
    const std::unique_ptr<QProcess> client = startOtherClient(applicationName);
    client->write(sql.toUtf8() + "\n");
    client->closeWriteChannel();
    if (!client->waitForFinished(30000))
        fixtureFailure(QStringLiteral("%1 did not finish").arg(client->program()));
    const QString errors = QString::fromUtf8(client->readAllStandardError()).trimmed();
    if (client->exitCode() != 0 && errors.isEmpty())
        return QStringLiteral("%1 ended with %2").arg(client->program()).arg(client->exitCode());
    return errors;
}

// The script goes to a fixed file in the fixture's folder, truncated on each call; unlike
// runOtherClient, error text from a run that exits with zero is dropped.
QString SchemaFixture::runAsOwner(const QString& sql) const {
    const QString script = folder() + QStringLiteral("/como-dueno.sql");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fixtureFailure(QStringLiteral("cannot write %1").arg(script));
    // psql stops at the first error, as sqlite3 -bail does.
    file.write((isPostgresql() ? QStringLiteral("\\set ON_ERROR_STOP on\n") : QString()).toUtf8() +
               sql.toUtf8() + "\n");
    file.close();
    QProcess client;
    backend_->prepareOwnerScript(client, script);
    client.start();
    client.waitForFinished(30000);
    const QString errors = QString::fromUtf8(client.readAllStandardError());
    if (client.exitCode() != 0 && errors.isEmpty())
        return QStringLiteral("%1 ended with %2").arg(client.program()).arg(client.exitCode());
    return client.exitCode() == 0 ? QString() : errors;
}

// Runs the engine's two history scripts as owner, the second after the first; either one failing
// or not finishing within 30 seconds ends the process with its error text.
void SchemaFixture::addHistory() const {
    const QString engineFolder =
        isPostgresql() ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
    // As a site adds it: the first script, then what completes it.
    for (const QString& script :
         {QStringLiteral("history.sql"), QStringLiteral("history-update.sql")}) {
        QProcess client;
        backend_->prepareOwnerScript(
            client, QStringLiteral(QUENDAL_SOURCE_DIR "/db/%1/%2").arg(engineFolder, script));
        client.start();
        if (!client.waitForFinished(30000) || client.exitCode() != 0)
            fixtureFailure(QStringLiteral("%1 failed: %2")
                               .arg(script, QString::fromUtf8(client.readAllStandardError())));
    }
}
