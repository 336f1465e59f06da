// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <optional>

enum class FieldType { Integer, Text };

// How one field of a dataset is defined: fixed when the dataset is built.
struct FieldDef {
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0; // characters, for text fields
    bool required = false;
    bool readOnly = false;
    bool visible = true;
    QString displayLabel; // empty: the grid shows the field name
    int displayWidth = 0; // characters; 0: not set

    static FieldDef integer(QString name, bool required);
    static FieldDef text(QString name, int size, bool required);
    FieldDef& label(QString text);
    FieldDef& width(int characters);
    FieldDef& hidden();
    FieldDef& readOnlyField();
};

// The type names used in the data layer's messages.
QString fieldTypeName(FieldType type);

// Characters in a text, as a text field's size counts them (not UTF-16 units).
qsizetype characterCount(const QString& text);

// A text that holds a 32-bit integer: blanks around a sign and digits, nothing else.
std::optional<qint32> parseInteger32(const QString& text);
// The same for ASCII bytes with nothing around the number (no blanks): a sign and digits alone.
std::optional<qint32> parseInteger32(QByteArrayView text);

// A value as a message quotes it: its first forty characters, an ellipsis after them, control
// characters written visibly (visibleText).
QString quotedStart(const QString& text);

// The first character of a text that changes how text around it shows instead of showing
// itself: a control character (C0, DEL, C1) or a mark of writing direction (U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069), or an invisible byte-order mark (U+FEFF); none when
// there is none (a NUL is U+0000, a control character like the others).
std::optional<char32_t> firstControlCharacter(const QString& text);
// The text with every such character written as its code ("\u001B", "\u202E"), so that a
// terminal or a message shows it rather than obeys it.
QString visibleText(const QString& text);

// False for text no database keeps as it is: a NUL character, or half of a surrogate pair.
bool isStorableText(const QString& text);

// True when a value counts as one: not null and, for text, with a character other than a
// blank once trailing blanks are cut.
bool isValue(const QVariant& value);

class Dataset;

// A field of a dataset, read through the dataset's current record.
class Field {
public:
    Field(Dataset& dataset, int index, FieldDef def);

    const QString& name() const { return def_.name; }
    FieldType type() const { return def_.type; }
    int size() const { return def_.size; }
    bool isRequired() const { return def_.required; }
    bool isReadOnly() const { return def_.readOnly; }
    bool isVisible() const { return def_.visible; }
    int index() const { return index_; }

    // The label a grid shows: the display label, or the field name when there is none.
    QString displayLabel() const;
    // The width in characters: the one set, or the text size, or 10 for an integer.
    int displayWidth() const;
    // The component name: the dataset's name followed by the field's.
    QString componentName() const;

    // Value of the current record; null when the dataset has no current record.
    QVariant value() const;
    bool isNull() const;
    qint32 asInteger() const;
    QString asString() const;

    // Set the value of the record being edited or inserted (see Dataset::setFieldValue).
    // Text typed into an integer field must be a 32-bit integer; empty text clears any field.
    void setValue(const QVariant& value);
    void setAsString(const QString& text) { setValue(text); }
    void setAsInteger(qint32 number) { setValue(number); }
    void clear() { setValue(QVariant()); }

    // The value converted to this field's type. Throws Error, naming the value and the
    // field, for text that is not a 32-bit integer in an integer field, for a number
    // out of range, for text longer than the field's size, and for text that cannot be
    // stored as it is.
    QVariant converted(const QVariant& value) const;

private:
    Dataset& dataset_;
    int index_;
    FieldDef def_;
};
