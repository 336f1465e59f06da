/*
 * Holds result rows column by column: integers in a vector, texts appended to one byte buffer per
 * column with an offset and size per row, and null marks made only when a column first gets a
 * null. Reading appends rows through beginRow followed by one append per field, while insertRow,
 * setRow, setRowId and removeRow edit in place; each column keeps one entry per row of rowIds_.
 * Identities are 64-bit numbers, or texts in textRowIds_ once the first one comes as text, with
 * noRowId for a row that has none.
 */
#include "row_store.h"

#include "errors.h"

#include <algorithm>

RowStore::RowStore(const QList<FieldType>& types) {
    columns_.resize(static_cast<size_t>(types.size()));
    for (qsizetype i = 0; i < types.size(); ++i)
        columns_[size_t(i)].type = types.at(i);
}

void RowStore::squeeze() {
    rowIds_.shrink_to_fit();
    // textRowIds_ holds no integers, so only its text vectors are trimmed.
    for (Column* column : {&textRowIds_}) {
        column->offsets.shrink_to_fit();
        column->sizes.shrink_to_fit();
        column->nulls.shrink_to_fit();
        column->text.shrink_to_fit();
    }
    for (Column& column : columns_) {
        column.integers.shrink_to_fit();
        column.offsets.shrink_to_fit();
        column.sizes.shrink_to_fit();
        column.nulls.shrink_to_fit();
        column.text.shrink_to_fit();
    }
}

// The marks, made on the first null, start false for every row the column holds, so they stay
// aligned; marking not-null on a column without marks does nothing.
void RowStore::Column::setNull(size_t row, bool null) {
    if (nulls.empty()) {
        if (!null)
            return;
        nulls.assign(count(), false);
    }
    nulls[row] = null;
}

// The placeholder is pushed before setNull so count() includes the new row: with three rows held,
// the marks are made four long and the fourth is set.
void RowStore::Column::appendNull() {
    if (type == FieldType::Integer) {
        integers.push_back(0);
    } else {
        offsets.push_back(0);
        sizes.push_back(0);
    }
    setNull(count() - 1, true);
}

// The first row decides: with no rows yet, identities become text; after numeric rows, a text
// identity throws. rowIds_ still gets noRowId so its length stays the row count.
void RowStore::beginRow(const char* utf8RowId, qsizetype size) {
    if (rowIds_.empty())
        rowIdsAreText_ = true;
    if (!rowIdsAreText_)
        throw DatabaseError(QStringLiteral("Row identities of two kinds in one result"));
    rowIds_.push_back(noRowId);
    appendTextTo(textRowIds_, utf8RowId, size);
}

// Under text identities only noRowId is allowed, from beginRowWithoutId, and it gets a null text
// entry.
void RowStore::beginRow(qint64 rowId) {
    if (rowIdsAreText_ && rowId != noRowId)
        throw DatabaseError(QStringLiteral("Row identities of two kinds in one result"));
    rowIds_.push_back(rowId);
    if (rowIdsAreText_)
        textRowIds_.appendNull();
}

// The assertion expects beginRow to have counted the row already; the marks grow only once they
// exist.
void RowStore::appendInteger(int field, qint32 value) {
    Column& column = columns_[size_t(field)];
    Q_ASSERT(column.count() + 1 == rowIds_.size());
    column.integers.push_back(value);
    if (!column.nulls.empty())
        column.nulls.push_back(false);
}

void RowStore::appendText(int field, const char* utf8, qsizetype size) {
    Q_ASSERT(columns_[size_t(field)].count() + 1 == rowIds_.size());
    appendTextTo(columns_[size_t(field)], utf8, size);
}

void RowStore::appendNull(int field) {
    Q_ASSERT(columns_[size_t(field)].count() + 1 == rowIds_.size());
    columns_[size_t(field)].appendNull();
}

void RowStore::appendTextTo(Column& column, const char* utf8, qsizetype size) {
    column.offsets.push_back(storeText(column, utf8, size));
    column.sizes.push_back(static_cast<quint32>(size));
    if (!column.nulls.empty())
        column.nulls.push_back(false);
}

// The total is checked before appending, so every offset and size fits 32 bits; the offset
// returned is where the new bytes begin.
quint32 RowStore::storeText(Column& column, const char* utf8, qsizetype size) {
    // Offsets are 32-bit: four gigabytes of text in one column is far beyond any table here.
    if (column.text.size() + size_t(size) > std::numeric_limits<quint32>::max())
        throw DatabaseError(QStringLiteral("Too much text to hold in memory"));
    const auto offset = static_cast<quint32>(column.text.size());
    column.text.append(utf8, size_t(size));
    return offset;
}

// Text is decoded from UTF-8 on each call; nothing is cached.
QVariant RowStore::value(int row, int field) const {
    const Column& column = columns_[size_t(field)];
    const auto index = size_t(row);
    if (column.isNull(index))
        return QVariant();
    if (column.type == FieldType::Integer)
        return QVariant(column.integers[index]);
    return QVariant(QString::fromUtf8(column.text.data() + column.offsets[index],
                                      qsizetype(column.sizes[index])));
}

