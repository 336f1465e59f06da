#include "csv_files.h"

#include "addition_rules.h"
#include "code_index.h"

#include "database_connection.h"
#include "errors.h"
#include "field.h"
#include "output_file.h"
#include "spanish_text.h"

#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <charconv>

#include <csv.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace MappingCsv {

const QString otherNameColumn = QStringLiteral("nombre_otro_sistema");
const QString reasonColumn = QStringLiteral("motivo");

const QStringList header = {QStringLiteral("tipo"), QStringLiteral("empresa"),
                            QStringLiteral("codigo_otro_sistema"), QStringLiteral("codigo_quendal"),
                            QStringLiteral("nombre_quendal")};

QString lineNumbers(const RejectedLine& line) {
    if (!line.place.isEmpty())
        return line.place;
    return line.lastLine > line.line ? QStringLiteral("%1-%2").arg(line.line).arg(line.lastLine)
                                     : QString::number(line.line);
}

QString placeOf(const RejectedLine& line) {
    return line.place.isEmpty() ? QStringLiteral("Línea ") + lineNumbers(line) : line.place;
}

QList<std::pair<RejectedLine, bool>> toldLines(const ImportReport& report) {
    QList<std::pair<RejectedLine, bool>> told;
    for (const RejectedLine& rejected : report.rejected)
        told.append({rejected, true});
    for (const RejectedLine& note : report.notes)
        told.append({note, false});
    std::stable_sort(told.begin(), told.end(),
                     [](const auto& a, const auto& b) { return a.first.line < b.first.line; });
    return told;
}

ExportOptions spreadsheetOptions() {
    ExportOptions options;
    options.separator = QLocale().decimalPoint() == QStringLiteral(",") ? ';' : ',';
    options.byteOrderMark = options.separator == ';';
    return options;
}

const QList<EncodingChoice>& encodingChoices() {
    static const QList<EncodingChoice> choices{
        {Encoding::Utf8, QStringLiteral("UTF-8")},
        {Encoding::Windows1252, QStringLiteral("Windows-1252 (planilla de Windows)")},
        {Encoding::Windows1252Insisted, QStringLiteral("Windows-1252 aunque parezca UTF-8")}};
    return choices;
}

EncodingError::EncodingError(qint64 line)
    : EncodingError(QStringLiteral("La línea %1 del archivo no es texto UTF-8: el archivo parece "
                                   "de una planilla de Windows. Léalo como Windows-1252 (en la "
                                   "línea de comandos, --encoding windows-1252).")
                        .arg(line),
                    line) {}

EncodingError::EncodingError(const QString& message, qint64 line)
    : Error(message)
    , line_(line) {}

namespace {

EncodingError readsAsUtf8(qint64 line) {
    return EncodingError(
        QStringLiteral("El archivo es texto UTF-8 (la línea %1 tiene letras que en UTF-8 se leen "
                       "bien y como Windows-1252 se grabarían mal): léalo como UTF-8. Si de "
                       "verdad es Windows-1252, pida leerlo así de todos modos (en la ventana, "
                       "«Windows-1252 aunque parezca UTF-8»; en la línea de comandos, "
                       "--force-encoding).")
            .arg(line),
        line);
}

constexpr qint64 progressEvery = 10000;
// Far beyond any name of the ERP (50 characters) or a sensible one elsewhere; the assistant's
// comparison grows with the square of a name's length.
constexpr int maxListedNameLength = 300;
const QByteArray byteOrderMark("\xEF\xBB\xBF");

// The room a field takes at most once written: every byte doubled by quoting, and the quotes.
qsizetype csvFieldRoom(QByteArrayView utf8) {
    return utf8.size() * 2 + 2;
}

// One field as CSV writes it, written at `out` (csvFieldRoom bytes at most); returns the end.
// Quoted when it holds the separator, a quote, a line break or blanks at its ends, which a
// reader would otherwise split or trim.
char* writeCsvField(char* out, QByteArrayView utf8, char separator) {
    bool plain = utf8.isEmpty() || (utf8.front() != ' ' && utf8.front() != '\t' &&
                                    utf8.back() != ' ' && utf8.back() != '\t');
    for (qsizetype i = 0; plain && i < utf8.size(); ++i) {
        const char c = utf8[i];
        plain = c != separator && c != '"' && c != '\n' && c != '\r';
    }
    if (plain)
        return std::copy(utf8.begin(), utf8.end(), out);
    return out + csv_write(out, size_t(csvFieldRoom(utf8)), utf8.data(), size_t(utf8.size()));
}

// A whole number as text, written at `out`; returns the end. It takes 20 bytes at most.
char* writeNumber(char* out, qint64 number) {
    return std::to_chars(out, out + 20, number).ptr;
}

// Where the line that begins at `start` ends, its end included: after a LF, a CR LF, or a CR
// alone (as old Mac files end lines), or at the text's end.
qsizetype lineEnd(QByteArrayView text, qsizetype start) {
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] == '\n')
            return i + 1;
        if (text[i] == '\r')
            return i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
    }
    return text.size();
}

