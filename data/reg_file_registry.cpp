/*
 * Reads a Windows registry export into the values of one key. The file is checked for kind and
 * size, decoded, split into logical lines and parsed section by section, and every line is checked
 * even outside the wanted key. Only the wanted key's values are kept, by lower-case name; string
 * and hex(2) values keep their text, the other types are checked for syntax and stored as Other,
 * so reading them throws. openKey fills the values and sets open_, the readers answer nothing
 * before it succeeds, and closeKey drops both.
 */
#include "reg_file_registry.h"

#include "diagnostics.h"
#include "errors.h"
#include "field.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

namespace {

// Joined in front of the path openKey receives, so the path is compared with full section names.
const QLatin1String rootKey("hkey_local_machine");

// Sections compare without case or trailing backslashes: " [HKEY_LOCAL_MACHINE\Software\] " and
// "hkey_local_machine\software" give the same name.
QString keyName(QString name) {
    name = name.trimmed().toLower();
    while (name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    return name;
}

// A byte order mark selects UTF-16 in either order; otherwise the bytes must be valid UTF-8, with
// or without its mark, or the whole file, mark bytes included, is read as Latin-1.
QString decodeFile(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    // Files written by REGEDIT4 are in the Windows code page, close enough to Latin-1.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// Physical lines, ended by CR LF, LF or a CR alone (old Mac files), joined where a hex list
// goes on after a trailing backslash.
QList<QPair<int, QString>> logicalLines(const QString& text) {
    // Each logical line keeps the number of its first physical line. Continued parts are trimmed
    // before joining: "hex:01,\" then "  02" give "hex:01,02". A section header ending in a
    // backslash is never joined, and a backslash on the last line still returns its pending text.
    QList<QPair<int, QString>> lines;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    const QStringList physical = text.split(lineEnd);
    QString pending;
    int startLine = 0;
    for (int i = 0; i < physical.size(); ++i) {
        QString line = physical.at(i);
        // startLine moves only when no continuation is pending, so a joined value reports where it
        // began.
        if (pending.isEmpty())
            startLine = i + 1;
        if (line.endsWith(QLatin1Char('\\')) && !line.trimmed().startsWith(QLatin1Char('['))) {
            line.chop(1);
            pending += line.trimmed();
            continue;
        }
        lines.append({startLine, pending + (pending.isEmpty() ? line : line.trimmed())});
        pending.clear();
    }
    if (!pending.isEmpty())
        lines.append({startLine, pending});
    return lines;
}

// Reads a quoted text at `pos` (on the opening quote); leaves `pos` after the closing one.
bool readQuoted(const QString& line, qsizetype& pos, QString& out) {
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c == QLatin1Char('\\') && pos + 1 < line.size())
            ++pos;
        out += line.at(pos);
    }
    return false;
}

// An empty list, as in "hex:", is zero bytes. Each part is read as hexadecimal and must fit in a
// byte, so "1ff" fails, and an empty part between two commas fails too.
bool readHexBytes(const QString& list, QByteArray& out) {
    out.clear();
    if (list.trimmed().isEmpty())
        return true;
    for (const QString& part : list.split(QLatin1Char(','))) {
        bool ok = false;
        const uint byte = part.trimmed().toUInt(&ok, 16);
        if (!ok || byte > 0xFF)
            return false;
        out.append(static_cast<char>(byte));
    }
    return true;
}

} // namespace

// An empty variable counts as unset.
QString RegFileRegistry::defaultPath() {
    const QString overridden = qEnvironmentVariable(pathVariable);
    return overridden.isEmpty() ? QString::fromLatin1(systemPath) : overridden;
}

RegFileRegistry::RegFileRegistry(QString filePath)
    : filePath_(std::move(filePath)) {}

