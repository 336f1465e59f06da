// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include "workbook_files.h"

#include <QByteArray>

namespace Workbook {

// ".xlsx" or ".ods", as messages name a format.
QString extensionOf(FileFormat format);
// The refusal of a file that is not a readable workbook of its format, and why.
Error damagedWorkbook(FileFormat format, const QString& why);

// The bytes of a workbook's package (a zip) as liborcus reads them. Checked first: a package
// whose parts would take more than 1 GB unpacked is refused before anything is unpacked. An
// .xlsx that keeps texts in their cells (inline strings) or names its parts from the package's
// root ("/xl/worksheets/sheet1.xml"), as some programs write them (openpyxl, for one), is
// rewritten to what every spreadsheet program writes (shared strings, relative names), which
// is all liborcus reads; anything else is handed back as it is. Throws Error (in Spanish) for
// a package that is not a zip or is damaged.
QByteArray readablePackage(const QByteArray& bytes, FileFormat format);

} // namespace Workbook
