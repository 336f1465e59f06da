#include "schema_fixture.h"

#include "errors.h"
#include "logon_presets.h"
#include "schema_files.h"
#include "session.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

class SchemaFixture::Backend {
public:
    virtual ~Backend() = default;
    virtual QString connectIdentifier() const = 0;
    virtual void integration(const QString& sql) = 0;
    virtual void erp(const QString& sql) = 0;
    virtual qlonglong integrationNumber(const QString& sql) = 0;
    virtual std::unique_ptr<Lock> holdLock(const QString& table, const QString& condition) = 0;
    virtual std::unique_ptr<Lock> holdUncommitted(const QString& sql) = 0;
};

namespace {

[[noreturn]] void fixtureFailure(const QString& what) {
    qFatal("schema fixture: %s", qPrintable(what));
}

QString uniqueName(const char* prefix) {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1));
}

// A folder of SQLite schema files.
class SqliteBackend : public SchemaFixture::Backend {
public:
    explicit SqliteBackend(QString folder)
        : folder_(std::move(folder)) {
        SchemaFiles::createSchemas(folder_);
    }
    QString connectIdentifier() const override { return QStringLiteral("sqlite:") + folder_; }
    void integration(const QString& sql) override { run(integrationFile(), sql); }
    void erp(const QString& sql) override {
        run(SchemaFiles::schemaFile(folder_, SchemaFiles::erpSchema), sql);
    }
    qlonglong integrationNumber(const QString& sql) override {
        sqlite3* database = nullptr;
        sqlite3_stmt* statement = nullptr;
        qlonglong result = 0;
        if (sqlite3_open(QFile::encodeName(integrationFile()).constData(), &database) !=
                SQLITE_OK ||
            sqlite3_prepare_v2(database, sql.toUtf8().constData(), -1, &statement, nullptr) !=
                SQLITE_OK ||
            sqlite3_step(statement) != SQLITE_ROW)
            fixtureFailure(QStringLiteral("%1: %2").arg(sql, sqlite3_errmsg(database)));
        result = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return result;
    }

    class WriteLock : public SchemaFixture::Lock {
    public:
        WriteLock(const QString& file, const QString& sql) {
            if (sqlite3_open(QFile::encodeName(file).constData(), &database_) != SQLITE_OK ||
                sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) !=
                    SQLITE_OK ||
                sqlite3_exec(database_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) !=
                    SQLITE_OK)
                fixtureFailure(QStringLiteral("cannot take the write lock on %1: %2")
                                   .arg(file, sqlite3_errmsg(database_)));
        }
        ~WriteLock() override {
            sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(database_);
        }

    private:
        sqlite3* database_ = nullptr;
    };
    std::unique_ptr<SchemaFixture::Lock> holdLock(const QString&, const QString&) override {
        return holdUncommitted(QString());
    }
    std::unique_ptr<SchemaFixture::Lock> holdUncommitted(const QString& sql) override {
        return std::make_unique<WriteLock>(integrationFile(), sql);
    }

private:
    QString integrationFile() const {
        return SchemaFiles::schemaFile(folder_, SchemaFiles::integrationSchema);
    }
    static void run(const QString& file, const QString& sql) {
        try {
            SchemaFiles::runScript(file, sql);
        } catch (const Error& error) {
            fixtureFailure(error.message());
        }
    }

    QString folder_;
};

// The test server that scripts/pg-test-server started, read from its server.env.
struct TestServer {
    QString host;
    QString port;
    QString admin;
    QString adminPassword;
    QString templateDatabase;

    static const TestServer& get() {
        static const TestServer server = read();
        return server;
    }

private:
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
        }
        return server;
    }
};

// A connection of the server's administrator, which owns the schemas' objects.
class AdminConnection {
public:
    explicit AdminConnection(const QString& database)
        : name_(uniqueName("fixture")) {
        const TestServer& server = TestServer::get();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(server.host);
        db.setPort(server.port.toInt());
        db.setUserName(server.admin);
        db.setPassword(server.adminPassword);
        db.setDatabaseName(database);
        if (!db.open())
            fixtureFailure(db.lastError().text());
    }
    ~AdminConnection() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    AdminConnection(const AdminConnection&) = delete;
    AdminConnection& operator=(const AdminConnection&) = delete;