// A field's UTF-8 as text, a byte-order mark at its start kept (Qt's conversion drops it), so
// that only the file's first bytes are ever taken for one.
QString fieldText(const QByteArray& utf8) {
    if (!utf8.startsWith(byteOrderMark))
        return QString::fromUtf8(utf8);
    return QChar(0xFEFF) + QString::fromUtf8(QByteArrayView(utf8).sliced(byteOrderMark.size()));
}

// Bytes of the file as UTF-8, chunk by chunk: checked when they should be UTF-8 already,
// converted by Qt's converter from Windows-1252. Never a character replaced.
class TextBytes {
public:
    explicit TextBytes(Encoding encoding)
        : encoding_(encoding)
        , decoder_(encoding == Encoding::Utf8 ? QStringDecoder(QStringDecoder::Utf8)
                                              : QStringDecoder("windows-1252")) {
        if (!decoder_.isValid())
            throw Error(QStringLiteral("No se puede leer Windows-1252 en este sistema."));
    }

    // The chunk as UTF-8; `firstLine` is the file's line where the chunk begins. Throws
    // EncodingError naming the line of the first byte that is not of the encoding.
    QByteArray toUtf8(const QByteArray& chunk, qint64 firstLine) {
        // Chunks end at line ends, so a character never spans two: each is checked alone.
        const bool utf8 = chunk.isValidUtf8();
        if (encoding_ == Encoding::Utf8 && utf8)
            return chunk;
        if (encoding_ == Encoding::Windows1252) {
            if (!utf8)
                notUtf8_ = true;
            else if (!utf8Line_ && !isAscii(chunk))
                utf8Line_ = firstLine +
                            linesBefore(chunk, [](QByteArrayView line) { return !isAscii(line); });
        }
        const QString text = decoder_.decode(chunk);
        if (decoder_.hasError())
            throw EncodingError(firstLine + linesBefore(chunk, [](QByteArrayView line) {
                                    return !line.isValidUtf8();
                                }));
        return encoding_ == Encoding::Utf8 ? chunk : text.toUtf8();
    }

