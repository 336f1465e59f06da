// cli/: the quendal-eqv command line: its commands, output formats and exit statuses.
#pragma once

#include "csv_files.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

// What a command prints: a table of rows under titles, as aligned text, CSV or JSON.
struct CommandTable {
    QStringList columns;
    QList<QStringList> rows;
    // Columns whose values are numbers: right-aligned as text, numbers in JSON (null when empty).
    QList<int> numeric;
};

enum class OutputFormat { Text, Csv, Json };

// Writes the table. Text: the titles, then every row, columns padded to line up; CSV:
// RFC 4180 with a header row, in `csv`'s style; JSON: an array of objects keyed by the titles.
// Text shows control characters by their codes, never raw; so do CSV and JSON when
// `toTerminal`.
void writeTable(QTextStream& out, const CommandTable& table, OutputFormat format, bool toTerminal,
                const MappingCsv::ExportOptions& csv = {});

// Writes the table as an .xlsx workbook of one sheet: the titles bold and frozen, each value a
// text cell (codes keep their leading zeros) but in `numberColumns`, where it is a number.
// Throws Error when it cannot be written.
void writeWorkbook(QIODevice& out, const QString& sheet, const CommandTable& table,
                   const QList<int>& numberColumns);
