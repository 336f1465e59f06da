/*
 * Makes a workbook's zip bytes ready to read, in memory. readablePackage opens them through
 * Archive, refuses a package whose entries declare more than 1 GB unpacked, and returns the bytes
 * untouched for .ods or for an .xlsx that needs nothing. Otherwise it loads every part into a
 * Package and rewrites the parts: makeTargetsRelative strips leading slashes from relationship
 * targets, then sharedStringsForInlineStrings turns inline string cells into shared strings. That
 * order is required, because sharedStringsPart resolves targets as relative to "xl/". Each rewrite
 * goes through rewriteXml's token copy, and zipped packs the parts again in their original order.
 */
#include "workbook_package.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zip.h>

#include <functional>
#include <map>

namespace Workbook {

namespace {

// The most a workbook may unpack to, summed over the sizes its entries declare: 2^30 =
// 1,073,741,824 bytes, the "1 GB" of readablePackage's message.
constexpr zip_uint64_t maxUnpackedBytes = zip_uint64_t(1) << 30;

// Matched exactly against a Relationship's Type to find the shared strings part, and written as
// the Type of the relationship that is added when there is none.
const QString sharedStringsType = QStringLiteral(
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings");

// A zip archive opened on bytes in memory, read-only.
class Archive {
public:
    // With freep 0 the source reads `bytes` in place and never frees them, so they must outlive
    // the Archive.
    Archive(const QByteArray& bytes, FileFormat format)
        : format_(format) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source)
            zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        // zip_open_from_source did not take the source, so it is freed here; the message is taken
        // before zip_error_fini releases it.
        if (!zip_) {
            const QString why = QString::fromUtf8(zip_error_strerror(&error));
            if (source)
                zip_source_free(source);
            zip_error_fini(&error);
            throw damagedWorkbook(format_, QStringLiteral("no es un zip (%1)").arg(why));
        }
        zip_error_fini(&error);
    }
    // Discarding closes without writing anything back, which is all a read-only archive needs.
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    zip_int64_t count() const { return zip_get_num_entries(zip_, 0); }
    // Name and size must both be known, because readablePackage keys parts by the name and reads
    // exactly the size.
    zip_stat_t stat(zip_uint64_t index) const {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE))
            throw damagedWorkbook(format_, QStringLiteral("una parte no se puede leer"));
        return stat;
    }
    QByteArray read(zip_uint64_t index, zip_uint64_t size) const {
        zip_file_t* file = zip_fopen_index(zip_, index, 0);
        if (!file)
            throw damagedWorkbook(format_, QString::fromUtf8(zip_strerror(zip_)));
        QByteArray data(qsizetype(size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, data.data(), size);
        zip_fclose(file);
        // A read shorter than the declared size means the entry is truncated, or its data does not
        // inflate to what the directory claims.
        if (read != zip_int64_t(size))
            throw damagedWorkbook(format_, QStringLiteral("una parte está cortada o dañada"));
        return data;
    }

private:
    FileFormat format_;
    zip_t* zip_ = nullptr;
};

// The parts of a package by name, and their order in it.
struct Package {
    // Sorted by name for lookup, which loses the archive's order, so order keeps it for zipped.
    std::map<QString, QByteArray> parts;
    QStringList order;
};

// An element's name without its prefix, and another name with the same prefix: parts are
// copied as they are written, prefixes and namespace declarations untouched.
QString localName(const QXmlStreamReader& reader) {
    // "x:row" gives "row"; a name without a prefix is returned whole.
    return reader.qualifiedName().toString().section(u':', -1);
}
QString samePrefix(const QXmlStreamReader& reader, const QString& local) {
    const QString qualified = reader.qualifiedName().toString();
    // With the reader on "x:sst", samePrefix(reader, "si") gives "x:si"; on "sst" it gives "si".
    return qualified.contains(u':') ? qualified.section(u':', 0, 0) + u':' + local : local;
}