    QSqlQuery exec(const QString& sql) const {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        if (!query.exec(sql))
            fixtureFailure(QStringLiteral("%1: %2").arg(sql, query.lastError().text()));
        return query;
    }

private:
    QString name_;
};

// A database of its own on the test server, made from the template that holds the
// schemas; dropped at the end.
class PostgresqlBackend : public SchemaFixture::Backend {
public:
    PostgresqlBackend()
        : database_(uniqueName("quendal_test")) {
        AdminConnection(QStringLiteral("postgres"))
            .exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                      .arg(database_, TestServer::get().templateDatabase));
        admin_ = std::make_unique<AdminConnection>(database_);
    }
    ~PostgresqlBackend() override {
        admin_.reset();
        AdminConnection(QStringLiteral("postgres"))
            .exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database_));
    }

    QString connectIdentifier() const override {
        const TestServer& server = TestServer::get();
        return QStringLiteral("postgresql://%1:%2/%3").arg(server.host, server.port, database_);
    }
    void integration(const QString& sql) override {
        admin_->exec(
            QStringLiteral("SET search_path TO \"%1\";\n%2").arg(LogonPresets::userName, sql));
    }
    void erp(const QString& sql) override {
        admin_->exec(QStringLiteral("SET search_path TO %1;\n%2")
                         .arg(QLatin1String(SchemaFiles::erpSchema), sql));
    }
    qlonglong integrationNumber(const QString& sql) override {
        admin_->exec(QStringLiteral("SET search_path TO \"%1\"").arg(LogonPresets::userName));
        QSqlQuery query = admin_->exec(sql);
        if (!query.next())
            fixtureFailure(QStringLiteral("no row: ") + sql);
        return query.value(0).toLongLong();
    }

    class OpenTransaction : public SchemaFixture::Lock {
    public:
        OpenTransaction(const QString& database, const QString& sql)
            : connection_(database) {
            connection_.exec(QStringLiteral("SET search_path TO \"%1\"; BEGIN; %2")
                                 .arg(LogonPresets::userName, sql));
        }
        ~OpenTransaction() override { connection_.exec(QStringLiteral("ROLLBACK")); }

    private:
        AdminConnection connection_;
    };
    std::unique_ptr<SchemaFixture::Lock> holdLock(const QString& table,
                                                  const QString& condition) override {
        return holdUncommitted(
            QStringLiteral("SELECT * FROM %1 WHERE %2 FOR UPDATE").arg(table, condition));
    }
    std::unique_ptr<SchemaFixture::Lock> holdUncommitted(const QString& sql) override {
        return std::make_unique<OpenTransaction>(database_, sql);
    }

private:
    QString database_;
    std::unique_ptr<AdminConnection> admin_;
};

} // namespace

TestEngine SchemaFixture::engine() {
    static const TestEngine chosen =
        qEnvironmentVariable("QUENDAL_TEST_ENGINE") == QLatin1String("postgresql")
            ? TestEngine::Postgresql
            : TestEngine::Sqlite;
    return chosen;
}

SchemaFixture::SchemaFixture() {
    if (isPostgresql())
        backend_ = std::make_unique<PostgresqlBackend>();
    else
        backend_ = std::make_unique<SqliteBackend>(dir_.path());
}

SchemaFixture::~SchemaFixture() = default;

QString SchemaFixture::connectIdentifier() const {
    return backend_->connectIdentifier();
}

QString SchemaFixture::password() const {
    return LogonPresets::password;
}

void SchemaFixture::logOn(Session& session) const {
    session.setLogonDatabase(connectIdentifier());
    session.setLogonUsername(LogonPresets::userName);
    session.setLogonPassword(password());
    session.logOn();
}

void SchemaFixture::integration(const QString& sql) const {
    backend_->integration(sql);
}

void SchemaFixture::erp(const QString& sql) const {
    backend_->erp(sql);
}

qlonglong SchemaFixture::integrationNumber(const QString& sql) const {
    return backend_->integrationNumber(sql);
}

std::unique_ptr<SchemaFixture::Lock> SchemaFixture::holdLock(const QString& table,
                                                             const QString& condition) const {
    return backend_->holdLock(table, condition);
}

std::unique_ptr<SchemaFixture::Lock> SchemaFixture::holdUncommitted(const QString& sql) const {
    return backend_->holdUncommitted(sql);
}
