// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include "field.h"

#include <QList>
#include <QVariant>
#include <string>
#include <vector>

// The rows of a dataset, held by column: for an integer field its 32-bit values, for a text
// field one UTF-8 buffer with each row's place in it, beside the rows' identities and, for a
// column that has a null, a mark for each row. A row costs a few bytes beyond its values; a
// value becomes a QVariant only when someone asks for it.
class RowStore {
public:
    explicit RowStore(const QList<FieldType>& types = {});

    int size() const { return static_cast<int>(rowIds_.size()); }
    bool empty() const { return rowIds_.empty(); }
    int fieldCount() const { return static_cast<int>(columns_.size()); }

    // Appending while reading: a row is begun, with its identity (a number, or a text such
    // as Oracle's), then every field, in order, is given its value or null.
    void beginRow(qint64 rowId);
    void beginRow(const char* utf8RowId, qsizetype size);
    void beginRowWithoutId() { beginRow(noRowId); }
    void appendInteger(int field, qint32 value);
    void appendText(int field, const char* utf8, qsizetype size);
    void appendNull(int field);
    // Gives back what the buffers hold beyond the rows, once reading is over.
    void squeeze();

    QVariant value(int row, int field) const;
    QList<QVariant> values(int row) const;
    // The row identity, or null for a row stored without one.
    QVariant rowId(int row) const;
    // The integer of a field in a row; `null` tells whether there is none.
    qint32 integer(int row, int field, bool* null) const;

    // Editing the rows in memory: a row inserted before `row` (with no identity until one
    // is set), a row's values and identity replaced, a row removed.
    void insertRow(int row, const QList<QVariant>& values);
    void setRow(int row, const QList<QVariant>& values);
    void setRowId(int row, const QVariant& rowId);
    void removeRow(int row);

    // Bytes held, buffers included.
    size_t memoryUsed() const;

private:
    struct Column {
        FieldType type = FieldType::Integer;
        std::vector<qint32> integers; // integer fields
        std::vector<quint32> offsets; // text fields: where each row's text begins...
        std::vector<quint32> sizes;   // ...and how many bytes it has
        std::string text;             // text fields: every row's text, one after another
        std::vector<bool> nulls;      // empty while the column has no null
        size_t count() const {
            return type == FieldType::Integer ? integers.size() : offsets.size();
        }
        bool isNull(size_t row) const { return !nulls.empty() && nulls[row]; }
        void setNull(size_t row, bool null);
        void appendNull();
    };
    static constexpr qint64 noRowId = std::numeric_limits<qint64>::min();
    void setValue(Column& column, size_t row, const QVariant& value);
    static void appendTextTo(Column& column, const char* utf8, qsizetype size);
    static quint32 storeText(Column& column, const char* utf8, qsizetype size);

    std::vector<Column> columns_;
    std::vector<qint64> rowIds_;
    // Identities given as text, when the database gives them so (rowIds_ then unused).
    Column textRowIds_{FieldType::Text, {}, {}, {}, {}, {}};
    bool rowIdsAreText_ = false;
};
