/*
 * Reads spreadsheet workbooks through liborcus and writes one-sheet .xlsx tables through
 * libxlsxwriter. For reading, parse hands the whole file to an orcus filter driving a Factory,
 * which gives every sheet a SheetReader but hands the shared SheetCells only to the wanted one;
 * cells are gathered as given, under size limits that stop the parse by throwing Refused, and
 * readSheet then sorts and collapses them into rows. For writing, XlsxTable writes the titles when
 * built and one row per addRow, and write() closes the workbook into a temporary file and copies
 * it to the output; a table never written is closed by its destructor.
 */
#include "workbook_files.h"

#include "output_file.h"
#include "spanish_text.h"
#include "workbook_package.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <xlsxwriter.h>

#include <orcus/exception.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace Workbook {

namespace {

namespace iface = orcus::spreadsheet::iface;
using orcus::spreadsheet::col_t;
using orcus::spreadsheet::row_t;

// What a workbook holds at most: Excel's own limit for a cell, and a bound on all the text a
// sheet brings in, so that a file made to exhaust memory is refused while it is read.
constexpr qsizetype maxCellCharacters = 32767;
// 256 MiB, that is 268,435,456 bytes of UTF-8, summed over every shared string and every cell of
// the sheet read; a shared string counts once when added and again for each cell that uses it.
constexpr qsizetype maxTextBytes = qsizetype(256) << 20;

// Thrown from inside the parser to stop it; turned into the message at its end.
struct Refused {
    // A plain struct, not a std::exception, so parse catches it in its own handler and reports a
    // refusal rather than a damaged file.
    QString message;
};

// Columns count from 0 and letters from A, in bijective base 26: 0 gives A, 25 Z, 26 AA, and 27 AB
// (c = 28 yields B, then c = 1 yields A).
QString columnLetters(int column) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

// Whole numbers under 9 × 10^15 in magnitude, all exact in a double and within qint64, print
// without a decimal part (3.0 as "3"); others print in the shortest form that reads back as the
// same double (2.5 as "2.5").
QByteArray numberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return QByteArray::number(qint64(value));
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

struct Cell {
    row_t row;
    col_t column;
    QByteArray text; // empty: a cell emptied again
};

// The cells of the one sheet being read, in the order the file gives them (a cell given twice
// keeps its last value), and the strings every sheet shares.
class SheetCells {
public:
    // cells holds only the sheet being read; strings is filled by SharedStrings from the whole
    // file, indexed by the id set_string receives.
    std::vector<Cell> cells;
    std::vector<QByteArray> strings;

    // The text is counted before it is stored, so the bound holds as the parse goes.
    void set(row_t row, col_t col, QByteArray text) {
        countText(text.size());
        cells.push_back({row, col, std::move(text)});
    }
    // The last value given to a cell, or nothing.
    QByteArray valueAt(row_t row, col_t col) const {
        for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
            if (cell->row == row && cell->column == col)
                return cell->text;
        }
        return QByteArray();
    }
    // An id beyond the strings gathered gives an empty text, so the cell counts as empty.
    QByteArray string(orcus::spreadsheet::string_id_t index) const {
        return index < strings.size() ? strings[index] : QByteArray();
    }
    void countText(qsizetype bytes) {
        textBytes_ += bytes;
        if (textBytes_ > maxTextBytes)
            throw Refused{QStringLiteral("el libro trae más de 256 MB de texto")};
    }
    // Bytes are tested first as a cheap bound: each UTF-16 unit needs at least one UTF-8 byte, so
    // a text of at most 32,767 bytes cannot pass the limit, and only longer ones are decoded and
    // counted in UTF-16 units.
    static void checkCell(std::string_view text) {
        if (qsizetype(text.size()) > maxCellCharacters &&
            QString::fromUtf8(text.data(), qsizetype(text.size())).size() > maxCellCharacters)
            throw Refused{QStringLiteral("una celda tiene más de 32.767 caracteres")};
    }

private:
    qsizetype textBytes_ = 0;
};

