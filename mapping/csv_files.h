// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include "mapping_toolkit.h"
#include "workbook_files.h"

#include <QIODevice>

// Mappings in and out as CSV, read and written in streams: the file's rows never all sit in
// memory. Columns, by header name (in any case and order):
//   tipo, empresa, codigo_otro_sistema, codigo_quendal, nombre_quendal
// Export writes all five; import needs codigo_otro_sistema and codigo_quendal, takes each
// row's kind from tipo where there is one, takes every row into the caller's company (telling
// each row whose empresa differs) and leaves nombre_quendal. Blank lines are skipped anywhere;
// the header is the first line that is not blank; every other line has as many fields as it.
// A quoted field keeps what is between its quotes, blanks included; nothing but a separator or
// a line end may follow its closing quote. Lines end with LF, CR LF or a CR alone. Only the
// file's first bytes may be a byte-order mark (UTF-8's, or UTF-16's, which is read as such).
namespace MappingCsv {

// The columns' names, as the header writes them.
extern const QStringList header;
// The column of the other system's names in a list of its codes.
extern const QString otherNameColumn;
// Why a line of the assistant's proposals has no Quendal code; such a line is left, told.
extern const QString reasonColumn;

// How the bytes of a file are read as text.
enum class Encoding {
    Utf8,        // UTF-8, with or without a byte-order mark: anything else is refused
    Windows1252, // what a spreadsheet's plain "CSV" is on Spanish Windows desktops; a file that
                 // is UTF-8 all through, letters beyond ASCII included, is refused
    Windows1252Insisted // Windows-1252 even so
};

// The encodings a person chooses among, as a chooser lists them.
struct EncodingChoice {
    Encoding encoding;
    QString name;
};
const QList<EncodingChoice>& encodingChoices();

// A file not of the encoding it is read as: not valid UTF-8 read as UTF-8 (it names the first
// line that is not), UTF-8 read as Windows-1252, a broken UTF-16 file.
class EncodingError : public Error {
public:
    explicit EncodingError(qint64 line);
    EncodingError(const QString& message, qint64 line);
    qint64 line() const { return line_; }

private:
    qint64 line_;
};

struct ExportOptions {
    char separator = ',';       // ',' or ';'
    bool byteOrderMark = false; // what a spreadsheet needs to show accents
    // CSV, or an .xlsx workbook of one sheet with the same columns and rows (codes as text
    // cells); an .ods is not written.
    Workbook::FileFormat format = Workbook::FileFormat::Csv;
};

// What a spreadsheet here reads: ';' and a byte-order mark where the locale's decimal mark is a
// comma (a Spanish spreadsheet's separator; it shows accents only after the mark), ','
// without one elsewhere.
ExportOptions spreadsheetOptions();

// Writes the mappings of the kinds (of one company, or all) to `out`; returns the rows written.
// A code with blanks at its ends is written quoted, so that it reads back the same. Throws
// Error (DatabaseError) when reading fails.
qint64 exportMappings(Mapping::Toolkit& toolkit, const QList<const EquivalenceKind*>& kinds,
                      std::optional<qint32> company, QIODevice& out,
                      const ExportOptions& options = {}, const Mapping::Progress& progress = {});

struct RejectedLine {
    qint64 line = 0;     // the file's physical line where the record begins, the first being 1
                         // (a workbook's row)
    qint64 lastLine = 0; // where it ends: later than `line` when a quoted field spans lines
    QString reason;
    QString place; // in a workbook, the cell at fault ("Equivalencias!B7") or its row; else empty
};

struct ImportReport {
    qint64 lines = 0;        // data records read (blank lines not counted)
    qint64 accepted = 0;     // records that would be, or were, added
    qint64 alreadyThere = 0; // records stored exactly so already: nothing to add
    qint64 skipped = 0;      // records of another kind than the one asked for
    qint64 left = 0;         // records without a Quendal code that say why (proposals)
    QList<RejectedLine> rejected;
    QList<RejectedLine> notes; // records taken, with what of them was not (another empresa)
    QStringList warnings;      // about the whole file: columns not read
    char separator = ',';
    bool written = false;
};

// The lines a record took in the file, as messages name them: "7", or "7-9" for a record whose
// quoted field spans lines; in a workbook, the cell or row ("Equivalencias!B7").
QString lineNumbers(const RejectedLine& line);
// Where a told record is, as a message begins: "Línea 7" ("Línea 7-9"), or a workbook's cell
// ("Equivalencias!B7").
QString placeOf(const RejectedLine& line);
// An import's rejected lines and its notes, in the file's order, each with whether it was
// rejected (a note's line was taken).
QList<std::pair<RejectedLine, bool>> toldLines(const ImportReport& report);

// How a file is read: CSV text in an encoding, or a workbook's sheet (the first, or the one
// named) read as its rows, the title row first as in a CSV file.
struct ReadOptions {
    Encoding encoding = Encoding::Utf8;
    Workbook::FileFormat format = Workbook::FileFormat::Csv;
    QString sheet;
};

struct ImportOptions : ReadOptions {
    bool dryRun = false;
};

// Reads mappings into one company: of one kind (the records of others skipped), or, without
// one, each record into the kind its tipo names. Every record is checked before anything is
// written: codes of the right type and size, not blank, without control characters, the
// Quendal code present in its source, no code twice in the file, the rules of adding a mapping
// (Mapping::AdditionRules). A record stored so already counts as such and is no error. With a
// record rejected, or `dryRun`, nothing is written; otherwise every record is added in one
// transaction, written as the file is read and committed at its end. Takes ',' or ';' as the
// separator (told by the header); a workbook as ReadOptions says, its rejections naming cells. A
// device that cannot seek is copied to a temporary file first, for the separator is told from its
// start. Throws EncodingError for bytes that are not of the encoding, Error for a file without the
// code columns (or, without a kind, without tipo), with a column named twice or a malformed quoted
// field, DatabaseError when the writing fails and Error when `progress` cancels (nothing written
// either way).
ImportReport importMappings(Mapping::Toolkit& toolkit, const EquivalenceKind* kind, qint32 company,
                            QIODevice& in, const ImportOptions& options = {},
                            const Mapping::Progress& progress = {});

// One code of the other system's own list of a kind, with its name.
struct ListedCode {
    QVariant code; // as the kind holds it: an integer, or text for financing plans
    QString name;
    qint64 line = 0; // the file's line
};

struct CodeList {
    QList<ListedCode> codes; // in the file's order
    QList<RejectedLine> rejected;
    QStringList warnings; // about the whole file: columns not read
    char separator = ',';
};

// Reads the other system's list of its codes of one kind: the columns codigo_otro_sistema and
// nombre_otro_sistema (by header name, in any case and order, others told), ',' or ';',
// read as the import reads. A code the kind cannot hold, a name or code with control
// characters, a name of more than 300 characters, or a code twice, is rejected with its line
// and reason. Throws EncodingError,
// Error for a file without those columns, and Error when `progress` cancels.
CodeList readCodeList(const EquivalenceKind& kind, QIODevice& in, const ReadOptions& options = {},
                      const Mapping::Progress& progress = {});

} // namespace MappingCsv
