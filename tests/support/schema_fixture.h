#pragma once

#include "schema_files.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class DatabaseConnection;
class QProcess;
class SchemaTarget;
class Session;

// The database engines the tests run on. QUENDAL_TEST_ENGINE picks one for a test program:
// "sqlite", the default; "postgresql", with QUENDAL_TEST_SERVER naming the server.env file
// that scripts/pg-test-server writes; "odbc", the same server through unixODBC and
// PostgreSQL's ODBC driver.
enum class TestEngine { Sqlite, Postgresql, PostgresqlOdbc };

// Fresh schemas of the tool for one test, empty or with rows of the test's own: a
// temporary folder of schema files, or a new database on the test server made from its
// template. The temporary folder exists on every engine, for the test's other files.
class SchemaFixture {
public:
    // With the history of the mappings, as new databases are made, or without it, as a
    // database made before it; by default as QUENDAL_TEST_HISTORY says ("none": without).
    explicit SchemaFixture(SchemaFiles::History history = defaultHistory());
    ~SchemaFixture();
    SchemaFixture(const SchemaFixture&) = delete;
    SchemaFixture& operator=(const SchemaFixture&) = delete;

    static TestEngine engine();
    static SchemaFiles::History defaultHistory();
    // True on the PostgreSQL server, however it is reached.
    static bool isPostgresql() { return engine() != TestEngine::Sqlite; }
    // The text for the engine the tests run on: SQL or a message that differs by engine.
    static QString forEngine(const QString& sqlite, const QString& postgresql) {
        return isPostgresql() ? postgresql : sqlite;
    }

    // The connect identifier of the schemas, for a logon.
    QString connectIdentifier() const;
    // The integration account's password (SQLite checks none).
    QString password() const;
    QString folder() const { return dir_.path(); }

    // Logs the session on as the integration account.
    void logOn(Session& session) const;
    // A connection of the integration account.
    std::unique_ptr<DatabaseConnection> openConnection() const;
    // The engine and route the tests run on, as DatabaseConnection::engineName() tells it.
    static QString engineName();
    // Ends the test program when a connection is not of the engine the tests run on.
    static void expectEngine(const DatabaseConnection& connection);

    // Runs SQL, one or more statements, in one of the schemas as their owner; fails the
    // test on error.
    void integration(const QString& sql) const;
    void erp(const QString& sql) const;
    // The schemas as their owner writes them, for data of a test's own.
    SchemaTarget& target() const;
    // Lets the integration account read a table a test made (every account may read
    // every table of a SQLite file).
    void grantRead(const QString& table) const;
    // Reads one number from the integration schema.
    qlonglong integrationNumber(const QString& sql) const;
    // Reads the first column of every row from the integration schema, as text.
    QStringList integrationColumn(const QString& sql) const;

    // Another session's lock on the rows of `table` that `condition` selects, held until
    // the returned object goes: the row locks themselves on a server, the lock of the
    // whole file on SQLite (where a write locks every row).
    class Lock {
    public:
        virtual ~Lock() = default;
    };
    std::unique_ptr<Lock> holdLock(const QString& table, const QString& condition) const;
    // Another session's transaction in the integration schema that has run `sql` and is
    // neither committed nor rolled back until the returned object goes.
    std::unique_ptr<Lock> holdUncommitted(const QString& sql) const;

    // The engine's own client, a program other than the tool, reading SQL from its standard
    // input: the sqlite3 shell on the integration schema's file, or psql as the integration
    // account, telling the server `applicationName`. Started; the caller ends it.
    std::unique_ptr<QProcess> startOtherClient(const QString& applicationName) const;
    // Runs SQL in that client to its end; returns what the client wrote to its standard error,
    // empty when all went well.
    QString runOtherClient(const QString& sql,
                           const QString& applicationName = QStringLiteral("otro-cliente")) const;
    // Runs db/<engine>/history.sql on the schemas, as their owner does to a database made
    // before the history; fails the test when the script fails.
    void addHistory() const;
    // Runs SQL as the owner of the integration schema's objects does, with its engine's own
    // client (sqlite3, psql); returns what the client wrote to its standard error, empty when
    // all went well.
    QString runAsOwner(const QString& sql) const;

    class Backend;

private:
    QTemporaryDir dir_;
    std::unique_ptr<Backend> backend_;
};