// Copies an XML part token by token, handing each start element to `handle` first: when it
// returns true it has written (and read past) the element itself.
QByteArray
rewriteXml(const QByteArray& xml,
           const std::function<bool(QXmlStreamReader&, QXmlStreamWriter&)>& handle,
           const std::function<void(QXmlStreamReader&, QXmlStreamWriter&)>& beforeEnd = {}) {
    QByteArray out;
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    QXmlStreamWriter writer(&out);
    // Counts open elements that were copied, so that depth returns to 0 only at the root's end
    // tag.
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // A handled element is not counted: handle must have read through its end tag, or that
            // end tag would unbalance depth.
            if (handle(reader, writer))
                continue;
            ++depth;
        } else if (reader.isEndElement()) {
            // beforeEnd writes before the root's end tag is copied, so anything it adds lands
            // inside the root: for <sst><si/></sst>, depth goes 1, 2, 1, 0 at </sst>.
            if (--depth == 0 && beforeEnd)
                beforeEnd(reader, writer);
        }
        // A parse error yields an Invalid token, which is not copied; the error is thrown after
        // the loop.
        if (reader.tokenType() != QXmlStreamReader::Invalid)
            writer.writeCurrentToken(reader);
    }
    if (reader.hasError())
        throw damagedWorkbook(FileFormat::Xlsx,
                              QStringLiteral("XML mal formado (%1)").arg(reader.errorString()));
    return out;
}

// The text of an inline string cell's <is>, read to the cell's end: its <t> texts joined
// (runs of rich text included, phonetic guides left out).
QString inlineText(QXmlStreamReader& reader) {
    QString text;
    int phonetic = 0;
    // depth starts at 1 for the cell's own start element, which the reader is on, so the loop ends
    // just after </c>.
    for (int depth = 1; depth > 0 && !reader.atEnd();) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (localName(reader) == QLatin1String("rPh"))
                ++phonetic;
            else if (localName(reader) == QLatin1String("t") && phonetic == 0)
                text += reader.readElementText(), --depth;
        } else if (reader.isEndElement()) {
            --depth;
            if (localName(reader) == QLatin1String("rPh"))
                --phonetic;
        }
    }
    return text;
}

// A relationship target named from the package's root, made relative to `base` (the folder
// of the part the relationships are of).
QString relativeTarget(const QString& target, const QString& base) {
    // Base "xl" and target "/xl/worksheets/sheet1.xml" give "worksheets/sheet1.xml"; an empty base
    // and "/xl/workbook.xml" give "xl/workbook.xml".
    return QDir(QLatin1Char('/') + base).relativeFilePath(target);
}

// Rewrites each relationship target that starts with '/' so that it is relative to the folder its
// .rels file describes.
void makeTargetsRelative(Package& package) {
    for (auto& [name, data] : package.parts) {
        // A byte search skips every part with no root-based target without parsing it.
        if (!name.endsWith(QLatin1String(".rels")) || !data.contains("Target=\"/"))
            continue;
        // "xl/_rels/workbook.xml.rels" gives "xl/_rels" and then "xl"; "_rels/.rels" gives "." and
        // then, below, an empty base.
        const QString base = QFileInfo(QFileInfo(name).path()).path();
        data = rewriteXml(data, [&](QXmlStreamReader& reader, QXmlStreamWriter& writer) {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (localName(reader) != QLatin1String("Relationship") ||
                !attributes.value(QLatin1String("Target")).startsWith(u'/') ||
                attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                return false;
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (attribute.name() == QLatin1String("Target"))
                    writer.writeAttribute(
                        QStringLiteral("Target"),
                        relativeTarget(attribute.value().toString(),
                                       base == QLatin1String(".") ? QString() : base));
                else
                    writer.writeAttribute(attribute);
            }
            // The Relationship's content is skipped rather than copied; only the element and its
            // attributes are written again.
            reader.skipCurrentElement();
            writer.writeEndElement();
            return true;
        });
    }
}

// The shared strings part the workbook names, or none.
QString sharedStringsPart(const Package& package) {
    const auto rels = package.parts.find(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (rels == package.parts.end())
        return QString();
    QXmlStreamReader reader(rels->second);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && localName(reader) == QLatin1String("Relationship") &&
            reader.attributes().value(QLatin1String("Type")) == sharedStringsType)
            return QDir::cleanPath(QStringLiteral("xl/") +
                                   reader.attributes().value(QLatin1String("Target")).toString());
    }
    return QString();
}

