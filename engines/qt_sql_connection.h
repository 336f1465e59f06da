// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include "database_connection.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

// What the server drivers built on Qt's SQL module share: a named QSqlDatabase, statements
// run with positional binds, rows read into a sink, the row statements of the writes, and
// how a column's Qt type tells what it holds. Each driver says how its database reports
// errors and locks rows.
class QtSqlConnection : public DatabaseConnection {
public:
    ~QtSqlConnection() override;

    void read(const QString& text, const QList<QVariant>& binds, ResultSink& sink) override;
    ResultSet readRow(const QString& table, const QVariant& rowId, bool lock) override;
    int updateRow(const QString& table, const QVariant& rowId, const QStringList& columns,
                  const QList<QVariant>& values) override;
    int deleteRow(const QString& table, const QVariant& rowId) override;

protected:
    // Adds a connection of the Qt driver `driverName` ("QPSQL", "QODBC") under a name of its
    // own; the subclass opens it.
    explicit QtSqlConnection(const QString& driverName);

    QSqlDatabase& database() { return database_; }
    const QSqlDatabase& database() const { return database_; }
    // Prepares, binds and runs a statement; a failure goes to fail().
    virtual QSqlQuery run(const QString& text, const QList<QVariant>& binds);
    // Hands the rows of a statement that has run to the sink, through Qt's values.
    void read(QSqlQuery& statement, ResultSink& sink);
    // Runs a statement that returns no rows; returns the rows it changed.
    int execute(const QString& text, const QList<QVariant>& binds);
    // Runs a statement without binds and ignores its outcome: for cleaning up.
    void executeQuietly(const QString& text) noexcept;

    // Throws the data layer's error for the failure of a statement (or of the connection,
    // in its lastError()).
    [[noreturn]] virtual void fail(const QSqlQuery& statement) const = 0;
    // The columns of a statement that has run, and what each holds: a whole-number type,
    // or a decimal one of scale 0 (as NUMBER(9) and numeric(9) are), is an integer.
    virtual QList<ResultColumn> resultColumns(const QSqlQuery& statement) const;
    // A value as the data layer expects it: integers as qlonglong (a decimal of an integer
    // column too), real numbers as double.
    static QVariant fetched(const QVariant& value, ColumnType type);
    // The clause that locks the rows a SELECT reads, without waiting.
    virtual QString lockClause() const = 0;

    // Milliseconds since a statement last ran on the connection.
    qint64 idleTime() const { return lastUsed_.elapsed(); }
    // A statement runs now by another way than run().
    void markUsed() { lastUsed_.start(); }

private:
    QString connectionName_;
    QSqlDatabase database_;
    QElapsedTimer lastUsed_;
};
