#include "dataset.h"

#include "database_connection.h"
#include "errors.h"
#include "session.h"
#include "statement_text.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace {

QString columnTypeName(ColumnType type) {
    switch (type) {
    case ColumnType::Integer:
        return QStringLiteral("Integer");
    case ColumnType::Float:
        return QStringLiteral("Float");
    case ColumnType::Text:
        return QStringLiteral("String");
    case ColumnType::Binary:
        return QStringLiteral("Blob");
    case ColumnType::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

bool fits(FieldType field, ColumnType column) {
    if (column == ColumnType::Unknown)
        return true;
    return field == FieldType::Integer ? column == ColumnType::Integer : column == ColumnType::Text;
}

// The type name of one value as the database delivered it.
QString valueTypeName(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QStringLiteral("Integer");
    case QMetaType::Double:
        return QStringLiteral("Float");
    case QMetaType::QString:
        return QStringLiteral("String");
    default:
        return QStringLiteral("Blob");
    }
}

} // namespace

Dataset::Dataset(Session& session, const DatasetDefinition& definition, QObject* parent)
    : QObject(parent)
    , session_(&session)
    , name_(definition.name)
    , statementLines_(definition.statementLines)
    , updatingTable_(definition.updatingTable) {
    setObjectName(name_);
    for (const auto& [variable, kind] : definition.variables)
        variables_.declare(variable, kind);
    for (const FieldDef& def : definition.fields)
        fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(fields_.size()), def));
    session.attach(this);
}

Dataset::~Dataset() {
    if (session_)
        session_->detach(this);
}

void Dataset::declareAndSet(const QString& name, VariableKind kind, const QVariant& value) {
    variables_.declareAndSet(name, kind, value);
}

void Dataset::open() {
    if (isActive())
        return;
    records_ = fetch();
    current_ = records_.empty() ? -1 : 0;
    setState(DatasetState::Browse);
    emit rowsReset();
    emit currentChanged(current_);
}

void Dataset::close() {
    if (!isActive())
        return;
    records_.clear();
    current_ = -1;
    hasRowIdentity_ = false;
    setState(DatasetState::Inactive);
    emit rowsReset();
    emit currentChanged(current_);
}

void Dataset::refresh() {
    if (!isActive())
        throw DatabaseError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name_));
    records_ = fetch();
    current_ = records_.empty() ? -1 : 0;
    emit rowsReset();
    emit currentChanged(current_);
}

std::vector<Dataset::Record> Dataset::fetch() {
    // The text is built and parsed anew at every open: nothing is reused.
    const PreparedStatement prepared = prepareStatement(name_, statementText(), variables_);
    if (!session_)
        throw DatabaseError(QStringLiteral("Not logged on"));
    ResultSet result = session_->connection().query(prepared.text, prepared.binds);
    return toRecords(result);
}

std::vector<Dataset::Record> Dataset::toRecords(ResultSet& result) {
    QHash<QString, int> columnByName;
    int rowIdColumn = -1;
    for (int i = 0; i < result.columns.size(); ++i) {
        const QString name = result.columns.at(i).name.toUpper();
        if (name == QLatin1String("ROWID") && rowIdColumn < 0)
            rowIdColumn = i;
        else if (!columnByName.contains(name))
            columnByName.insert(name, i);
    }

    QList<int> columnOfField;
    for (const auto& field : fields_) {
        const int column = columnByName.value(field->name().toUpper(), -1);
        if (column < 0)
            throw DatabaseError(
                QStringLiteral("%1: Field '%2' not found").arg(name_, field->name()));
        const ColumnType declared = result.columns.at(column).type;
        if (!fits(field->type(), declared))
            typeMismatch(*field, columnTypeName(declared));
        columnOfField.append(column);
    }

    std::vector<Record> records;
    records.reserve(result.rows.size());
    for (QList<QVariant>& row : result.rows) {
        Record record{rowIdColumn >= 0 ? row.at(rowIdColumn) : QVariant(), {}};
        record.values.reserve(columnOfField.size());
        for (int f = 0; f < columnOfField.size(); ++f) {
            QVariant& value = row[columnOfField.at(f)];
            const Field& field = *fields_.at(f);
            if (value.isNull()) {
                record.values.append(QVariant());
            } else if (field.type() == FieldType::Integer) {
                const int type = value.typeId();
                if (type != QMetaType::LongLong && type != QMetaType::Int)
                    typeMismatch(field, valueTypeName(value));
                const qlonglong number = value.toLongLong();
                if (number < std::numeric_limits<qint32>::min() ||
                    number > std::numeric_limits<qint32>::max())
                    typeMismatch(field, QStringLiteral("LargeInt"));
                record.values.append(QVariant(static_cast<qint32>(number)));
            } else {
                if (value.typeId() != QMetaType::QString)
                    typeMismatch(field, valueTypeName(value));
                record.values.append(std::move(value));
            }
        }
        records.push_back(std::move(record));
    }
    hasRowIdentity_ = rowIdColumn >= 0;
    return records;
}

void Dataset::typeMismatch(const Field& field, const QString& actual) const {
    throw DatabaseError(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                            .arg(name_, field.name(), fieldTypeName(field.type()), actual));
}

void Dataset::setState(DatasetState state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state_);
}

void Dataset::moveTo(int index) {
    if (records_.empty())
        return;
    const int clamped = std::clamp(index, 0, recordCount() - 1);
    if (clamped == current_)
        return;
    current_ = clamped;
    emit currentChanged(current_);
}

QVariant Dataset::rowId() const {
    return current_ < 0 ? QVariant() : records_.at(current_).rowId;
}

Field* Dataset::findField(const QString& name) const {
    for (const auto& field : fields_) {
        if (field->name().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

Field& Dataset::fieldByName(const QString& name) const {
    Field* field = findField(name);
    if (!field)
        throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(name_, name));
    return *field;
}

QVariant Dataset::valueAt(int row, int fieldIndex) const {
    if (row < 0 || row >= recordCount() || fieldIndex < 0 || fieldIndex >= int(fields_.size()))
        return QVariant();
    return records_[row].values.at(fieldIndex);
}

QVariant Dataset::currentValue(int fieldIndex) const {
    return valueAt(current_, fieldIndex);
}

DataSource::DataSource(QString name, Dataset& dataset, QObject* parent)
    : QObject(parent)
    , dataset_(dataset) {
    setObjectName(name);
}
