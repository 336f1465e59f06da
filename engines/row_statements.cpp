#include "row_statements.h"

#include "errors.h"
#include "sql_text.h"

namespace RowStatements {
namespace {

const QString& checkedName(const QString& name) {
    if (name.isEmpty() || !isPlainIdentifier(name))
        throw DatabaseError(QStringLiteral("Invalid table or column name '%1'").arg(name));
    return name;
}

} // namespace

QString selectRow(const QString& table, const QString& lockClause) {
    return QStringLiteral("SELECT * FROM %1 WHERE ROWID = ?%2").arg(checkedName(table), lockClause);
}

QString insert(const QString& table, const QStringList& columns) {
    for (const QString& column : columns)
        checkedName(column);
    const QStringList marks(columns.size(), QStringLiteral("?"));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(checkedName(table), columns.join(QLatin1String(", ")),
             marks.join(QLatin1String(", ")));
}

QString update(const QString& table, const QStringList& columns) {
    QStringList assignments;
    for (const QString& column : columns)
        assignments << checkedName(column) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE ROWID = ?")
        .arg(checkedName(table), assignments.join(QLatin1String(", ")));
}

QString remove(const QString& table) {
    return QStringLiteral("DELETE FROM %1 WHERE ROWID = ?").arg(checkedName(table));
}

} // namespace RowStatements
