#include "csv_files.h"

#include "addition_rules.h"
#include "code_index.h"

#include "database_connection.h"
#include "errors.h"
#include "field.h"

#include <QHash>
#include <QSet>
#include <QTemporaryFile>

#include <csv.h>

namespace MappingCsv {

const QStringList header = {QStringLiteral("tipo"), QStringLiteral("empresa"),
                            QStringLiteral("codigo_otro_sistema"), QStringLiteral("codigo_quendal"),
                            QStringLiteral("nombre_quendal")};

namespace {

constexpr qint64 progressEvery = 10000;
const QByteArray byteOrderMark("\xEF\xBB\xBF");

// One field as CSV writes it: quoted when it holds the separator, a quote, a line break or
// blanks at its ends, which a reader would otherwise split or trim.
QByteArray csvField(const QString& text, char separator) {
    const QByteArray utf8 = text.toUtf8();
    const bool plain = !utf8.contains(separator) && !utf8.contains('"') && !utf8.contains('\n') &&
                       !utf8.contains('\r') && !utf8.startsWith(' ') && !utf8.endsWith(' ');
    if (plain)
        return utf8;
    QByteArray quoted(utf8.size() * 2 + 2, Qt::Uninitialized);
    quoted.resize(qsizetype(
        csv_write(quoted.data(), size_t(quoted.size()), utf8.constData(), size_t(utf8.size()))));
    return quoted;
}

// Records of a CSV stream, through libcsv: each record's fields, with its line number.
class CsvReader {
public:
    using Handler = std::function<void(const QList<QByteArray>& fields, qint64 line)>;

    CsvReader(char separator, Handler handler)
        : handler_(std::move(handler)) {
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
        while (!in.atEnd()) {
            QByteArray chunk = in.read(1 << 16);
            if (first && chunk.startsWith(byteOrderMark))
                chunk.remove(0, byteOrderMark.size());
            first = false;
            if (csv_parse(&parser_, chunk.constData(), size_t(chunk.size()), field, record, this) !=
                size_t(chunk.size()))
                throw Error(QStringLiteral("No se pudo leer el CSV: %1")
                                .arg(QString::fromUtf8(csv_strerror(csv_error(&parser_)))));
        }
        csv_fini(&parser_, field, record, this);
    }

private:
    static void field(void* text, size_t size, void* self) {
        static_cast<CsvReader*>(self)->fields_.append(
            QByteArray(static_cast<const char*>(text), qsizetype(size)));
    }
    static void record(int, void* self) {
        auto* reader = static_cast<CsvReader*>(self);
        ++reader->line_;
        reader->handler_(reader->fields_, reader->line_);
        reader->fields_.clear();
    }

