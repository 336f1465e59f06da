#pragma once

#include "database_connection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

// What the drivers built on Qt's SQL module share: a named QSqlDatabase, statements run
// with positional binds, result sets, and the row statements of the writes. Each driver
// says how its database reports types, errors and row locks.
class QtSqlConnection : public DatabaseConnection {
public:
    ~QtSqlConnection() override;

    void read(const QString& text, const QList<QVariant>& binds, ResultSink& sink) override;
    ResultSet readRow(const QString& table, const QVariant& rowId, bool lock) override;
    int updateRow(const QString& table, const QVariant& rowId, const QStringList& columns,
                  const QList<QVariant>& values) override;
    int deleteRow(const QString& table, const QVariant& rowId) override;

protected:
    // Adds a connection of the Qt driver `driverName` ("QSQLITE", "QPSQL") under a name of
    // its own; the subclass opens it.
    explicit QtSqlConnection(const QString& driverName);

    QSqlDatabase& database() { return database_; }
    // Prepares, binds and runs a statement; a failure goes to fail().
    virtual QSqlQuery run(const QString& text, const QList<QVariant>& binds);
    // Runs a statement that returns no rows; returns the rows it changed.
    int execute(const QString& text, const QList<QVariant>& binds);
    // Runs a statement without binds and ignores its outcome: for cleaning up.
    void executeQuietly(const QString& text) noexcept;

    // Throws the data layer's error for a failure the database reported.
    [[noreturn]] virtual void fail(const QSqlError& error) const = 0;
    // The columns of a statement that has run, and what the database says each holds.
    virtual QList<ResultColumn> resultColumns(const QSqlQuery& statement) const = 0;
    // A value as the data layer expects it: integers as qlonglong, real numbers as double.
    virtual QVariant fetched(const QVariant& value, ColumnType type) const;
    // The clause that locks the rows a SELECT reads, without waiting.
    virtual QString lockClause() const = 0;

private:
    QString connectionName_;
    QSqlDatabase database_;
};
