/*
 * Describes dataset fields and checks the values written to them. FieldDef is built once with
 * chained setters. Field binds it to a Dataset and a column index and reads and writes every value
 * through the dataset's current record. converted is the gate for new values: it yields a 32-bit
 * integer or a sized, storable text. Otherwise it throws Error, quoting the value through
 * quotedStart and visibleText so that control characters show as codes.
 */
#include "field.h"

#include "dataset.h"
#include "errors.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

FieldDef FieldDef::integer(QString name, bool required) {
    FieldDef def;
    def.name = std::move(name);
    def.type = FieldType::Integer;
    def.required = required;
    return def;
}

FieldDef FieldDef::text(QString name, int size, bool required) {
    FieldDef def;
    def.name = std::move(name);
    def.type = FieldType::Text;
    def.size = size;
    def.required = required;
    return def;
}

FieldDef& FieldDef::label(QString text) {
    displayLabel = std::move(text);
    return *this;
}

FieldDef& FieldDef::width(int characters) {
    displayWidth = characters;
    return *this;
}

FieldDef& FieldDef::hidden() {
    visible = false;
    return *this;
}

FieldDef& FieldDef::readOnlyField() {
    readOnly = true;
    return *this;
}

QString fieldTypeName(FieldType type) {
    return type == FieldType::Integer ? QStringLiteral("Integer") : QStringLiteral("String");
}

qsizetype characterCount(const QString& text) {
    qsizetype lowSurrogates = 0;
    for (QChar c : text)
        lowSurrogates += c.isLowSurrogate() ? 1 : 0;
    // Each pair ends in one low surrogate, so each pair is subtracted once. "a" followed by an
    // emoji has three UTF-16 units and counts 2.
    return text.size() - lowSurrogates;
}

std::optional<qint32> parseInteger32(const QString& text) {
    const QString trimmed = text.trimmed();
    // Digits of other scripts are no number here; the rest is read as bytes.
    for (const QChar c : trimmed) {
        // Anything past ASCII is refused before toLatin1, so the byte parser sees exactly the
        // characters that were typed.
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    return parseInteger32(QByteArrayView(trimmed.toLatin1()));
}

std::optional<qint32> parseInteger32(QByteArrayView text) {
    // A sign and digits, nothing else: the number's own parser stops at a NUL.
    const qsizetype first = text.startsWith('+') || text.startsWith('-') ? 1 : 0;
    if (text.size() == first)
        return std::nullopt;
    // Clamping at max + 2 keeps any too-large magnitude out of range after negation.
    // "-99999999999" clamps to 2147483649, whose negative lies below the minimum. A clamp at max +
    // 1 would make it the minimum itself.
    constexpr qint64 beyond = qint64(std::numeric_limits<qint32>::max()) + 2;
    qint64 number = 0;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (text.at(i) < '0' || text.at(i) > '9')
            return std::nullopt;
        // Leading zeros may be many; a value past the range stops growing.
        number = std::min(number * 10 + (text.at(i) - '0'), beyond);
    }
    // "-2147483648" reads 2147483648, one past the maximum, and is accepted only because the sign
    // makes it the minimum.
    if (text.startsWith('-'))
        number = -number;
    if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(number);
}

QString quotedStart(const QString& text) {
    constexpr qsizetype shown = 40;
    return visibleText(text.size() <= shown ? text : text.left(shown) + QStringLiteral("…"));
}

namespace {

// U+FEFF, a byte-order mark inside a text, shows nothing and makes two equal-looking codes
// differ.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

} // namespace

std::optional<char32_t> firstControlCharacter(const QString& text) {
    for (QChar c : text) {
        if (isControl(c.unicode()))
            return c.unicode();
    }
    return std::nullopt;
}

QString visibleText(const QString& text) {
    if (!firstControlCharacter(text))
        return text;
    QString shown;
    for (QChar c : text) {
        if (isControl(c.unicode()))
            shown += QStringLiteral("\\u") +
                     QStringLiteral("%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}

bool isStorableText(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            return false;
        // A high surrogate followed by a low one is a whole pair, and both units are skipped. Any
        // other surrogate is half a pair and is refused.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return false;
    }
    return true;
}

bool isValue(const QVariant& value) {
    if (value.isNull())
        return false;
    if (value.typeId() != QMetaType::QString)
        return true;
    const QString text = value.toString();
    // A non-text value counts whenever it is not null. A text counts only with some non-blank
    // character, so "" and "   " do not.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c != QLatin1Char(' '); });
}

Field::Field(Dataset& dataset, int index, FieldDef def)
    : dataset_(dataset)
    , index_(index)
    , def_(std::move(def)) {}

QString Field::displayLabel() const {
    return def_.displayLabel.isEmpty() ? def_.name : def_.displayLabel;
}

int Field::displayWidth() const {
    if (def_.displayWidth > 0)
        return def_.displayWidth;
    // An integer code with no width shows 10 wide; DESC_QUENDAL, of size 50, shows 50.
    return def_.type == FieldType::Text ? def_.size : 10;
}

QString Field::componentName() const {
    return dataset_.name() + def_.name;
}

QVariant Field::value() const {
    return dataset_.currentValue(index_);
}

bool Field::isNull() const {
    return value().isNull();
}

qint32 Field::asInteger() const {
    return value().toInt();
}

QString Field::asString() const {
    return value().toString();
}

void Field::setValue(const QVariant& value) {
    dataset_.setFieldValue(index_, value);
}

QVariant Field::converted(const QVariant& value) const {
    if (value.isNull())
        return QVariant();
    if (def_.type == FieldType::Text) {
        const QString text = value.toString();
        // An empty text is no value, as in the databases the tool was made for.
        if (text.isEmpty())
            return QVariant();
        // Characters are counted as characterCount does, so a surrogate pair counts once. A size
        // of 0 sets no limit.
        if (def_.size > 0 && characterCount(text) > def_.size)
            throw Error(QStringLiteral("'%1' is too long for field '%2': at most %3 characters")
                            .arg(quotedStart(text), def_.name, QString::number(def_.size)));
        if (!isStorableText(text))
            throw Error(QStringLiteral("'%1' holds a character that cannot be stored in field "
                                       "'%2'")
                            .arg(quotedStart(text), def_.name));
        return text;
    }
    // Three branches report the same message, each quoting the value as given, untrimmed.
    const auto invalid = [this](const QString& shown) {
        return Error(QStringLiteral("'%1' is not a valid integer value for field '%2'; the "
                                    "allowed range is %3 to %4")
                         .arg(quotedStart(shown), def_.name,
                              QString::number(std::numeric_limits<qint32>::min()),
                              QString::number(std::numeric_limits<qint32>::max())));
    };
    bool ok = false;
    qlonglong number = 0;
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QVariant();
        const std::optional<qint32> parsed = parseInteger32(text);
        if (!parsed)
            throw invalid(value.toString());
        number = *parsed;
        break;
    }
    case QMetaType::Double: {
        const double real = value.toDouble();
        // A whole double such as 12.0 passes and 12.5 fails. Magnitudes past 1e18 are refused
        // before the cast to qlonglong.
        if (real != std::trunc(real) || std::abs(real) > 1e18)
            throw invalid(value.toString());
        number = static_cast<qlonglong>(real);
        break;
    }
    default:
        // Other types, such as int or qlonglong, go through toLongLong. The range check below
        // catches 64-bit numbers that do not fit in 32 bits.
        number = value.toLongLong(&ok);
        if (!ok)
            throw invalid(value.toString());
    }
    if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        throw invalid(value.toString());
    return static_cast<qint32>(number);
}
