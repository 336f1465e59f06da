// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

// Other-system codes to a value: by number for integer codes, which takes a fraction of
// the memory of text keys at a million codes, by text for the financing plans' codes.
template <class Value> class CodeIndex {
public:
    const Value* find(const QVariant& code) const {
        if (isText(code)) {
            const auto found = texts_.constFind(code.toString());
            return found == texts_.cend() ? nullptr : &*found;
        }
        const auto found = numbers_.constFind(code.toLongLong());
        return found == numbers_.cend() ? nullptr : &*found;
    }
    void insert(const QVariant& code, const Value& value) {
        if (isText(code))
            texts_.insert(code.toString(), value);
        else
            numbers_.insert(code.toLongLong(), value);
    }
    void remove(const QVariant& code) {
        if (isText(code))
            texts_.remove(code.toString());
        else
            numbers_.remove(code.toLongLong());
    }
    QList<Value> values() const { return numbers_.values() + texts_.values(); }

private:
    static bool isText(const QVariant& code) { return code.typeId() == QMetaType::QString; }

    QHash<qint64, Value> numbers_;
    QHash<QString, Value> texts_;
};