// Replaces every inline string cell in the worksheets with a shared string cell, appending the
// texts to the shared strings part, which is created when the workbook has none.
void sharedStringsForInlineStrings(Package& package) {
    QString stringsPart = sharedStringsPart(package);
    qsizetype existing = 0;
    // New strings go after those already there, so their indices start at the count of existing
    // <si>.
    if (!stringsPart.isEmpty()) {
        QXmlStreamReader reader(package.parts[stringsPart]);
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && localName(reader) == QLatin1String("si"))
                ++existing;
        }
    }
    QStringList added;
    for (auto& [name, data] : package.parts) {
        if (!name.startsWith(QLatin1String("xl/worksheets/")) ||
            !name.endsWith(QLatin1String(".xml")) || !data.contains("inlineStr"))
            continue;
        // Only the <v> holding the new index is written inside the cell; inlineText has read past
        // everything else the cell held.
        data = rewriteXml(data, [&](QXmlStreamReader& reader, QXmlStreamWriter& writer) {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (localName(reader) != QLatin1String("c") ||
                attributes.value(QLatin1String("t")) != QLatin1String("inlineStr"))
                return false;
            const QString value = samePrefix(reader, QStringLiteral("v"));
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (attribute.name() == QLatin1String("t"))
                    writer.writeAttribute(QStringLiteral("t"), QStringLiteral("s"));
                else
                    writer.writeAttribute(attribute);
            }
            added << inlineText(reader);
            // With 3 strings already present, the first inline cell is appended as the 1st added
            // and gets index 3 + 1 - 1 = 3; the next gets 4.
            writer.writeTextElement(value, QString::number(existing + added.size() - 1));
            writer.writeEndElement();
            return true;
        });
    }
    // No sheet had an inline cell that matched, so no part beyond the sheets is touched.
    if (added.isEmpty())
        return;
    const QString main =
        QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    // Written with the prefix the part's root has, if any.
    const auto writeStrings = [&](const QXmlStreamReader* root, QXmlStreamWriter& writer) {
        const auto named = [root](const QString& local) {
            return root ? samePrefix(*root, local) : local;
        };
        for (const QString& text : std::as_const(added)) {
            writer.writeStartElement(named(QStringLiteral("si")));
            writer.writeStartElement(named(QStringLiteral("t")));
            // Keeps leading and trailing spaces of a text as they were in the cell.
            writer.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            writer.writeCharacters(text);
            writer.writeEndElement();
            writer.writeEndElement();
        }
    };
    // The new <si> are appended just before the existing part's root end tag, after the strings
    // already indexed.
    if (!stringsPart.isEmpty()) {
        package.parts[stringsPart] = rewriteXml(
            package.parts[stringsPart], [](QXmlStreamReader&, QXmlStreamWriter&) { return false; },
            [&](QXmlStreamReader& reader, QXmlStreamWriter& writer) {
                writeStrings(&reader, writer);
            });
        return;
    }
    // A workbook without the part: it is made, and named where a workbook names it.
    stringsPart = QStringLiteral("xl/sharedStrings.xml");
    QByteArray strings;
    {
        QXmlStreamWriter writer(&strings);
        writer.writeStartDocument();
        writer.writeStartElement(QStringLiteral("sst"));
        writer.writeAttribute(QStringLiteral("xmlns"), main);
        writeStrings(nullptr, writer);
        writer.writeEndElement();
        writer.writeEndDocument();
    }
    package.parts[stringsPart] = strings;
    package.order << stringsPart;
    // The workbook's relationships get one that names the new part, relative to "xl/" as
    // sharedStringsPart resolves it.
    QByteArray& rels = package.parts[QStringLiteral("xl/_rels/workbook.xml.rels")];
    rels = rewriteXml(
        rels, [](QXmlStreamReader&, QXmlStreamWriter&) { return false; },
        [](QXmlStreamReader& reader, QXmlStreamWriter& writer) {
            writer.writeStartElement(samePrefix(reader, QStringLiteral("Relationship")));
            writer.writeAttribute(QStringLiteral("Id"), QStringLiteral("rIdQuendalStrings"));
            writer.writeAttribute(QStringLiteral("Type"), sharedStringsType);
            writer.writeAttribute(QStringLiteral("Target"), QStringLiteral("sharedStrings.xml"));
            writer.writeEndElement();
        });
    // The package's content types get an Override that declares the new part's type.
    QByteArray& types = package.parts[QStringLiteral("[Content_Types].xml")];
    types = rewriteXml(
        types, [](QXmlStreamReader&, QXmlStreamWriter&) { return false; },
        [](QXmlStreamReader& reader, QXmlStreamWriter& writer) {
            writer.writeStartElement(samePrefix(reader, QStringLiteral("Override")));
            writer.writeAttribute(QStringLiteral("PartName"),
                                  QStringLiteral("/xl/sharedStrings.xml"));
            writer.writeAttribute(QStringLiteral("ContentType"),
                                  QStringLiteral("application/vnd.openxmlformats-officedocument."
                                                 "spreadsheetml.sharedStrings+xml"));
            writer.writeEndElement();
        });
}

