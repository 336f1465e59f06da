/*
 * Builds the text of one table's row statements, with a '?' mark in place of every value. Each
 * table, column and type name passes through checkedName first, so a name that is not a plain
 * identifier throws DatabaseError instead of reaching the text. insertMany derives both of its
 * forms from insert's single-row text, so they share its column list and mark order.
 */
#include "row_statements.h"

#include "errors.h"
#include "sql_text.h"

namespace RowStatements {
namespace {

// The empty check is needed because isPlainIdentifier accepts an empty text.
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

QString insertMany(const QString& table, const QStringList& columns, int rows, ManyRows form) {
    const QString one = insert(table, columns);
    // For table T, columns a, b and rows 2, one is "INSERT INTO T (a, b) VALUES (?, ?)". The 8 is
    // the length of " VALUES ", so marks is "(?, ?)" and the ValuesList form ends "VALUES (?, ?),
    // (?, ?)".
    const qsizetype values = one.indexOf(QLatin1String(" VALUES "));
    const QString marks = one.mid(values + 8);
    if (form == ManyRows::ValuesList)
        return one.left(values + 8) + QStringList(rows, marks).join(QLatin1String(", "));
    // The 7 skips "INSERT ".
    const QString into = one.mid(7, values + 8 - 7); // "INTO table (columns) VALUES "
    return QStringLiteral("INSERT ALL ") + QStringList(rows, into + marks).join(QLatin1Char(' ')) +
           QStringLiteral(" SELECT 1 FROM DUAL");
}

QString insertFromArrays(const QString& table, const QStringList& columns,
                         const QStringList& elementTypes) {
    for (const QString& column : columns)
        checkedName(column);
    QStringList arrays;
    // Type names go through checkedName too, so one with a space or parentheses is refused.
    for (const QString& type : elementTypes)
        arrays << QStringLiteral("CAST(? AS %1[])").arg(checkedName(type));
    return QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest(%3)")
        .arg(checkedName(table), columns.join(QLatin1String(", ")),
             arrays.join(QLatin1String(", ")));
}

QString update(const QString& table, const QStringList& columns) {
    QStringList assignments;
    for (const QString& column : columns)
        assignments << checkedName(column) + QStringLiteral(" = ?");
    // The ROWID mark follows every column's mark, so the row id is bound last.
    return QStringLiteral("UPDATE %1 SET %2 WHERE ROWID = ?")
        .arg(checkedName(table), assignments.join(QLatin1String(", ")));
}

QString remove(const QString& table) {
    return QStringLiteral("DELETE FROM %1 WHERE ROWID = ?").arg(checkedName(table));
}

} // namespace RowStatements