QList<QVariant> RowStore::values(int row) const {
    QList<QVariant> result;
    result.reserve(fieldCount());
    for (int field = 0; field < fieldCount(); ++field)
        result.append(value(row, field));
    return result;
}

QVariant RowStore::rowId(int row) const {
    if (rowIdsAreText_) {
        const auto index = size_t(row);
        if (textRowIds_.isNull(index))
            return QVariant();
        return QVariant(QString::fromUtf8(textRowIds_.text.data() + textRowIds_.offsets[index],
                                          qsizetype(textRowIds_.sizes[index])));
    }
    const qint64 id = rowIds_[size_t(row)];
    return id == noRowId ? QVariant() : QVariant(qlonglong(id));
}

// A text field reports null and 0 rather than being converted.
qint32 RowStore::integer(int row, int field, bool* null) const {
    const Column& column = columns_[size_t(field)];
    *null = column.isNull(size_t(row)) || column.type != FieldType::Integer;
    return *null ? 0 : column.integers[size_t(row)];
}

// A null only sets the mark and leaves the old value in place. toInt gives 0 for text that is not
// a number.
void RowStore::setValue(Column& column, size_t row, const QVariant& value) {
    column.setNull(row, value.isNull());
    if (value.isNull())
        return;
    if (column.type == FieldType::Integer) {
        column.integers[row] = value.toInt();
        return;
    }
    // A changed text goes to the end of the buffer; the old bytes stay unused.
    const QByteArray utf8 = value.toString().toUtf8();
    column.offsets[row] = storeText(column, utf8.constData(), utf8.size());
    column.sizes[row] = static_cast<quint32>(utf8.size());
}

// Each column first gets a null entry at the position, so all lengths match again before setRow
// fills the values; fields missing from the list stay null.
void RowStore::insertRow(int row, const QList<QVariant>& values) {
    const auto at = size_t(row);
    rowIds_.insert(rowIds_.begin() + row, noRowId);
    const auto insertNull = [row, at](Column& column) {
        if (!column.nulls.empty())
            column.nulls.insert(column.nulls.begin() + row, false);
        if (column.type == FieldType::Integer) {
            column.integers.insert(column.integers.begin() + row, 0);
        } else {
            column.offsets.insert(column.offsets.begin() + row, 0);
            column.sizes.insert(column.sizes.begin() + row, 0);
        }
        column.setNull(at, true);
    };
    if (rowIdsAreText_)
        insertNull(textRowIds_);
    for (Column& column : columns_)
        insertNull(column);
    setRow(int(at), values);
}

// Fields past the list's end get an empty QVariant and so become null; extra values are ignored.
void RowStore::setRow(int row, const QList<QVariant>& values) {
    for (size_t field = 0; field < columns_.size(); ++field)
        setValue(columns_[field], size_t(row), values.value(qsizetype(field)));
}

// On the switch to text, rowIds_ keeps noRowId and every existing row gets a null text identity.
void RowStore::setRowId(int row, const QVariant& rowId) {
    if (!rowIdsAreText_ && rowId.typeId() == QMetaType::QString) {
        // The first identity given as text: every row so far must have had none.
        if (std::any_of(rowIds_.cbegin(), rowIds_.cend(), [](qint64 id) { return id != noRowId; }))
            throw DatabaseError(QStringLiteral("Row identities of two kinds in one result"));
        rowIdsAreText_ = true;
        textRowIds_.offsets.assign(rowIds_.size(), 0);
        textRowIds_.sizes.assign(rowIds_.size(), 0);
        textRowIds_.nulls.assign(rowIds_.size(), true);
    }
    if (rowIdsAreText_) {
        setValue(textRowIds_, size_t(row), rowId);
        return;
    }
    rowIds_[size_t(row)] = rowId.isNull() ? noRowId : rowId.toLongLong();
}

// The same index is erased from every vector; the removed row's text bytes stay in the buffer.
void RowStore::removeRow(int row) {
    rowIds_.erase(rowIds_.begin() + row);
    const auto eraseNull = [row](Column& column) {
        if (!column.nulls.empty())
            column.nulls.erase(column.nulls.begin() + row);
    };
    if (rowIdsAreText_) {
        eraseNull(textRowIds_);
        textRowIds_.offsets.erase(textRowIds_.offsets.begin() + row);
        textRowIds_.sizes.erase(textRowIds_.sizes.begin() + row);
    }
    for (Column& column : columns_) {
        eraseNull(column);
        if (column.type == FieldType::Integer) {
            column.integers.erase(column.integers.begin() + row);
        } else {
            column.offsets.erase(column.offsets.begin() + row);
            column.sizes.erase(column.sizes.begin() + row);
        }
    }
}

// Capacities are counted, not sizes, and each null mark as one bit.
size_t RowStore::memoryUsed() const {
    size_t bytes = rowIds_.capacity() * sizeof(qint64);
    std::vector<const Column*> all;
    for (const Column& column : columns_)
        all.push_back(&column);
    all.push_back(&textRowIds_);
    for (const Column* each : all) {
        const Column& column = *each;
        bytes += column.integers.capacity() * sizeof(qint32) +
                 column.offsets.capacity() * sizeof(quint32) +
                 column.sizes.capacity() * sizeof(quint32) + column.text.capacity() +
                 column.nulls.capacity() / 8;
    }
    return bytes;
}
