/*
 * Renders a CommandTable as CSV, as JSON or as column-aligned text on a text stream, and as a
 * one-sheet xlsx workbook on a device. writeTable first works on a copy of the table and, for text
 * output or a terminal, passes every row cell through visibleText; the column titles are left as
 * given. It then branches on the format. The `numeric` column list decides which JSON values
 * become integers or null, and which text columns are right-aligned. writeWorkbook hands each row
 * to Workbook::XlsxTable, turning empty cells into empty variants and cells in `numberColumns`
 * into integers.
 */
#include "command_output.h"

#include "field.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Quotes a cell only when it holds the separator, a double quote, CR or LF, and doubles any inner
// quote: with ';', a;"b becomes "a;""b"", while abc is returned unchanged.
QString csvCell(const QString& text, QChar separator) {
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

} // namespace

void writeTable(QTextStream& out, const CommandTable& source, OutputFormat format, bool toTerminal,
                const MappingCsv::ExportOptions& csv) {
    // A copy, so the caller's table keeps its raw text while control characters are made visible
    // for display.
    CommandTable visible = source;
    // Text output always gets visible text; CSV and JSON get it only when they go to a terminal,
    // so files and pipes keep the exact values.
    if (format == OutputFormat::Text || toTerminal) {
        for (QStringList& row : visible.rows) {
            for (QString& cell : row)
                cell = visibleText(cell);
        }
    }
    const CommandTable& table = visible;
    switch (format) {
    case OutputFormat::Csv: {
        const QChar separator = QLatin1Char(csv.separator);
        // The mark is written as the character U+FEFF, and the stream's encoding turns it into
        // bytes; it comes before the header row.
        if (csv.byteOrderMark)
            out << QChar(0xFEFF);
        QStringList cells;
        for (const QString& column : table.columns)
            cells << csvCell(column, separator);
        // Each record, header included, ends in CRLF as RFC 4180 asks.
        out << cells.join(separator) << "\r\n";
        for (const QStringList& row : table.rows) {
            cells.clear();
            for (const QString& value : row)
                cells << csvCell(value, separator);
            out << cells.join(separator) << "\r\n";
        }
        return;
    }
    case OutputFormat::Json: {
        QJsonArray array;
        for (const QStringList& row : table.rows) {
            QJsonObject object;
            // Iterates the titles, not the row: a short row yields empty strings through value(i),
            // and cells past the last title are dropped. A numeric cell that is empty becomes JSON
            // null; otherwise it goes through toLongLong, which gives 0 for text that is not an
            // integer.
            for (int i = 0; i < table.columns.size(); ++i) {
                const QString value = row.value(i);
                if (table.numeric.contains(i))
                    object.insert(table.columns.at(i), value.isEmpty()
                                                           ? QJsonValue(QJsonValue::Null)
                                                           : QJsonValue(value.toLongLong()));
                else
                    object.insert(table.columns.at(i), value);
            }
            array.append(object);
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return;
    }
    case OutputFormat::Text: {
        // Each column starts as wide as its title and grows to its longest cell; cells beyond the
        // titles do not count.
        QList<qsizetype> widths;
        for (const QString& column : table.columns)
            widths << column.size();
        for (const QStringList& row : table.rows) {
            for (int i = 0; i < row.size() && i < widths.size(); ++i)
                widths[i] = std::max(widths[i], row.at(i).size());
        }
        // Numeric columns are right-justified and the others left-justified, except the last one,
        // which is left unpadded so that lines carry no trailing blanks. Columns are joined by two
        // spaces, so a numeric column of width 5 holding "42" prints as three spaces then 42.
        const auto line = [&](const QStringList& cells) {
            QStringList padded;
            for (int i = 0; i < cells.size(); ++i) {
                const bool last = i == cells.size() - 1;
                padded << (table.numeric.contains(i) ? cells.at(i).rightJustified(widths.at(i))
                           : last                    ? cells.at(i)
                                                     : cells.at(i).leftJustified(widths.at(i)));
            }
            out << padded.join(QLatin1String("  ")) << '\n';
        };
        line(table.columns);
        for (const QStringList& row : table.rows)
            line(row);
        return;
    }
    }
}

void writeWorkbook(QIODevice& out, const QString& sheet, const CommandTable& table,
                   const QList<int>& numberColumns) {
    // The titles go to the workbook's constructor; each row is added in order and written once at
    // the end.
    Workbook::XlsxTable workbook(sheet, table.columns);
    for (const QStringList& row : table.rows) {
        QList<QVariant> cells;
        for (int c = 0; c < row.size(); ++c) {
            const QString& value = row.at(c);
            // An empty value becomes a null variant, so the cell stays blank instead of holding 0
            // or an empty text.
            cells << (value.isEmpty()             ? QVariant()
                      : numberColumns.contains(c) ? QVariant(value.toLongLong())
                                                  : QVariant(value));
        }
        workbook.addRow(cells);
    }
    workbook.write(out);
}