class SharedStrings : public iface::import_shared_strings {
public:
    explicit SharedStrings(SheetCells& cells)
        : cells_(cells) {}
    // Returns the string's position in strings, the id cells later name it by. Every call appends,
    // so add gives a repeated text a new id.
    size_t append(std::string_view s) override {
        SheetCells::checkCell(s);
        cells_.countText(qsizetype(s.size()));
        cells_.strings.emplace_back(s.data(), qsizetype(s.size()));
        return cells_.strings.size() - 1;
    }
    size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(orcus::spreadsheet::color_elem_t, orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t,
                                orcus::spreadsheet::color_elem_t) override {}
    // A text of several styled pieces is their text joined.
    void append_segment(std::string_view s) override {
        segments_.append(s.data(), qsizetype(s.size()));
    }
    // The segments gathered since the last commit become one string, under the same limits as any
    // other, and the buffer is emptied for the next.
    size_t commit_segments() override {
        const size_t index =
            append(std::string_view(segments_.constData(), size_t(segments_.size())));
        segments_.clear();
        return index;
    }

private:
    SheetCells& cells_;
    QByteArray segments_;
};

// A formula cell: its value as last computed, which the file keeps.
class Formula : public iface::import_formula {
public:
    explicit Formula(SheetCells* cells)
        : cells_(cells) {}
    // Clearing the result here means a formula cell that brings no result stores an empty text.
    void set_position(row_t row, col_t col) override {
        row_ = row;
        col_ = col;
        result_.clear();
    }
    void set_formula(orcus::spreadsheet::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(size_t) override {}
    void set_result_string(std::string_view value) override {
        SheetCells::checkCell(value);
        result_ = QByteArray(value.data(), qsizetype(value.size()));
    }
    void set_result_value(double value) override { result_ = numberText(value); }
    void set_result_bool(bool value) override { result_ = value ? "1" : "0"; }
    void set_result_empty() override { result_.clear(); }
    // Stores the result at the position last set; for a sheet not read it is dropped.
    void commit() override {
        if (cells_)
            cells_->set(row_, col_, result_);
    }

private:
    SheetCells* cells_; // none for a sheet not read
    row_t row_ = 0;
    col_t col_ = 0;
    QByteArray result_;
};

// A sheet: the one read keeps its cells; the others are passed over.
class SheetReader : public iface::import_sheet {
public:
    explicit SheetReader(SheetCells* cells)
        : cells_(cells)
        , formula_(cells) {}
    iface::import_formula* get_formula() override { return &formula_; }
    // checkCell runs before the null test, so an oversized text is refused in any sheet, not only
    // the one read.
    void set_auto(row_t row, col_t col, std::string_view s) override {
        SheetCells::checkCell(s);
        if (cells_)
            cells_->set(row, col, QByteArray(s.data(), qsizetype(s.size())));
    }
    void set_string(row_t row, col_t col, orcus::spreadsheet::string_id_t index) override {
        if (cells_)
            cells_->set(row, col, cells_->string(index));
    }
    void set_value(row_t row, col_t col, double value) override {
        if (cells_)
            cells_->set(row, col, numberText(value));
    }
    void set_bool(row_t row, col_t col, bool value) override {
        if (cells_)
            cells_->set(row, col, value ? "1" : "0");
    }
    // The time is added only when some part of it is nonzero, so a plain date reads as YYYY-MM-DD;
    // seconds are cut to whole ones.
    void set_date_time(row_t row, col_t col, int year, int month, int day, int hour, int minute,
                       double second) override {
        if (!cells_)
            return;
        QByteArray text = QStringLiteral("%1-%2-%3")
                              .arg(year, 4, 10, QLatin1Char('0'))
                              .arg(month, 2, 10, QLatin1Char('0'))
                              .arg(day, 2, 10, QLatin1Char('0'))
                              .toUtf8();
        if (hour != 0 || minute != 0 || second != 0)
            text += QStringLiteral(" %1:%2:%3")
                        .arg(hour, 2, 10, QLatin1Char('0'))
                        .arg(minute, 2, 10, QLatin1Char('0'))
                        .arg(int(second), 2, 10, QLatin1Char('0'))
                        .toUtf8();
        cells_->set(row, col, text);
    }
    void set_format(row_t, col_t, size_t) override {}
    void set_format(row_t, col_t, row_t, col_t, size_t) override {}
    // Copies the last value of the cell at (row, col) into the size rows below it, each counted
    // toward the text bound.
    void fill_down_cells(row_t row, col_t col, row_t size) override {
        if (!cells_)
            return;
        const QByteArray value = cells_->valueAt(row, col);
        for (row_t r = row + 1; r <= row + size; ++r)
            cells_->set(r, col, value);
    }
    // The same bounds resolve_address enforces: 1,048,576 rows and 16,384 columns.
    orcus::spreadsheet::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

private:
    SheetCells* cells_;
    Formula formula_;
};

// Cell references in A1 style ("B7", "$B$7", "Hoja!B7", "A1:C9"), as the file names the
// cells of a row, a merged range or the sheet's extent.
class References : public iface::import_reference_resolver {
public:
    // Only the part after the last '!' is read, and the sheet stays 0. Letters give a bijective
    // base-26 column and digits a row, both from 1, each optionally after a '$'. Example: "$B$7"
    // gives column 2 and row 7, returned as column 1 and row 6 counted from 0. A missing part,
    // trailing characters or a place beyond the sheet's size throws.
    orcus::spreadsheet::src_address_t resolve_address(std::string_view address) override {
        if (const size_t bang = address.rfind('!'); bang != std::string_view::npos)
            address.remove_prefix(bang + 1);
        orcus::spreadsheet::src_address_t resolved{0, 0, 0};
        size_t at = 0;
        const auto skipDollar = [&] {
            if (at < address.size() && address[at] == '$')
                ++at;
        };
        skipDollar();
        col_t column = 0;
        for (; at < address.size() && std::isalpha(static_cast<unsigned char>(address[at])); ++at)
            column =
                column * 26 + (std::toupper(static_cast<unsigned char>(address[at])) - 'A' + 1);
        skipDollar();
        row_t row = 0;
        for (; at < address.size() && std::isdigit(static_cast<unsigned char>(address[at])); ++at)
            row = row * 10 + (address[at] - '0');
        if (column == 0 || row == 0 || at != address.size() || row > 1048576 || column > 16384)
            throw orcus::general_error("bad cell reference");
        resolved.row = row - 1;
        resolved.column = column - 1;
        return resolved;
    }
    // A range without ':' is one cell, both ends equal.
    orcus::spreadsheet::src_range_t resolve_range(std::string_view range) override {
        const size_t colon = range.find(':');
        if (colon == std::string_view::npos) {
            const orcus::spreadsheet::src_address_t one = resolve_address(range);
            return {one, one};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

// Takes the sheets as the file brings them, keeping the cells of the one asked for.
class Factory : public iface::import_factory {
public:
    // Keeps the cells of the sheet `wanted` (the first without a name); with `namesOnly`, of
    // none: the sheets' names alone.
    Factory(SheetCells& cells, const QString& wanted, bool namesOnly = false)
        : cells_(cells)
        , wanted_(wanted)
        , namesOnly_(namesOnly)
        , strings_(cells) {}
    iface::import_shared_strings* get_shared_strings() override { return &strings_; }
    iface::import_reference_resolver*
    get_reference_resolver(orcus::spreadsheet::formula_ref_context_t) override {
        return &references_;
    }
    // The first sheet whose name equals wanted, or the first of all when wanted is empty, is read;
    // once chosen is set no later sheet is. Every sheet still gets a reader so the filter can feed
    // it, the others dropping their cells.
    iface::import_sheet* append_sheet(orcus::spreadsheet::sheet_t, std::string_view name) override {
        const QString sheetName = QString::fromUtf8(name.data(), qsizetype(name.size()));
        names << sheetName;
        const bool read =
            !namesOnly_ && chosen.isEmpty() && (wanted_.isEmpty() || sheetName == wanted_);
        if (read)
            chosen = sheetName;
        sheets_.push_back(std::make_unique<SheetReader>(read ? &cells_ : nullptr));
        // With two sheets of one name, lookup by name finds the later.
        byName_[sheetName] = sheets_.back().get();
        return sheets_.back().get();
    }
    iface::import_sheet* get_sheet(std::string_view name) override {
        const auto found = byName_.find(QString::fromUtf8(name.data(), qsizetype(name.size())));
        return found == byName_.end() ? nullptr : found->second;
    }
    iface::import_sheet* get_sheet(orcus::spreadsheet::sheet_t index) override {
        return index >= 0 && size_t(index) < sheets_.size() ? sheets_[size_t(index)].get()
                                                            : nullptr;
    }
    void finalize() override {}

    QStringList names;
    QString chosen;

private:
    SheetCells& cells_;
    QString wanted_;
    bool namesOnly_;
    SharedStrings strings_;
    References references_;
    std::vector<std::unique_ptr<SheetReader>> sheets_;
    std::map<QString, SheetReader*> byName_;
};

} // namespace

// The suffix is compared in lower case, and any other suffix, or none, is taken as CSV;
// formatNamed, by contrast, matches only the lower-case words.
FileFormat formatOfName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return FileFormat::Xlsx;
    if (suffix == QLatin1String("ods"))
        return FileFormat::Ods;
    return FileFormat::Csv;
}

std::optional<FileFormat> formatNamed(const QString& word) {
    if (word == QLatin1String("csv"))
        return FileFormat::Csv;
    if (word == QLatin1String("xlsx"))
        return FileFormat::Xlsx;
    if (word == QLatin1String("ods"))
        return FileFormat::Ods;
    return std::nullopt;
}

// A sheet name of letters, digits and underscores only stands bare; any other, the empty one
// included, is quoted with its quotes doubled. Examples: ("Hoja 1", 7, 1) gives 'Hoja 1'!B7, and a
// negative column gives the whole row, 'Hoja 1'!7:7.
QString cellName(const QString& sheet, qint64 row, int column) {
    bool plain = !sheet.isEmpty();
    for (const QChar c : sheet)
        plain = plain && (c.isLetterOrNumber() || c == u'_');
    const QString quoted = plain ? sheet
                                 : QLatin1Char('\'') +
                                       QString(sheet).replace(u'\'', QStringLiteral("''")) +
                                       QLatin1Char('\'');
    return column < 0 ? QStringLiteral("%1!%2:%2").arg(quoted).arg(row)
                      : QStringLiteral("%1!%2%3").arg(quoted, columnLetters(column)).arg(row);
}

namespace {

// Reads the workbook's package into `factory`, throwing the reader's Spanish refusals.
void parse(QIODevice& in, FileFormat format, Factory& factory) {
    // A random-access device is read from its start, so a device already read once, as by
    // sheetNames, can be read again; a sequential one is read from where it stands.
    if (!in.isSequential())
        in.seek(0);
    const QByteArray bytes = in.readAll();
    // A workbook protected with a password is an OLE compound file, as an old .xls is.
    if (bytes.startsWith(QByteArray("\xD0\xCF\x11\xE0", 4)))
        throw Error(QStringLiteral("El archivo no es un libro %1 legible: está protegido con "
                                   "contraseña o es un .xls antiguo. Guárdelo sin contraseña "
                                   "como %1.")
                        .arg(extensionOf(format)));
    const QByteArray package = readablePackage(bytes, format);
    try {
        std::unique_ptr<orcus::iface::import_filter> filter;
        if (format == FileFormat::Ods)
            filter = std::make_unique<orcus::orcus_ods>(&factory);
        else
            filter = std::make_unique<orcus::orcus_xlsx>(&factory);
        // The filter calls back into factory for every sheet, string and cell while it reads, so a
        // Refused from those callbacks leaves through read_stream.
        filter->read_stream(std::string_view(package.constData(), size_t(package.size())));
    } catch (const Refused& refused) {
        throw Error(QStringLiteral("No se lee el libro: %1.").arg(refused.message));
    } catch (const std::exception& error) {
        // liborcus's own failures (a bad zip, bad XML, a part missing): the file is not one.
        throw damagedWorkbook(format, QString::fromUtf8(error.what()).trimmed());
    }
}

} // namespace

// With namesOnly no reader gets the cells, so only the names are gathered.
QStringList sheetNames(QIODevice& in, FileFormat format) {
    SheetCells cells;
    Factory factory(cells, QString(), true);
    parse(in, format, factory);
    if (factory.names.isEmpty())
        throw Error(QStringLiteral("El libro no tiene hojas."));
    return factory.names;
}

// An empty sheetName takes the first sheet; the error for a missing one lists every sheet name the
// file gave.
Sheet readSheet(QIODevice& in, FileFormat format, const QString& sheetName) {
    SheetCells cells;
    Factory factory(cells, sheetName);
    parse(in, format, factory);
    if (factory.chosen.isEmpty())
        throw Error(sheetName.isEmpty()
                        ? QStringLiteral("El libro no tiene hojas.")
                        : QStringLiteral("El libro no tiene una hoja '%1'; sus hojas: %2.")
                              .arg(sheetName, factory.names.join(QStringLiteral(", "))));
    Sheet sheet;
    sheet.name = factory.chosen;
    // Files give their cells row by row, left to right; any other order is put right, a cell
    // given twice keeping the last of its values.
    const auto before = [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    // Checking first spares the sort for files already in order; stable_sort keeps a cell's
    // repeated values in the order given, so the last stays last.
    if (!std::is_sorted(cells.cells.begin(), cells.cells.end(), before))
        std::stable_sort(cells.cells.begin(), cells.cells.end(), before);
    // Collapses each run of one row into a row numbered from 1. Only the last entry of each cell
    // counts, and an empty last value leaves its field out; fields reach the rightmost cell kept,
    // the gaps before it left default. Example: (0,0,"a"), (0,2,"c"), (0,2,"") keeps only "a". A
    // row with nothing kept is dropped.
    for (auto cell = cells.cells.begin(); cell != cells.cells.end();) {
        const row_t row = cell->row;
        SheetRow read;
        read.number = qint64(row) + 1;
        for (; cell != cells.cells.end() && cell->row == row; ++cell) {
            const bool lastOfItsCell = std::next(cell) == cells.cells.end() ||
                                       std::next(cell)->row != row ||
                                       std::next(cell)->column != cell->column;
            if (!lastOfItsCell || cell->text.isEmpty())
                continue;
            if (read.fields.size() <= cell->column)
                read.fields.resize(qsizetype(cell->column) + 1);
            read.fields[cell->column] = std::move(cell->text);
        }
        if (!read.fields.isEmpty())
            sheet.rows.push_back(std::move(read));
    }
    return sheet;
}

struct XlsxTable::State {
    QTemporaryFile file;
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* titleFormat = nullptr;
    std::vector<qsizetype> widths;
    lxw_row_t row = 0;
    lxw_error failure = LXW_NO_ERROR;

    // Only the first error is kept; later calls go on, and write() reports it once the workbook is
    // closed.
    void note(lxw_error error) {
        if (error != LXW_NO_ERROR && failure == LXW_NO_ERROR)
            failure = error;
    }
    // Widths are kept in characters, one per titled column; a column past the titles is not
    // tracked.
    void widen(size_t column, qsizetype characters) {
        if (column < widths.size())
            widths[column] = std::max(widths[column], characters);
    }
};

XlsxTable::XlsxTable(const QString& sheetName, const QStringList& titles)
    : state_(std::make_unique<State>()) {
    // Opened only to reserve a unique name and closed at once, so libxlsxwriter creates the
    // workbook at that path; QTemporaryFile removes it when State is destroyed.
    if (!state_->file.open())
        throw Error(QStringLiteral("No se pudo crear un archivo temporal."));
    state_->file.close();
    state_->workbook = workbook_new(QFile::encodeName(state_->file.fileName()).constData());
    if (!state_->workbook)
        throw Error(QStringLiteral("No se pudo preparar el libro."));
    state_->sheet = workbook_add_worksheet(state_->workbook, sheetName.toUtf8().constData());
    state_->titleFormat = workbook_add_format(state_->workbook);
    format_set_bold(state_->titleFormat);
    state_->widths.assign(size_t(titles.size()), 0);
    for (qsizetype c = 0; c < titles.size(); ++c) {
        state_->note(worksheet_write_string(state_->sheet, 0, lxw_col_t(c),
                                            titles.at(c).toUtf8().constData(),
                                            state_->titleFormat));
        state_->widen(size_t(c), titles.at(c).size());
    }
    // Freezing above row 1 keeps the titles in view while scrolling.
    worksheet_freeze_panes(state_->sheet, 1, 0);
}

XlsxTable::~XlsxTable() {
    // A table never written leaves no workbook behind: closing writes its temporary file.
    if (state_->workbook)
        workbook_close(state_->workbook);
}

void XlsxTable::addRow(const QList<QVariant>& values) {
    // Row 0 holds the titles, so the first added row is row 1.
    ++state_->row;
    for (qsizetype c = 0; c < values.size(); ++c) {
        const QVariant& value = values.at(c);
        // A null value leaves its cell empty; a string is written as text, anything else as an
        // integer through toLongLong.
        if (value.isNull())
            continue;
        const auto column = lxw_col_t(c);
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            state_->note(worksheet_write_string(state_->sheet, state_->row, column,
                                                text.toUtf8().constData(), nullptr));
            state_->widen(size_t(c), text.size());
        } else {
            const qint64 number = value.toLongLong();
            state_->note(worksheet_write_number(state_->sheet, state_->row, column, double(number),
                                                nullptr));
            state_->widen(size_t(c), QString::number(number).size());
        }
    }
}

void XlsxTable::write(QIODevice& out) {
    // Each column is as wide as its longest text, at most 60, plus 2: a longest text of 10 gives
    // 12, one of 80 gives 62.
    for (size_t c = 0; c < state_->widths.size(); ++c)
        worksheet_set_column(state_->sheet, lxw_col_t(c), lxw_col_t(c),
                             double(std::min<qsizetype>(state_->widths[c], 60) + 2), nullptr);
    // std::exchange clears the pointer, so the destructor does not close the workbook again; the
    // close's own error is kept only if nothing failed before.
    const lxw_error closed = workbook_close(std::exchange(state_->workbook, nullptr));
    state_->note(closed);
    if (state_->failure != LXW_NO_ERROR)
        throw Error(QStringLiteral("No se pudo escribir el libro: %1.")
                        .arg(QString::fromUtf8(lxw_strerror(state_->failure))));
    QFile made(state_->file.fileName());
    if (!made.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se pudo leer el libro escrito: %1.")
                        .arg(SpanishText::systemErrorText(made.errorString())));
    // An empty read is the end or a failure: only the whole workbook, copied, is written.
    qint64 copied = 0;
    for (;;) {
        const QByteArray chunk = made.read(1 << 16);
        if (chunk.isEmpty())
            break;
        if (out.write(chunk) != chunk.size())
            throw writeFailure(out);
        copied += chunk.size();
    }
    // Fewer bytes copied than the file holds means the loop stopped on a failed read.
    if (copied != made.size())
        throw Error(QStringLiteral("No se pudo leer el libro escrito: %1.")
                        .arg(SpanishText::systemErrorText(made.errorString())));
}

} // namespace Workbook