    // Once the whole file is read: throws EncodingError when a file read as Windows-1252
    // (not insisted on) was UTF-8 all through, with letters beyond ASCII that it would spoil.
    void finish() const {
        if (utf8Line_ && !notUtf8_)
            throw readsAsUtf8(*utf8Line_);
    }

private:
    static bool isAscii(QByteArrayView bytes) {
        return std::all_of(bytes.begin(), bytes.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    // Lines of the chunk before the first one that `matches`.
    template <typename Predicate>
    static qint64 linesBefore(QByteArrayView chunk, Predicate matches) {
        qint64 line = 0;
        for (qsizetype start = 0; start < chunk.size(); ++line) {
            const qsizetype end = lineEnd(chunk, start);
            if (matches(chunk.sliced(start, end - start)))
                return line;
            start = end;
        }
        return line;
    }

    Encoding encoding_;
    QStringDecoder decoder_;
    std::optional<qint64> utf8Line_; // the first line beyond ASCII, while every line is UTF-8
    bool notUtf8_ = false;
};

// The records of a CSV stream, through libcsv, each with its fields and the physical lines
// where it begins and ends. Records of nothing but empty fields (blank lines) are skipped.
class CsvReader {
public:
    using Handler =
        std::function<void(const QList<QByteArray>& fields, qint64 firstLine, qint64 lastLine)>;

    CsvReader(char separator, Encoding encoding, Handler handler)
        : text_(encoding)
        , handler_(std::move(handler))
        , separator_(separator) {
        if (csv_init(&parser_, CSV_APPEND_NULL) != 0)
            throw Error(QStringLiteral("No se pudo preparar la lectura del CSV."));
        csv_set_delim(&parser_, static_cast<unsigned char>(separator));
    }
    ~CsvReader() { csv_free(&parser_); }
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Reads the whole device from its start, a byte-order mark skipped.
    void readAll(QIODevice& in) {
        in.seek(0);
        bool first = true;
        QByteArray pending; // the part of a line a chunk ended within
        for (;;) {
            QByteArray chunk = in.read(1 << 16);
            if (chunk.isEmpty())
                break;
            if (first && chunk.startsWith(byteOrderMark))
                chunk.remove(0, byteOrderMark.size());
            first = false;
            // Whole lines go to the converter, so that its lines are the file's; a CR that
            // ends the chunk waits, for the LF after it may come with the next.
            chunk.prepend(pending);
            qsizetype lastBreak = chunk.size() - 1;
            while (lastBreak >= 0 && chunk.at(lastBreak) != '\n' &&
                   (chunk.at(lastBreak) != '\r' || lastBreak == chunk.size() - 1))
                --lastBreak;
            pending = lastBreak < 0 ? chunk : chunk.mid(lastBreak + 1);
            if (lastBreak >= 0)
                feedLines(text_.toUtf8(chunk.left(lastBreak + 1), line_ + 1));
        }
        if (!pending.isEmpty())
            feedLines(text_.toUtf8(pending, line_ + 1));
        text_.finish();
        csv_fini(&parser_, field, record, this);
    }

private:
    // Feeds libcsv line by line, counting the lines as they go: a record ends on the line
    // being fed when libcsv calls back, and began on the first line since the last record
    // that was not blank.
    void feedLines(const QByteArray& text) {
        qsizetype start = 0;
        while (start < text.size()) {
            const qsizetype end = lineEnd(text, start);
            ++line_;
            if (!inRecord_ && !isBlank(text, start, end)) {
                inRecord_ = true;
                firstLine_ = line_;
            }
            checkQuotes(QByteArrayView(text).sliced(start, end - start));
            if (csv_parse(&parser_, text.constData() + start, size_t(end - start), field, record,
                          this) != size_t(end - start))
                throw Error(QStringLiteral("No se pudo leer el CSV en la línea %1: %2")
                                .arg(QString::number(line_),
                                     QString::fromUtf8(csv_strerror(csv_error(&parser_)))));
            start = end;
        }
    }
    // libcsv takes what follows a field's closing quote as more of the field ("H"x"y" as
    // H"x"y); such a field is refused with its line. A quote inside an unquoted field
    // (Tornillo 5") is the field's own.
    void checkQuotes(QByteArrayView line) {
        for (const char c : line) {
            switch (quotes_) {
            case Quotes::FieldStart:
                if (c == '"')
                    quotes_ = Quotes::Quoted;
                else if (c != ' ' && c != '\t' && c != separator_ && c != '\r' && c != '\n')
                    quotes_ = Quotes::Unquoted;
                break;
            case Quotes::Unquoted:
                if (c == separator_ || c == '\r' || c == '\n')
                    quotes_ = Quotes::FieldStart;
                break;
            case Quotes::Quoted:
                if (c == '"')
                    quotes_ = Quotes::Closed;
                break;
            case Quotes::Closed:
                if (c == '"')
                    quotes_ = Quotes::Quoted; // a quote written twice
                else if (c == separator_ || c == '\r' || c == '\n')
                    quotes_ = Quotes::FieldStart;
                else if (c != ' ' && c != '\t')
                    throw Error(QStringLiteral("No se pudo leer el CSV en la línea %1: un campo "
                                               "entre comillas sigue después de cerrarlas (una "
                                               "comilla dentro de un campo entre comillas se "
                                               "escribe dos veces).")
                                    .arg(line_));
                break;
            }
        }
    }
    static bool isBlank(const QByteArray& text, qsizetype start, qsizetype end) {
        for (qsizetype i = start; i < end; ++i) {
            const char c = text.at(i);
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return false;
        }
        return true;
    }
    // The fields of the last record keep their buffers for the next: a file's records have
    // the same fields, and none is allocated again.
    static void field(void* text, size_t size, void* self) {
        auto* reader = static_cast<CsvReader*>(self);
        const QByteArrayView bytes(static_cast<const char*>(text), qsizetype(size));
        if (reader->count_ < reader->fields_.size()) {
            QByteArray& kept = reader->fields_[reader->count_];
            kept.resize(bytes.size());
            std::copy(bytes.begin(), bytes.end(), kept.begin());
        } else {
            reader->fields_.append(bytes.toByteArray());
        }
        ++reader->count_;
    }
    static void record(int, void* self) {
        auto* reader = static_cast<CsvReader*>(self);
        if (reader->fields_.size() > reader->count_)
            reader->fields_.resize(reader->count_);
        const bool blank = std::all_of(reader->fields_.cbegin(), reader->fields_.cend(),
                                       [](const QByteArray& f) { return f.isEmpty(); });
        if (!blank)
            reader->handler_(reader->fields_, reader->firstLine_, reader->line_);
        reader->count_ = 0;
        reader->inRecord_ = false;
    }

    enum class Quotes { FieldStart, Unquoted, Quoted, Closed };

    csv_parser parser_{};
    TextBytes text_;
    Handler handler_;
    char separator_;
    Quotes quotes_ = Quotes::FieldStart;
    QList<QByteArray> fields_;
    qsizetype count_ = 0; // fields of the record being read
    qint64 line_ = 0;
    qint64 firstLine_ = 0;
    bool inRecord_ = false;
};

// ',' or ';', whichever the first line that is not blank holds more of outside quotes (a
// spreadsheet in a Spanish locale writes ';').
char detectSeparator(QIODevice& in) {
    in.seek(0);
    const QByteArray start = in.peek(1 << 16);
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    bool seen = false;
    for (char c : start) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            if (seen)
                break;
        } else if (!quoted && c == ',') {
            ++commas;
        } else if (!quoted && c == ';') {
            ++semicolons;
        }
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t' && c != '\xEF' && c != '\xBB' &&
            c != '\xBF')
            seen = true;
    }
    return semicolons > commas ? ';' : ',';
}