// The package zipped again, in memory.
QByteArray zipped(const Package& package) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source that receives the new archive when the zip is closed.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw Error(QStringLiteral("No se pudo preparar la lectura del libro."));
    // An extra reference keeps the buffer alive after zip_close or zip_discard releases it, so its
    // bytes can be read back.
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    bool written = zip != nullptr;
    for (const QString& name : package.order) {
        if (!written)
            break;
        const QByteArray& data = package.parts.at(name);
        // The part's bytes are used in place, so package must stay unchanged until zip_close
        // writes them.
        zip_source_t* part = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        written = part && zip_file_add(zip, name.toUtf8().constData(), part, ZIP_FL_ENC_UTF_8) >= 0;
        if (!written && part)
            zip_source_free(part);
    }
    // zip_close writes the archive into the buffer; on any failure the zip is discarded instead
    // and nothing is read back.
    if (zip && (!written || zip_close(zip) != 0)) {
        zip_discard(zip);
        written = false;
    }
    QByteArray bytes;
    if (written && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        bytes.resize(qsizetype(std::max<zip_int64_t>(size, 0)));
        // The buffer's size is found by seeking to its end, then the whole of it is read in one
        // call, which must return every byte.
        written = zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size())) == size;
        zip_source_close(buffer);
    }
    // Drops the reference zip_source_keep added, on every path.
    zip_source_free(buffer);
    zip_error_fini(&error);
    if (!written)
        throw Error(QStringLiteral("No se pudo preparar la lectura del libro."));
    return bytes;
}

} // namespace

// Csv falls through to ".xlsx", so only Ods gets its own extension.
QString extensionOf(FileFormat format) {
    return format == FileFormat::Ods ? QStringLiteral(".ods") : QStringLiteral(".xlsx");
}

Error damagedWorkbook(FileFormat format, const QString& why) {
    return Error(QStringLiteral("El archivo no es un libro %1 legible (está dañado o no es de "
                                "ese formato): %2.")
                     .arg(extensionOf(format), why));
}

// Returns bytes that can be read as the workbook: the same bytes when nothing needs rewriting, or
// a new archive with the parts rewritten.
QByteArray readablePackage(const QByteArray& bytes, FileFormat format) {
    const Archive archive(bytes, format);
    zip_uint64_t unpacked = 0;
    std::vector<std::pair<QString, zip_stat_t>> entries;
    // Only declared sizes are added up, before any entry is inflated, so an oversized package is
    // refused without unpacking it.
    for (zip_int64_t i = 0; i < archive.count(); ++i) {
        const zip_stat_t stat = archive.stat(zip_uint64_t(i));
        unpacked += stat.size;
        if (unpacked > maxUnpackedBytes)
            throw Error(QStringLiteral("No se lee el libro: descomprimido ocuparía más de 1 GB."));
        entries.emplace_back(QString::fromUtf8(stat.name), stat);
    }
    // An .ods is only checked to be a zip within the limit; nothing in it is rewritten.
    if (format != FileFormat::Xlsx)
        return bytes;
    // Each part read once to look and let go, so that a workbook that needs nothing keeps
    // none of them in memory; only one to rewrite is read again, whole.
    bool inlineStrings = false;
    bool rootTargets = false;
    for (const auto& [name, stat] : entries) {
        const bool sheet = name.startsWith(QLatin1String("xl/worksheets/")) &&
                           name.endsWith(QLatin1String(".xml"));
        const bool rels = name.endsWith(QLatin1String(".rels"));
        if (!sheet && !rels)
            continue;
        // Only sheets and .rels parts are scanned, and each is let go at the end of its iteration.
        const QByteArray data = archive.read(stat.index, stat.size);
        inlineStrings = inlineStrings || (sheet && data.contains("t=\"inlineStr\""));
        rootTargets = rootTargets || (rels && data.contains("Target=\"/"));
    }
    if (!inlineStrings && !rootTargets)
        return bytes;
    // Only now is every part held in memory at once, for rewriting and zipping again.
    Package package;
    for (const auto& [name, stat] : entries) {
        package.parts[name] = archive.read(stat.index, stat.size);
        package.order << name;
    }
    makeTargetsRelative(package);
    if (inlineStrings)
        sharedStringsForInlineStrings(package);
    return zipped(package);
}

} // namespace Workbook
