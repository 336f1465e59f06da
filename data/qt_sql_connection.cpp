/*
 * Runs SQL through a QSqlDatabase registered under a name unique within the process, with
 * positional binds. Reads drain a forward-only QSqlQuery into a ResultSet; the subclass says which
 * columns it has and how each value is converted, through resultColumns and fetched. Every
 * database failure goes to the subclass's fail, which throws. The row reads, updates and deletes
 * build their text with RowStatements and pass the row identity as a bound value.
 */
#include "qt_sql_connection.h"

#include "errors.h"
#include "row_statements.h"

#include <QAtomicInteger>

namespace {

// The counter is shared by all threads and only grows, so connections built at once never share a
// name, even after one is removed: successive values 0, 1, 2 give quendal-connection-0, -1 and -2.
QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quendal-connection-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

QtSqlConnection::QtSqlConnection(const QString& driverName)
    : connectionName_(nextConnectionName())
    , database_(QSqlDatabase::addDatabase(driverName, connectionName_)) {}

// The handle is emptied before removeDatabase because Qt warns and keeps the connection while a
// QSqlDatabase still refers to it.
QtSqlConnection::~QtSqlConnection() {
    database_.close();
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

// Each value passes through fetched with its own column's type before it is stored.
ResultSet QtSqlConnection::query(const QString& text, const QList<QVariant>& binds) {
    QSqlQuery statement = run(text, binds);
    ResultSet result;
    result.columns = resultColumns(statement);
    const int columnCount = static_cast<int>(result.columns.size());
    while (statement.next()) {
        QList<QVariant> row;
        row.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i)
            row.append(fetched(statement.value(i), result.columns.at(i).type));
        result.rows.push_back(std::move(row));
    }
    // An error that ends the fetch early only shows after the loop, so it throws instead of
    // returning a short result.
    if (statement.lastError().isValid())
        fail(statement.lastError());
    return result;
}

QVariant QtSqlConnection::fetched(const QVariant& value, ColumnType) const {
    return value;
}

QSqlQuery QtSqlConnection::run(const QString& text, const QList<QVariant>& binds) {
    QSqlQuery statement(database_);
    // Results are read once, front to back, so the driver need not keep rows it has passed.
    statement.setForwardOnly(true);
    // A statement without binds goes as it is: some (transaction control on PostgreSQL)
    // cannot be prepared.
    if (binds.isEmpty()) {
        if (!statement.exec(text))
            fail(statement.lastError());
        return statement;
    }
    if (!statement.prepare(text))
        fail(statement.lastError());
    for (const QVariant& value : binds)
        statement.addBindValue(value);
    if (!statement.exec())
        fail(statement.lastError());
    return statement;
}

// QSqlQuery gives -1 when the driver cannot tell how many rows changed.
int QtSqlConnection::execute(const QString& text, const QList<QVariant>& binds) {
    return run(text, binds).numRowsAffected();
}

// The outcome is never checked, so nothing can throw, as noexcept requires.
void QtSqlConnection::executeQuietly(const QString& text) noexcept {
    QSqlQuery(database_).exec(text);
}

ResultSet QtSqlConnection::readRow(const QString& table, const QVariant& rowId, bool lock) {
    return query(RowStatements::selectRow(table, lock ? lockClause() : QString()), {rowId});
}

// The row identity is appended after the column values, so it binds as the last positional value.
int QtSqlConnection::updateRow(const QString& table, const QVariant& rowId,
                               const QStringList& columns, const QList<QVariant>& values) {
    return execute(RowStatements::update(table, columns), QList<QVariant>(values) << rowId);
}

int QtSqlConnection::deleteRow(const QString& table, const QVariant& rowId) {
    return execute(RowStatements::remove(table), {rowId});
}