struct Columns {
    int kind = -1;
    int company = -1;
    int other = -1;
    int quendal = -1;
    int reason = -1;     // why a line of proposals has no Quendal code
    qsizetype count = 0; // every record has as many fields as the title line
};

// The title line's columns by name: `known` those the reader takes or knows to leave; a name
// twice is refused, a column of no known name told in `warnings` (its values are left).
QHash<QString, int> readTitles(const QList<QByteArray>& fields, const QStringList& known,
                               QStringList& warnings) {
    QHash<QString, int> columns;
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = fieldText(fields.at(i)).trimmed().toLower();
        if (name.isEmpty()) {
            warnings << QStringLiteral("la columna %1 no tiene título: sus valores no se leen")
                            .arg(i + 1);
            continue;
        }
        if (columns.contains(name))
            throw Error(QStringLiteral("La línea de títulos nombra dos veces la columna '%1'.")
                            .arg(quotedStart(name)));
        columns.insert(name, i);
        if (!known.contains(name))
            warnings << QStringLiteral("la columna '%1' no es de las que se leen: sus valores no "
                                       "se leen")
                            .arg(quotedStart(name));
    }
    return columns;
}

// The columns a file of mappings may hold: the import's, and those of the assistant's
// proposals, which are there for the person who reviews them.
const QStringList& mappingColumns() {
    static const QStringList columns =
        header + QStringList{otherNameColumn, QStringLiteral("puntaje"),
                             QStringLiteral("otras_propuestas"), reasonColumn};
    return columns;
}

Columns readHeader(const QList<QByteArray>& fields, bool kindGiven, const QString& titleLine,
                   QStringList& warnings) {
    const QHash<QString, int> named = readTitles(fields, mappingColumns(), warnings);
    Columns columns;
    columns.kind = named.value(header.at(0), -1);
    columns.company = named.value(header.at(1), -1);
    columns.other = named.value(header.at(2), -1);
    columns.quendal = named.value(header.at(3), -1);
    columns.reason = named.value(reasonColumn, -1);
    columns.count = fields.size();
    for (int column : {2, 3}) {
        if ((column == 2 ? columns.other : columns.quendal) < 0)
            throw Error(
                QStringLiteral("%1 no tiene la columna %2.").arg(titleLine, header.at(column)));
    }
    if (!kindGiven && columns.kind < 0)
        throw Error(QStringLiteral("El CSV no tiene la columna tipo: indique el tipo de "
                                   "equivalencia (--kind)."));
    return columns;
}

// Why a record's fields are not as many as the title line's, or nothing: a field too many
// would be dropped without a word, one too few taken from the wrong column.
QString fieldCountProblem(const QList<QByteArray>& fields, qsizetype titles) {
    if (fields.size() == titles)
        return QString();
    return QStringLiteral("la línea tiene %1 columnas y la línea de títulos %2")
        .arg(QString::number(fields.size()), QString::number(titles));
}

// One record as an equivalence of the company and its kind, the reason it is not one, or
// another kind's (skipped).
struct ParsedRecord {
    const EquivalenceKind* kind = nullptr;
    Mapping::Equivalence equivalence;
    QString reason;
    QString note; // what the record says that the import does not take, when it says any
    bool skipped = false;
    bool left = false; // no Quendal code, and the reason why: a line to leave, told
    int column = -1;   // the field at fault, where the reason is one field's
};

QString codeProblem(const QString& code, const QString& what) {
    if (const std::optional<char32_t> control = firstControlCharacter(code))
        return QStringLiteral("el %1 '%2' tiene un carácter %3 (U+%4)")
            .arg(what, quotedStart(code),
                 *control == 0xFEFF ? QStringLiteral("invisible") : QStringLiteral("de control"),
                 QStringLiteral("%1").arg(uint(*control), 4, 16, QLatin1Char('0')).toUpper());
    return QString();
}