// The previous key is dropped first, so any failure, returned or thrown, leaves nothing readable.
// A missing or unreadable file returns false with its reason in whyNoKey_; a file of the wrong
// kind or size, or a malformed line, throws.
bool RegFileRegistry::openKey(const QString& path) {
    closeKey();
    whyNoKey_.clear();
    const QFileInfo info(filePath_);
    const QString shownPath = QDir::toNativeSeparators(filePath_);
    if (!info.exists()) {
        qCInfo(lcSettings) << "no hay archivo de configuración en" << filePath_;
        whyNoKey_ = QStringLiteral("No hay archivo de configuración en %1.").arg(shownPath);
        return false;
    }
    // Only a regular file of a sane size: a pipe would hang start-up, a device or a huge
    // file would take all memory before any window shows.
    if (!info.isFile())
        throw Error(QStringLiteral("Settings file %1 is not a regular file").arg(filePath_));
    if (info.size() > maximumFileSize)
        throw Error(QStringLiteral("Settings file %1 is larger than %2 bytes")
                        .arg(filePath_, QString::number(maximumFileSize)));
    // Read access suffices: the tool never writes the file, and a file every user could
    // write would let anyone choose everyone's database.
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings) << "no se puede leer el archivo de configuración" << filePath_ << ":"
                              << file.errorString();
        whyNoKey_ = QStringLiteral("No se puede leer el archivo de configuración %1: %2.")
                        .arg(shownPath, file.errorString());
        return false;
    }
    // One byte past the limit is read, so a file that grew after the size check is still caught.
    const QByteArray bytes = file.read(maximumFileSize + 1);
    file.close();
    if (bytes.size() > maximumFileSize)
        throw Error(QStringLiteral("Settings file %1 is larger than %2 bytes")
                        .arg(filePath_, QString::number(maximumFileSize)));
    const QString text = decodeFile(bytes);

    // With path "\Software\X", wanted is "hkey_local_machine\software\x".
    const QString wanted = keyName(rootKey + path);
    bool keyFound = false;
    bool inWantedKey = false;
    bool sectionSeen = false;
    QHash<QString, Value> values;
    // Returns the Error rather than throwing it, so each call site reads as a throw.
    const auto fail = [this](int line, const QString& content) {
        return Error(QStringLiteral("Settings file %1, line %2: cannot read \"%3\"")
                         .arg(filePath_, QString::number(line), quotedStart(content.trimmed())));
    };

    for (const auto& [number, line] : logicalLines(text)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')))
                throw fail(number, line);
            sectionSeen = true;
            const QString section = trimmed.mid(1, trimmed.size() - 2);
            const bool deleted = section.startsWith(QLatin1Char('-'));
            const QString name = keyName(deleted ? section.mid(1) : section);
            // A deleting section ([-...]) is never the wanted key and ends it. A subkey of the
            // wanted key also counts as found, so a file holding only a subkey still opens, with
            // no values.
            inWantedKey = !deleted && name == wanted;
            if (!deleted && (name == wanted || name.startsWith(wanted + QLatin1Char('\\'))))
                keyFound = true;
            continue;
        }
        // Before the first section only the editor's header line may stand.
        if (!sectionSeen) {
            if (trimmed.startsWith(QLatin1String("Windows Registry Editor")) ||
                trimmed == QLatin1String("REGEDIT4"))
                continue;
            throw fail(number, line);
        }

        QString name;
        qsizetype pos = 0;
        // A value written as @ is the default one and is stored under the empty name.
        if (trimmed.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!trimmed.startsWith(QLatin1Char('"')) || !readQuoted(trimmed, pos, name)) {
            throw fail(number, line);
        }
        // Only spaces may stand between the name and the equals sign.
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='), pos);
        if (equals < 0 || !trimmed.mid(pos, equals - pos).trimmed().isEmpty())
            throw fail(number, line);
        const QString data = trimmed.mid(equals + 1).trimmed();

        Value value;
        bool removed = false;
        if (data.startsWith(QLatin1Char('"'))) {
            // The closing quote must end the data; anything after it fails the line.
            qsizetype dataPos = 0;
            if (!readQuoted(data, dataPos, value.text) || dataPos != data.size())
                throw fail(number, line);
            value.kind = ValueKind::String;
        } else if (data == QLatin1String("-")) {
            removed = true;
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            // Only the hexadecimal syntax is checked, so "dword:" with no digits fails; the value
            // stays Other.
            data.mid(6).toUInt(&ok, 16);
            if (!ok)
                throw fail(number, line);
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            const qsizetype colon = data.indexOf(QLatin1Char(':'));
            QByteArray bytes;
            if (colon < 0 || !readHexBytes(data.mid(colon + 1), bytes))
                throw fail(number, line);
            // hex(2) data is UTF-16LE text whose trailing nulls are cut; any other hex type stays
            // Other.
            if (data.left(colon).compare(QLatin1String("hex(2)"), Qt::CaseInsensitive) == 0) {
                value.kind = ValueKind::ExpandableString;
                value.text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
                while (value.text.endsWith(QChar(0)))
                    value.text.chop(1);
            }
        } else {
            throw fail(number, line);
        }

        // Other keys' lines were parsed only to check them. A key split over two sections merges
        // them; a later value of the same name replaces the earlier one, and "-" removes it.
        if (!inWantedKey)
            continue;
        if (removed)
            values.remove(name.toLower());
        else
            values.insert(name.toLower(), value);
    }

    if (!keyFound) {
        qCInfo(lcSettings) << "el archivo de configuración" << filePath_ << "no tiene la clave"
                           << path;
        whyNoKey_ = QStringLiteral("El archivo de configuración %1 no tiene la clave de Quendal.")
                        .arg(shownPath);
        return false;
    }
    qCInfo(lcSettings) << "configuración leída de" << filePath_ << "clave" << path;
    // Set only once the whole file has parsed, so a throw never leaves half a key readable.
    values_ = values;
    open_ = true;
    return true;
}

bool RegFileRegistry::valueExists(const QString& name) const {
    return open_ && values_.contains(name.toLower());
}

// A closed registry or unknown name gives an empty string; a value stored as Other throws.
QString RegFileRegistry::readString(const QString& name) const {
    const auto it = values_.constFind(name.toLower());
    if (!open_ || it == values_.cend())
        return QString();
    if (it->kind == ValueKind::Other)
        throw Error(QStringLiteral("Invalid data type for '%1'").arg(name));
    return it->text;
}

void RegFileRegistry::closeKey() {
    open_ = false;
    values_.clear();
}
