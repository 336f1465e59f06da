/*
 * Keeps a dataset's variables in one list, and every name goes through normalisedName before it is
 * compared. declare resets or appends an entry, set converts and checks a value against the
 * entry's kind, and find returns a pointer into the list. set only works on a name that declare
 * has already added. A later declare of the same name wipes its value, and appending to the list
 * may move its entries.
 */
#include "variables.h"

#include "errors.h"

#include <limits>

QString VariableList::normalisedName(const QString& name) {
    const QString upper = name.toUpper();
    // Only a missing colon is added: "abc" becomes ":ABC", and ":abc" becomes ":ABC" without a
    // second colon.
    return upper.startsWith(QLatin1Char(':')) ? upper : QLatin1Char(':') + upper;
}

void VariableList::declare(const QString& name, VariableKind kind) {
    Variable fresh{normalisedName(name), kind, QVariant()};
    for (Variable& existing : variables_) {
        if (existing.name == fresh.name) {
            // Overwriting in place keeps the variable's position in declaration order and drops
            // any value it held.
            existing = fresh;
            return;
        }
    }
    variables_.append(fresh);
}

void VariableList::set(const QString& name, const QVariant& value) {
    const QString key = normalisedName(name);
    for (Variable& variable : variables_) {
        if (variable.name != key)
            continue;
        // A null value clears the variable whatever its kind; it is never converted or
        // range-checked.
        if (value.isNull()) {
            variable.value = QVariant();
        } else if (variable.kind == VariableKind::Substitution) {
            variable.value = value.toString();
        } else {
            bool ok = false;
            const qlonglong number = value.toLongLong(&ok);
            // Text such as "abc" fails the conversion. "4000000000" converts to a qlonglong but
            // exceeds 2147483647, so both throw.
            if (!ok || number < std::numeric_limits<qint32>::min() ||
                number > std::numeric_limits<qint32>::max())
                throw DatabaseError(QStringLiteral("Variable %1: '%2' is not a 32-bit integer")
                                        .arg(key, value.toString()));
            variable.value = static_cast<qint32>(number);
        }
        return;
    }
    throw DatabaseError(QStringLiteral("Variable %1 does not exist").arg(key));
}

void VariableList::declareAndSet(const QString& name, VariableKind kind, const QVariant& value) {
    declare(name, kind);
    set(name, value);
}

const Variable* VariableList::find(const QString& name) const {
    const QString key = normalisedName(name);
    for (const Variable& variable : variables_) {
        if (variable.name == key)
            return &variable;
    }
    return nullptr;
}