// Why the other system's code of a record cannot be the kind's, or none, with the code as the
// kind holds it in `code`.
QString otherCodeProblem(const EquivalenceKind& kind, const QString& other, QVariant& code) {
    if (QString problem = codeProblem(other, QStringLiteral("código otro sistema"));
        !problem.isEmpty())
        return problem;
    if (kind.otherType == FieldType::Integer) {
        const std::optional<qint32> number =
            other == other.trimmed() ? parseInteger32(other) : std::nullopt;
        if (!number)
            return QStringLiteral("el código otro sistema '%1' no es un número entero entre "
                                  "-2147483648 y 2147483647")
                .arg(quotedStart(other));
        code = *number;
        return QString();
    }
    if (characterCount(other) > kind.otherSize || !isStorableText(other))
        return QStringLiteral("el código otro sistema '%1' tiene más de %2 caracteres o "
                              "caracteres que no se pueden grabar")
            .arg(quotedStart(other), QString::number(kind.otherSize));
    code = other;
    return QString();
}

ParsedRecord parseRecord(const QList<QByteArray>& fields, const Columns& columns,
                         const EquivalenceKind* asked, qint32 company) {
    ParsedRecord parsed;
    parsed.reason = fieldCountProblem(fields, columns.count);
    if (!parsed.reason.isEmpty())
        return parsed;
    parsed.kind = asked;
    // The kind the import asks for, written as its name is, needs no text made of it.
    if (columns.kind >= 0 && !(asked && QLatin1String(fields.at(columns.kind)) == asked->name)) {
        const QString named = fieldText(fields.at(columns.kind)).trimmed();
        const EquivalenceKind* kind = named.isEmpty() ? asked : EquivalenceKinds::find(named);
        if (!named.isEmpty() && !kind) {
            parsed.reason = QStringLiteral("no hay un tipo '%1'").arg(quotedStart(named));
            parsed.column = columns.kind;
            return parsed;
        }
        if (!kind) {
            parsed.reason = QStringLiteral("falta el tipo");
            parsed.column = columns.kind;
            return parsed;
        }
        if (asked && kind != asked) {
            parsed.skipped = true;
            return parsed;
        }
        parsed.kind = kind;
    }
    const EquivalenceKind& kind = *parsed.kind;
    // Plain numbers, as most files hold them, need no text made of them.
    const std::optional<qint32> quendalNumber =
        parseInteger32(QByteArrayView(fields.at(columns.quendal)));
    const std::optional<qint32> otherNumber =
        kind.otherType == FieldType::Integer
            ? parseInteger32(QByteArrayView(fields.at(columns.other)))
            : std::nullopt;
    if (columns.company >= 0 && !fields.at(columns.company).isEmpty() &&
        parseInteger32(QByteArrayView(fields.at(columns.company))) != company)
        parsed.note = QStringLiteral("la línea es de la empresa '%1': se toma en la empresa %2")
                          .arg(quotedStart(fieldText(fields.at(columns.company)).trimmed()),
                               QString::number(company));
    if (quendalNumber && otherNumber) {
        parsed.equivalence = {company, *otherNumber, *quendalNumber, {}};
        return parsed;
    }
    // libcsv trims unquoted fields: blanks still there were quoted, and are the code's own.
    const QString other = fieldText(fields.at(columns.other));
    const QString quendal = fieldText(fields.at(columns.quendal));
    // The assistant's proposals list the codes it has no answer for, each with the reason: left.
    if (quendal.trimmed().isEmpty() && columns.reason >= 0) {
        const QString reason = fieldText(fields.at(columns.reason)).trimmed();
        if (!reason.isEmpty()) {
            parsed.left = true;
            parsed.note =
                QStringLiteral("sin código Quendal (%1): no se importa").arg(quotedStart(reason));
            return parsed;
        }
    }
    parsed.column = columns.other;
    if (other.trimmed().isEmpty()) {
        parsed.reason = QStringLiteral("el código otro sistema está vacío");
        return parsed;
    }
    if (QString problem = otherCodeProblem(kind, other, parsed.equivalence.otherCode);
        !problem.isEmpty()) {
        parsed.reason = problem;
        return parsed;
    }
    parsed.column = columns.quendal;
    if (QString problem = codeProblem(quendal, QStringLiteral("código Quendal"));
        !problem.isEmpty()) {
        parsed.reason = problem;
        return parsed;
    }
    const std::optional<qint32> code =
        quendal == quendal.trimmed() ? parseInteger32(quendal) : std::nullopt;
    if (!code) {
        parsed.reason = quendal.trimmed().isEmpty()
                            ? QStringLiteral("el código Quendal está vacío")
                            : QStringLiteral("el código Quendal '%1' no es un número entero "
                                             "entre -2147483648 y 2147483647")
                                  .arg(quotedStart(quendal));
        return parsed;
    }
    parsed.equivalence.quendalCode = *code;
    parsed.equivalence.company = company;
    parsed.column = -1;
    return parsed;
}

