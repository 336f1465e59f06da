#include "dataset_table_model.h"

#include "dataset.h"

DatasetTableModel::DatasetTableModel(Dataset& dataset, QList<ModelColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , dataset_(dataset)
    , columns_(std::move(columns)) {
    for (const ModelColumn& column : std::as_const(columns_)) {
        const Field* field = dataset_.findField(column.field);
        fieldIndexes_ << (field ? field->index() : -1);
    }
    shownRows_ = dataset_.recordCount();
    connect(&dataset_, &Dataset::rowsReset, this, &DatasetTableModel::reset);
    connect(&dataset_, &Dataset::recordInserted, this, &DatasetTableModel::reset);
    connect(&dataset_, &Dataset::recordRemoved, this, &DatasetTableModel::reset);
    connect(&dataset_, &Dataset::recordChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
}

QList<ModelColumn> DatasetTableModel::visibleFields(const Dataset& dataset) {
    QList<ModelColumn> columns;
    for (const auto& field : dataset.fields()) {
        if (field->isVisible())
            columns << ModelColumn{field->name(), field->displayLabel(), field->displayWidth()};
    }
    return columns;
}

int DatasetTableModel::columnWidth(int column) const {
    const ModelColumn& spec = columns_.at(column);
    if (spec.width > 0)
        return spec.width;
    const int field = fieldIndexes_.at(column);
    return field < 0 ? 10 : dataset_.fields().at(field)->displayWidth();
}

void DatasetTableModel::reset() {
    beginResetModel();
    shownRows_ = dataset_.recordCount();
    endResetModel();
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    const int field = fieldIndexes_.at(index.column());
    if (field < 0)
        return QVariant();
    const QVariant value = dataset_.valueAt(index.row(), field);
    return value.isNull() ? QVariant() : QVariant(value.toString());
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return columns_.value(section).caption;
    return QVariant();
}
