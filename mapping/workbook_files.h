// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include "errors.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// Spreadsheet workbooks in and out: .xlsx and .ods read through liborcus, .xlsx written through
// libxlsxwriter. A sheet is read as the CSV reader reads a file: records of texts, each with
// its row as the spreadsheet numbers it.
namespace Workbook {

enum class FileFormat { Csv, Xlsx, Ods };

// The format a file's name says by its extension (in any case): .xlsx, .ods, or else CSV.
FileFormat formatOfName(const QString& path);
// The format named by a command's option: "csv", "xlsx" or "ods"; nothing for another word.
std::optional<FileFormat> formatNamed(const QString& word);

// A cell as a spreadsheet names it: "Equivalencias!B7"; a whole row, without a column (-1),
// "Equivalencias!7:7". A sheet name with other than letters, digits and '_' is quoted.
QString cellName(const QString& sheet, qint64 row, int column);

struct SheetRow {
    qint64 number = 0;        // as the spreadsheet shows it, the first being 1
    QList<QByteArray> fields; // UTF-8, from column A to the row's last cell with a value
};

struct Sheet {
    QString name;
    std::vector<SheetRow> rows; // the rows with a value, in order; empty rows are not there
};

// Reads one sheet of a workbook: the first, or the one called `sheetName`. A text cell is its
// text as typed ("007" stays "007"); a number cell holding a whole number its digits without
// ".0", another number its shortest exact form; a formula its value as last computed (cached
// in the file); a true/false cell "1"/"0"; a date "2026-12-14" (with the time when it has
// one). Hidden rows are read like any other: they hold what the user kept there. A merged
// range's value is in its first cell, the rest of the range empty, as the spreadsheet keeps
// it. Throws Error (in Spanish) for a file that is not a readable workbook of that format (a
// damaged zip or XML, a workbook protected with a password, an old .xls), for a sheet name
// not in it, and for text beyond what a workbook can hold (a cell of more than 32,767
// characters, or 256 MB of text in all).
Sheet readSheet(QIODevice& in, FileFormat format, const QString& sheetName = {});

// The names of a workbook's sheets, in order. Throws Error as readSheet does.
QStringList sheetNames(QIODevice& in, FileFormat format);

// A table written as an .xlsx workbook of one sheet: a bold title row frozen at the top,
// columns as wide as their longest value (within reason), each value a text cell (codes keep
// their leading zeros) or, for an integer, a number cell.
class XlsxTable {
public:
    XlsxTable(const QString& sheetName, const QStringList& titles);
    ~XlsxTable();
    XlsxTable(const XlsxTable&) = delete;
    XlsxTable& operator=(const XlsxTable&) = delete;

    // Adds a row below the last: QString values as text, integers as numbers, nulls empty.
    void addRow(const QList<QVariant>& values);
    // Writes the workbook to `out`; throws Error (in Spanish) when it cannot be made or
    // written (the device's failure as writeFailure tells it).
    void write(QIODevice& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Workbook