// The file as the reader takes it: one that can be read twice, in UTF-8 or the encoding asked
// for. A device that cannot seek (a pipe, a FIFO, standard input) is copied to a temporary
// file, read until it says it has no more (a pipe opened by name says it is at its end before
// anything is read); a UTF-16 file, told by its byte-order mark, is converted to UTF-8 there.
struct ReadableFile {
    QIODevice* device = nullptr;
    Encoding encoding = Encoding::Utf8;
};

ReadableFile readable(QIODevice& in, Encoding encoding, QTemporaryFile& copy) {
    if (!in.isSequential())
        in.seek(0);
    const QByteArray start = in.peek(2);
    const bool littleEndian = start == QByteArray("\xFF\xFE", 2);
    const bool utf16 = littleEndian || start == QByteArray("\xFE\xFF", 2);
    if (!in.isSequential() && !utf16)
        return {&in, encoding};
    if (!copy.open())
        throw Error(QStringLiteral("No se pudo crear un archivo temporal."));
    QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    for (;;) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty())
            break;
        const QByteArray bytes = utf16 ? QString(decoder.decode(chunk)).toUtf8() : chunk;
        if (copy.write(bytes) != bytes.size())
            throw Error(QStringLiteral("No se pudo copiar el archivo a un archivo temporal: %1.")
                            .arg(SpanishText::systemErrorText(copy.errorString())));
    }
    if (utf16 && decoder.hasError())
        throw EncodingError(QStringLiteral("El archivo empieza como texto UTF-16 pero no lo es "
                                           "entero: guárdelo de nuevo como UTF-8 o UTF-16."),
                            0);
    copy.flush();
    return {&copy, utf16 ? Encoding::Utf8 : encoding};
}

// Where the records of a file come from: a CSV file (its separator) or a workbook's sheet.
struct Source {
    QString sheet; // empty for CSV
    char separator = ',';

    // Where a record's fault is, for a workbook: the cell of `column`, or the row.
    QString place(qint64 row, int column) const {
        return sheet.isEmpty() ? QString() : Workbook::cellName(sheet, row, column);
    }
    QString titleLine() const {
        return sheet.isEmpty() ? QStringLiteral("La primera línea del CSV")
                               : QStringLiteral("La fila de títulos de la hoja '%1'").arg(sheet);
    }
    QString empty() const {
        return sheet.isEmpty()
                   ? QStringLiteral("El CSV está vacío: falta la línea de títulos.")
                   : QStringLiteral("La hoja '%1' está vacía: falta la fila de títulos.")
                         .arg(sheet);
    }
};

// Hands every record of the file to `handler` with its lines (a workbook's row twice), the
// title line first; `source` says where they come from before the first is handed. A
// workbook's row ends at its last cell with a value: the empty cells after it up to the title
// row's width are its own, empty.
void readRecords(QIODevice& original, const ReadOptions& options, Source& source,
                 const CsvReader::Handler& handler) {
    if (options.format == Workbook::FileFormat::Csv) {
        QTemporaryFile copy;
        const ReadableFile file = readable(original, options.encoding, copy);
        source.separator = detectSeparator(*file.device);
        CsvReader reader(source.separator, file.encoding, handler);
        reader.readAll(*file.device);
        return;
    }
    Workbook::Sheet sheet = Workbook::readSheet(original, options.format, options.sheet);
    source.sheet = sheet.name;
    qsizetype titles = -1;
    for (Workbook::SheetRow& row : sheet.rows) {
        if (titles < 0)
            titles = row.fields.size();
        else if (row.fields.size() < titles)
            row.fields.resize(titles);
        handler(row.fields, row.number, row.number);
    }
}

// The export as a workbook: the same columns and rows, codes as text cells.
qint64 exportWorkbook(Mapping::Toolkit& toolkit, const QList<const EquivalenceKind*>& kinds,
                      std::optional<qint32> company, QIODevice& out,
                      const Mapping::Progress& progress) {
    Workbook::XlsxTable table(QStringLiteral("Equivalencias"), header);
    qint64 written = 0;
    bool cancelled = false;
    for (const EquivalenceKind* kind : kinds) {
        toolkit.forEachEquivalenceRow(*kind, company, [&](const ResultRow& row) {
            if (cancelled)
                return;
            const auto text = [&row](int column) {
                switch (row.kind(column)) {
                case ResultRow::Kind::Null:
                    return QVariant();
                case ResultRow::Kind::Integer:
                    return QVariant(QString::number(row.integer(column)));
                default:
                    return QVariant(fieldText(row.bytes(column).toByteArray()));
                }
            };
            table.addRow({kind->name, QVariant(row.integer(0)), text(1), text(2), text(3)});
            ++written;
            if (progress && written % progressEvery == 0 && !progress(written))
                cancelled = true;
        });
    }
    if (cancelled)
        throw Error(QStringLiteral("Cancelado."));
    table.write(out);
    return written;
}

} // namespace

