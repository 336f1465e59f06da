// db/: the schema scripts per engine, the demo data and the tool that writes them.
#pragma once

#include <QString>
#include <QStringList>

// The tool's two schemas on some engine, written by their owner: for demo data, bulk data
// and test fixtures.
class SchemaTarget {
public:
    virtual ~SchemaTarget() = default;

    // Runs one or more statements in the integration schema, or in the ERP schema. Throws
    // Error with the database's message.
    virtual void integration(const QString& sql) = 0;
    virtual void erp(const QString& sql) = 0;
    // Reads one number from the integration schema. Throws Error.
    qlonglong integrationNumber(const QString& sql);
    // Reads the first column of every row of a query in the integration schema, as text
    // (empty for null). Throws Error.
    virtual QStringList integrationColumn(const QString& sql) = 0;
    // True on a PostgreSQL server, whose SQL differs in a few places.
    virtual bool isPostgresql() const = 0;
};

// A folder of SQLite schema files, as SchemaFiles::createSchemas makes them.
class SqliteFolderTarget : public SchemaTarget {
public:
    explicit SqliteFolderTarget(QString folder);

    void integration(const QString& sql) override;
    void erp(const QString& sql) override;
    QStringList integrationColumn(const QString& sql) override;
    bool isPostgresql() const override { return false; }

private:
    QString folder_;
};

// A database on a PostgreSQL server whose schemas db/postgresql/ made, reached as a role
// that may write every table (their owner, say). The integration schema is named after the
// integration account, quoted; the ERP schema's name is folded as the tool's statements
// fold it.
class PostgresqlTarget : public SchemaTarget {
public:
    // Connects to the database of a "postgresql://host[:port]/database" identifier. An
    // empty password leaves it to libpq (PGPASSWORD, ~/.pgpass). Throws Error.
    PostgresqlTarget(const QString& identifier, const QString& user, const QString& password,
                     QString integrationSchema, QString erpSchema);
    ~PostgresqlTarget() override;
    PostgresqlTarget(const PostgresqlTarget&) = delete;
    PostgresqlTarget& operator=(const PostgresqlTarget&) = delete;

    void integration(const QString& sql) override;
    void erp(const QString& sql) override;
    QStringList integrationColumn(const QString& sql) override;
    bool isPostgresql() const override { return true; }
    // Runs statements with the server's own search path: CREATE DATABASE and the like.
    void execute(const QString& sql);

private:
    QString connectionName_;
    QString integrationSchema_;
    QString erpSchema_;
};
