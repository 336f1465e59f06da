// bench/: what the benchmarks share: the schemas they measure on, a server's settings, medians.
#pragma once

#include "database_connection.h"
#include "median.h"
#include "schema_files.h"
#include "schema_target.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace Bench {

// The settings of a server that scripts/pg-test-server started (its server.env), by name.
// Ends the program when the file cannot be read.
QHash<QString, QString> readServerFile(const QString& path);

// Takes "--server FILE" off the front of a benchmark's arguments: the server's settings, or
// none when the arguments do not begin so.
QHash<QString, QString> takeServerOption(QStringList& arguments);

// Peak resident memory of the process so far, in kilobytes.
long peakKilobytes();

// One database of the tool's schemas, with or without the history, and the owner's hand on it.
class Schemas {
public:
    virtual ~Schemas() = default;
    // The connect identifier, natively or through ODBC (the server's route only).
    virtual QString identifier(bool throughOdbc) const = 0;
    std::unique_ptr<DatabaseConnection> connect(bool throughOdbc) const;
    virtual SchemaTarget& owner() = 0;
    virtual bool isPostgresql() const = 0;
    // The engine's own shell on the integration schema, as the integration account, with
    // the ERP's schema at hand: its program and arguments, and its environment.
    virtual QStringList shellCommand() const = 0;
    virtual QProcessEnvironment shellEnvironment() const {
        return QProcessEnvironment::systemEnvironment();
    }
};

class SqliteSchemas : public Schemas {
public:
    explicit SqliteSchemas(SchemaFiles::History history);
    QString identifier(bool) const override;
    SchemaTarget& owner() override { return *target_; }
    bool isPostgresql() const override { return false; }
    // sqlite3 on the integration file; the ERP's file is attached by the script as ERPDB.
    QStringList shellCommand() const override;
    QString erpFile() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<SqliteFolderTarget> target_;
};

// A database of its own on the server, made from the server's template and dropped after.
class PostgresqlSchemas : public Schemas {
public:
    PostgresqlSchemas(const QHash<QString, QString>& server, SchemaFiles::History history,
                      const QString& purpose);
    ~PostgresqlSchemas() override;
    QString identifier(bool throughOdbc) const override;
    SchemaTarget& owner() override { return *target_; }
    bool isPostgresql() const override { return true; }
    // psql, quiet and unaligned, as the integration account.
    QStringList shellCommand() const override;
    QProcessEnvironment shellEnvironment() const override;
    // libpq's connection string for the integration account.
    QString libpqConnectionString() const;
    // Runs statements as the owner outside a transaction: VACUUM and the like.
    void execute(const QString& sql) { target_->execute(sql); }

private:
    std::unique_ptr<PostgresqlTarget> admin(const QString& database) const;

    QHash<QString, QString> server_;
    QString database_;
    std::unique_ptr<PostgresqlTarget> target_;
};

} // namespace Bench
