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
    // Inserts the value unless the code is there already: then leaves it as it is and returns
    // the value there, for the caller to read or change. One look-up for both.
    Value* insertIfAbsent(const QVariant& code, const Value& value) {
        return isText(code) ? insertIfAbsent(texts_, code.toString(), value)
                            : insertIfAbsent(numbers_, code.toLongLong(), value);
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
    template <class Key>
    static Value* insertIfAbsent(QHash<Key, Value>& hash, const Key& key, const Value& value) {
        const qsizetype before = hash.size();
        Value& slot = hash[key];
        if (hash.size() == before)
            return &slot;
        slot = value;
        return nullptr;
    }

    QHash<qint64, Value> numbers_;
    QHash<QString, Value> texts_;
};