qint64 exportMappings(Mapping::Toolkit& toolkit, const QList<const EquivalenceKind*>& kinds,
                      std::optional<qint32> company, QIODevice& out, const ExportOptions& options,
                      const Mapping::Progress& progress) {
    if (options.format == Workbook::FileFormat::Xlsx)
        return exportWorkbook(toolkit, kinds, company, out, progress);
    if (options.format == Workbook::FileFormat::Ods)
        throw Error(QStringLiteral("Los libros .ods se leen pero no se escriben: exporte a .xlsx "
                                   "o a CSV."));
    const char separator = options.separator;
    // Lines gather in a buffer written a chunk at a time, straight from the rows as the
    // database hands them.
    constexpr qsizetype chunk = 1 << 16;
    QByteArray buffer;
    buffer.reserve(chunk + 4096);
    if (options.byteOrderMark)
        buffer += byteOrderMark;
    buffer += header.join(QLatin1Char(separator)).toUtf8() + "\r\n";
    const auto flush = [&out, &buffer] {
        if (out.write(buffer) != buffer.size())
            throw writeFailure(out);
        buffer.clear();
    };
    qint64 written = 0;
    bool cancelled = false;
    for (const EquivalenceKind* kind : kinds) {
        const QByteArray kindName = kind->name.toUtf8();
        toolkit.forEachEquivalenceRow(*kind, company, [&](const ResultRow& row) {
            if (cancelled)
                return;
            // The line is written into room made for it at its longest.
            const ResultRow::Kind otherKind = row.kind(1);
            const bool otherIsText =
                otherKind != ResultRow::Kind::Integer && otherKind != ResultRow::Kind::Null;
            const QByteArrayView otherCode = otherIsText ? row.bytes(1) : QByteArrayView();
            const QByteArrayView name =
                row.kind(3) == ResultRow::Kind::Null ? QByteArrayView() : row.bytes(3);
            const qsizetype start = buffer.size();
            buffer.resize(start + kindName.size() + 3 * 20 + csvFieldRoom(otherCode) +
                          csvFieldRoom(name) + 6);
            char* at = std::copy(kindName.begin(), kindName.end(), buffer.data() + start);
            *at++ = separator;
            at = writeNumber(at, row.integer(0));
            *at++ = separator;
            if (otherKind == ResultRow::Kind::Integer)
                at = writeNumber(at, row.integer(1));
            else if (otherIsText)
                at = writeCsvField(at, otherCode, separator);
            *at++ = separator;
            at = writeNumber(at, row.integer(2));
            *at++ = separator;
            at = writeCsvField(at, name, separator);
            *at++ = '\r';
            *at++ = '\n';
            buffer.resize(at - buffer.constData());
            if (buffer.size() >= chunk)
                flush();
            ++written;
            if (progress && written % progressEvery == 0 && !progress(written))
                cancelled = true;
        });
    }
    if (cancelled)
        throw Error(QStringLiteral("Cancelado."));
    flush();
    return written;
}

