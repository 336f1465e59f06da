#include "qt_sql_connection.h"

#include "errors.h"
#include "statement_text.h"

#include <QAtomicInteger>

namespace {

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quendal-connection-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

const QString& checkedName(const QString& name) {
    if (name.isEmpty() || !isPlainIdentifier(name))
        throw DatabaseError(QStringLiteral("Invalid table or column name '%1'").arg(name));
    return name;
}

QtSqlConnection::QtSqlConnection(const QString& driverName)
    : connectionName_(nextConnectionName())
    , database_(QSqlDatabase::addDatabase(driverName, connectionName_)) {}

QtSqlConnection::~QtSqlConnection() {
    database_.close();
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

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
    if (statement.lastError().isValid())
        fail(statement.lastError());
    return result;
}

QVariant QtSqlConnection::fetched(const QVariant& value, ColumnType) const {
    return value;
}

QSqlQuery QtSqlConnection::run(const QString& text, const QList<QVariant>& binds) {
    QSqlQuery statement(database_);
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

int QtSqlConnection::execute(const QString& text, const QList<QVariant>& binds) {
    return run(text, binds).numRowsAffected();
}

void QtSqlConnection::executeQuietly(const QString& text) noexcept {
    QSqlQuery(database_).exec(text);
}

QString QtSqlConnection::insertStatement(const QString& table, const QStringList& columns) {
    for (const QString& column : columns)
        checkedName(column);
    const QStringList marks(columns.size(), QStringLiteral("?"));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(checkedName(table), columns.join(QLatin1String(", ")),
             marks.join(QLatin1String(", ")));
}

ResultSet QtSqlConnection::readRow(const QString& table, const QVariant& rowId, bool lock) {
    return query(QStringLiteral("SELECT * FROM %1 WHERE ROWID = ?%2")
                     .arg(checkedName(table), lock ? lockClause() : QString()),
                 {rowId});
}

int QtSqlConnection::updateRow(const QString& table, const QVariant& rowId,
                               const QStringList& columns, const QList<QVariant>& values) {
    QStringList assignments;
    for (const QString& column : columns)
        assignments << checkedName(column) + QStringLiteral(" = ?");
    return execute(QStringLiteral("UPDATE %1 SET %2 WHERE ROWID = ?")
                       .arg(checkedName(table), assignments.join(QLatin1String(", "))),
                   QList<QVariant>(values) << rowId);
}

int QtSqlConnection::deleteRow(const QString& table, const QVariant& rowId) {
    return execute(QStringLiteral("DELETE FROM %1 WHERE ROWID = ?").arg(checkedName(table)),
                   {rowId});
}
