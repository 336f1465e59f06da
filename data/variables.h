// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The data layer's type codes for variables.
enum class VariableKind : int {
    Substitution = 1, // text spliced into the statement before it is sent
    Integer = 3,      // bound as a 32-bit integer when the statement runs
};

struct Variable {
    QString name; // normalised: upper case with a leading colon
    VariableKind kind = VariableKind::Integer;
    QVariant value; // null until set
};

// The variables of one dataset, in declaration order.
class VariableList {
public:
    // Upper case, with a leading colon: "ncodiempr", ":NCODIEMPR" and "NCODIEMPR" are one name.
    static QString normalisedName(const QString& name);

    // Declares a variable; an existing one of the same name is replaced in its place,
    // with the new kind and no value. A new name goes after the others.
    void declare(const QString& name, VariableKind kind);
    // Gives a declared variable its value: an integer for kind 3, text for kind 1.
    // Throws DatabaseError when the name is not declared or the value does not fit.
    void set(const QString& name, const QVariant& value);
    void declareAndSet(const QString& name, VariableKind kind, const QVariant& value);

    // The variable of that name, or nullptr.
    const Variable* find(const QString& name) const;
    const QList<Variable>& all() const { return variables_; }

private:
    QList<Variable> variables_;
};
