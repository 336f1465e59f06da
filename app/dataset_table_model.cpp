/*
 * Presents a dataset's records as a table without copying them: each cell is fetched from the
 * dataset by row and by a field index resolved once per column at construction. The row count is
 * cached in shownRows_ and refreshed only inside a model reset, which inserted, removed and reset
 * rows all trigger. A changed record only repaints its own row. With the indicator on, the
 * vertical header of the current row shows a mark for the dataset's state.
 */
#include "dataset_table_model.h"

#include "dataset.h"

DatasetTableModel::DatasetTableModel(Dataset& dataset, QList<ModelColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , dataset_(dataset)
    , columns_(std::move(columns)) {
    // Each field name is looked up once here. A name the dataset lacks maps to -1, and its column
    // shows nothing; an empty caption takes the field's display label.
    for (ModelColumn& column : columns_) {
        const Field* field = dataset_.findField(column.field);
        fieldIndexes_ << (field ? field->index() : -1);
        if (column.caption.isEmpty() && field)
            column.caption = field->displayLabel();
    }
    // The cached count changes only between beginResetModel and endResetModel, so rowCount always
    // matches what the view was last told.
    shownRows_ = dataset_.recordCount();
    connect(&dataset_, &Dataset::rowsReset, this, &DatasetTableModel::reset);
    connect(&dataset_, &Dataset::recordInserted, this, &DatasetTableModel::reset);
    connect(&dataset_, &Dataset::recordRemoved, this, &DatasetTableModel::reset);
    connect(&dataset_, &Dataset::recordChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
}

void DatasetTableModel::setIndicator(bool shown) {
    indicator_ = shown;
    // Repaints the header of both the row that lost the mark and the row that gained it. For
    // example, a move from row 2 to row 5 repaints rows 2 and 5; a row outside 0..shownRows_-1,
    // such as -1 when there is no record, is skipped.
    const auto mark = [this] {
        const int previous = markedRow_;
        markedRow_ = dataset_.currentIndex();
        for (int row : {previous, markedRow_}) {
            if (row >= 0 && row < shownRows_)
                emit headerDataChanged(Qt::Vertical, row, row);
        }
    };
    connect(&dataset_, &Dataset::currentChanged, this, mark);
    // The mark depends on the state as well as the row, so a change of state also repaints it.
    connect(&dataset_, &Dataset::stateChanged, this, mark);
    mark();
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
    const ModelColumn& design = columns_.at(column);
    if (design.width > 0)
        return design.width;
    const int field = fieldIndexes_.at(column);
    // A column with neither a design width nor a field is 10 characters wide.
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
    // A null value shows as an empty cell; any other value is shown as its text.
    return value.isNull() ? QVariant() : QVariant(value.toString());
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return columns_.value(section).caption;
    // Only the current row's header has text, and only while the indicator is shown.
    if (!indicator_ || section != dataset_.currentIndex())
        return QString();
    // The mark is chosen by state: one character for insert, another for edit, and a third for any
    // other state.
    switch (dataset_.state()) {
    case DatasetState::Insert:
        return QStringLiteral("*");
    case DatasetState::Edit:
        return QStringLiteral("I");
    default:
        return QString(QChar(0x25B6));
    }
}
