// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QString>
#include <QStringList>

// The statements a write sends for one row of an updating table, by row identity, with
// '?' marks for the values. Names come from the datasets' definitions; anything but a plain
// identifier is refused (DatabaseError) rather than spliced into a statement.
namespace RowStatements {

// SELECT * FROM table WHERE ROWID = ?, then `lockClause` (" FOR UPDATE NOWAIT", or none).
QString selectRow(const QString& table, const QString& lockClause);
// INSERT INTO table (columns) VALUES (?, ...)
QString insert(const QString& table, const QStringList& columns);
// Many rows in one statement, `rows` sets of marks: INSERT INTO table (columns) VALUES
// (?, ...), (?, ...) where the database takes a list of rows (PostgreSQL), INSERT ALL INTO
// table (columns) VALUES (?, ...) ... SELECT 1 FROM DUAL where it does not (Oracle).
enum class ManyRows { ValuesList, InsertAll };
QString insertMany(const QString& table, const QStringList& columns, int rows, ManyRows form);
// Many rows in one mark a column, each an array of `elementTypes` (PostgreSQL), assigned
// to the columns as a VALUES list's values would be: INSERT INTO table (columns) SELECT *
// FROM unnest(CAST(? AS type[]), ...)
QString insertFromArrays(const QString& table, const QStringList& columns,
                         const QStringList& elementTypes);
// UPDATE table SET column = ?, ... WHERE ROWID = ?
QString update(const QString& table, const QStringList& columns);
// DELETE FROM table WHERE ROWID = ?
QString remove(const QString& table);

} // namespace RowStatements