    csv_parser parser_{};
    Handler handler_;
    QList<QByteArray> fields_;
    qint64 line_ = 0;
};

// ',' or ';', whichever the header line holds more of outside quotes (a spreadsheet in a
// Spanish locale writes ';').
char detectSeparator(QIODevice& in) {
    in.seek(0);
    const QByteArray start = in.peek(1 << 16);
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (char c : start) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r'))
            break;
        else if (!quoted && c == ',')
            ++commas;
        else if (!quoted && c == ';')
            ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

struct Columns {
    int kind = -1;
    int other = -1;
    int quendal = -1;
    int needed = 0;
};

Columns readHeader(const QList<QByteArray>& fields) {
    Columns columns;
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = QString::fromUtf8(fields.at(i)).trimmed().toLower();
        if (name == header.at(0))
            columns.kind = i;
        else if (name == header.at(2))
            columns.other = i;
        else if (name == header.at(3))
            columns.quendal = i;
    }
    for (int column : {2, 3}) {
        if ((column == 2 ? columns.other : columns.quendal) < 0)
            throw Error(QStringLiteral("La primera línea del CSV no tiene la columna %1.")
                            .arg(header.at(column)));
    }
    columns.needed = std::max({columns.kind, columns.other, columns.quendal}) + 1;
    return columns;
}

// One line as an equivalence of the company, or the reason it is not one.
struct ParsedLine {
    Mapping::Equivalence equivalence;
    QString reason;
    bool skipped = false; // a line of another kind
};

ParsedLine parseLine(const QList<QByteArray>& fields, const Columns& columns,
                     const EquivalenceKind& kind, qint32 company) {
    ParsedLine parsed;
    if (fields.size() < columns.needed) {
        parsed.reason = QStringLiteral("la línea tiene %1 columnas y se esperaban %2")
                            .arg(fields.size())
                            .arg(columns.needed);
        return parsed;
    }
    if (columns.kind >= 0) {
        const QString named = QString::fromUtf8(fields.at(columns.kind)).trimmed();
        if (!named.isEmpty() && EquivalenceKinds::find(named) != &kind) {
            parsed.reason =
                QStringLiteral("es del tipo '%1', no de %2").arg(quotedStart(named), kind.name);
            return parsed;
        }
    }
    const QString other = QString::fromUtf8(fields.at(columns.other)).trimmed();
    const QString quendal = QString::fromUtf8(fields.at(columns.quendal)).trimmed();
    if (other.isEmpty()) {
        parsed.reason = QStringLiteral("el código otro sistema está vacío");
        return parsed;
    }
    if (kind.otherType == FieldType::Integer) {
        const std::optional<qint32> number = parseInteger32(other);
        if (!number) {
            parsed.reason = QStringLiteral("el código otro sistema '%1' no es un número entero "
                                           "entre -2147483648 y 2147483647")
                                .arg(quotedStart(other));
            return parsed;
        }
        parsed.equivalence.otherCode = *number;
    } else {
        if (characterCount(other) > kind.otherSize || !isStorableText(other)) {
            parsed.reason = QStringLiteral("el código otro sistema '%1' tiene más de %2 "
                                           "caracteres o caracteres que no se pueden grabar")
                                .arg(quotedStart(other))
                                .arg(kind.otherSize);
            return parsed;
        }
        parsed.equivalence.otherCode = other;
    }
    const std::optional<qint32> code = parseInteger32(quendal);
    if (!code) {
        parsed.reason = quendal.isEmpty()
                            ? QStringLiteral("el código Quendal está vacío")
                            : QStringLiteral("el código Quendal '%1' no es un número entero "
                                             "entre -2147483648 y 2147483647")
                                  .arg(quotedStart(quendal));
        return parsed;
    }
    parsed.equivalence.quendalCode = *code;
    parsed.equivalence.company = company;
    return parsed;
}

// Keeps a device that cannot be read twice in a temporary file.
QIODevice& seekable(QIODevice& in, QTemporaryFile& copy) {
    if (!in.isSequential())
        return in;
    if (!copy.open())
        throw Error(QStringLiteral("No se pudo crear un archivo temporal."));
    while (!in.atEnd())
        copy.write(in.read(1 << 16));
    copy.flush();
    return copy;
}

} // namespace

qint64 exportMappings(Mapping::Toolkit& toolkit, const QList<const EquivalenceKind*>& kinds,
                      std::optional<qint32> company, QIODevice& out, char separator,
                      const Mapping::Progress& progress) {
    const QByteArray separatorText(1, separator);
    out.write(header.join(QLatin1Char(separator)).toUtf8() + "\r\n");
    qint64 written = 0;
    bool cancelled = false;
    for (const EquivalenceKind* kind : kinds) {
        toolkit.forEachEquivalence(*kind, company, [&](const Mapping::Equivalence& e) {
            if (cancelled)
                return;
            QByteArray line = kind->name.toUtf8();
            line += separatorText + QByteArray::number(e.company) + separatorText +
                    csvField(e.otherCode.toString(), separator) + separatorText +
                    QByteArray::number(e.quendalCode) + separatorText +
                    csvField(e.quendalName, separator) + "\r\n";
            out.write(line);
            ++written;
            if (progress && written % progressEvery == 0 && !progress(written))
                cancelled = true;
        });
    }
    if (cancelled)
        throw Error(QStringLiteral("Cancelado."));
    return written;
}

ImportReport importMappings(Mapping::Toolkit& toolkit, const EquivalenceKind& kind, qint32 company,
                            QIODevice& original, bool dryRun, const Mapping::Progress& progress) {
    toolkit.company(company);
    QTemporaryFile copy;
    QIODevice& in = seekable(original, copy);
    ImportReport report;
    report.separator = detectSeparator(in);

    // First reading: every line checked, nothing written.
    Mapping::AdditionRules rules(toolkit, kind, company);
    Columns columns;
    CodeIndex<qint64> otherInFile;
    QHash<qint32, qint64> quendalInFile;
    bool cancelled = false;
    CsvReader checker(report.separator, [&](const QList<QByteArray>& fields, qint64 line) {
        if (line == 1) {
            columns = readHeader(fields);
            return;
        }
        if (cancelled)
            return;
        ++report.lines;
        if (progress && report.lines % progressEvery == 0 && !progress(report.lines))
            cancelled = true;
        const ParsedLine parsed = parseLine(fields, columns, kind, company);
        const auto reject = [&report, line](const QString& reason) {
            report.rejected.append({line, reason});
        };
        if (!parsed.reason.isEmpty())
            return reject(parsed.reason);
        const Mapping::Equivalence& e = parsed.equivalence;
        // A code twice in the file is told by the line it stands on first.
        if (const qint64* first = otherInFile.find(e.otherCode))
            return reject(QStringLiteral("el código otro sistema %1 ya está en la línea %2")
                              .arg(e.otherCode.toString(), QString::number(*first)));
        otherInFile.insert(e.otherCode, line);
        if (kind.quendalCodeUnique) {
            if (const auto first = quendalInFile.constFind(e.quendalCode);
                first != quendalInFile.cend())
                return reject(QStringLiteral("el código Quendal %1 ya está en la línea %2")
                                  .arg(QString::number(e.quendalCode), QString::number(*first)));
            quendalInFile.insert(e.quendalCode, line);
        }
        const Mapping::AdditionRules::Decision decision = rules.check(e);
        if (decision.verdict == Mapping::AdditionRules::Verdict::AlreadyThere)
            return reject(QStringLiteral("la equivalencia %1 → %2 ya existe")
                              .arg(e.otherCode.toString(), QString::number(e.quendalCode)));
        if (decision.verdict == Mapping::AdditionRules::Verdict::Refused)
            return reject(decision.reason);
        ++report.accepted;
    });
    checker.readAll(in);
    if (columns.needed == 0)
        throw Error(QStringLiteral("El CSV está vacío: falta la línea de títulos."));
    if (cancelled)
        throw Mapping::cancelled();
    if (dryRun || !report.rejected.isEmpty() || report.accepted == 0)
        return report;

    // Second reading: the lines, all good, written in one transaction.
    const qint64 checked = report.lines;
    Mapping::Inserter inserter(toolkit.connection(), kind, [&progress, checked](qint64 done) {
        return !progress || progress(checked + done);
    });
    CsvReader writer(report.separator, [&](const QList<QByteArray>& fields, qint64 line) {
        if (line > 1)
            inserter.add(parseLine(fields, columns, kind, company).equivalence);
    });
    writer.readAll(in);
    inserter.commit();
    report.written = true;
    return report;
}

} // namespace MappingCsv