ImportReport importMappings(Mapping::Toolkit& toolkit, const EquivalenceKind* kind, qint32 company,
                            QIODevice& original, const ImportOptions& options,
                            const Mapping::Progress& progress) {
    toolkit.company(company);
    ImportReport report;
    Source source;

    // One reading: every record checked, and, while none has been rejected, the good ones
    // written inside a transaction that is committed only when the whole file is good. A
    // rejection, a cancel or a failure rolls everything back.
    std::optional<WriteTransaction> write;
    std::optional<Mapping::Inserter> inserter;
    if (!options.dryRun) {
        write.emplace(toolkit.connection());
        inserter.emplace(toolkit.connection());
    }
    // The rules of each kind the file holds, made when its first line comes; each also
    // knows the lines on which the file offered each code.
    std::map<const EquivalenceKind*, std::unique_ptr<Mapping::AdditionRules>> kinds;
    const auto rulesOf = [&](const EquivalenceKind& k) -> Mapping::AdditionRules& {
        std::unique_ptr<Mapping::AdditionRules>& rules = kinds[&k];
        if (!rules)
            rules = std::make_unique<Mapping::AdditionRules>(toolkit, k, company);
        return *rules;
    };
    Columns columns;
    bool headerRead = false;
    bool cancelled = false;
    readRecords(
        original, options, source,
        [&](const QList<QByteArray>& fields, qint64 line, qint64 lastLine) {
            if (!headerRead) {
                columns = readHeader(fields, kind != nullptr, source.titleLine(), report.warnings);
                headerRead = true;
                return;
            }
            if (cancelled)
                return;
            ++report.lines;
            if (progress && report.lines % progressEvery == 0 && !progress(report.lines))
                cancelled = true;
            const ParsedRecord parsed = parseRecord(fields, columns, kind, company);
            const auto reject = [&](const QString& reason, int column) {
                report.rejected.append({line, lastLine, reason, source.place(line, column)});
            };
            if (parsed.skipped) {
                ++report.skipped;
                return;
            }
            if (!parsed.reason.isEmpty())
                return reject(parsed.reason, parsed.column);
            if (!parsed.note.isEmpty())
                report.notes.append({line, lastLine, parsed.note, source.place(line, -1)});
            if (parsed.left) {
                ++report.left;
                return;
            }
            const Mapping::Equivalence& e = parsed.equivalence;
            const Mapping::AdditionRules::Decision decision = rulesOf(*parsed.kind).check(e, line);
            if (decision.verdict == Mapping::AdditionRules::Verdict::AlreadyThere) {
                ++report.alreadyThere;
                return;
            }
            if (decision.verdict == Mapping::AdditionRules::Verdict::Refused)
                return reject(decision.reason, -1);
            ++report.accepted;
            if (inserter && report.rejected.isEmpty())
                inserter->add(*parsed.kind, e);
        });
    report.separator = source.separator;
    if (!headerRead)
        throw Error(source.empty());
    if (cancelled)
        throw Mapping::cancelled();
    if (options.dryRun || !report.rejected.isEmpty() || report.accepted == 0)
        return report;
    inserter->flush();
    // The last chance to stop it, the rows written but not committed.
    if (progress && !progress(report.lines + report.accepted))
        throw Mapping::cancelled();
    write->commit();
    report.written = true;
    return report;
}

CodeList readCodeList(const EquivalenceKind& kind, QIODevice& original, const ReadOptions& options,
                      const Mapping::Progress& progress) {
    CodeList list;
    Source source;
    int codeColumn = -1;
    int nameColumn = -1;
    qsizetype titles = 0;
    bool headerRead = false;
    bool cancelled = false;
    qint64 records = 0;
    CodeIndex<qint64> seen;
    readRecords(
        original, options, source, [&](const QList<QByteArray>& fields, qint64 line, qint64 last) {
            if (!headerRead) {
                const QHash<QString, int> named =
                    readTitles(fields, {header.at(2), otherNameColumn}, list.warnings);
                codeColumn = named.value(header.at(2), -1);
                nameColumn = named.value(otherNameColumn, -1);
                titles = fields.size();
                for (const auto& [column, name] : {std::pair{codeColumn, header.at(2)},
                                                   std::pair{nameColumn, otherNameColumn}}) {
                    if (column < 0)
                        throw Error(QStringLiteral("%1 no tiene la columna %2.")
                                        .arg(source.titleLine(), name));
                }
                headerRead = true;
                return;
            }
            if (cancelled)
                return;
            ++records;
            if (progress && records % progressEvery == 0 && !progress(records))
                cancelled = true;
            const auto reject = [&](const QString& reason, int column) {
                list.rejected.append({line, last, reason, source.place(line, column)});
            };
            if (QString problem = fieldCountProblem(fields, titles); !problem.isEmpty())
                return reject(problem, -1);
            const QString other = fieldText(fields.at(codeColumn));
            if (other.trimmed().isEmpty())
                return reject(QStringLiteral("el código otro sistema está vacío"), codeColumn);
            ListedCode listed;
            if (QString problem = otherCodeProblem(kind, other, listed.code); !problem.isEmpty())
                return reject(problem, codeColumn);
            listed.name = fieldText(fields.at(nameColumn)).trimmed();
            if (characterCount(listed.name) > maxListedNameLength)
                return reject(
                    QStringLiteral("el nombre tiene más de %1 caracteres").arg(maxListedNameLength),
                    nameColumn);
            if (QString problem = codeProblem(listed.name, QStringLiteral("nombre"));
                !problem.isEmpty())
                return reject(problem, nameColumn);
            if (const qint64* first = seen.insertIfAbsent(listed.code, line))
                return reject(Mapping::AdditionRules::repeatedOtherCode(listed.code, *first),
                              codeColumn);
            listed.line = line;
            list.codes << listed;
        });
    list.separator = source.separator;
    if (!headerRead)
        throw Error(source.empty());
    if (cancelled)
        throw Mapping::cancelled();
    return list;
}

} // namespace MappingCsv
