#include "field.h"

#include "dataset.h"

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
