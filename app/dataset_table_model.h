// app/: the window and its start-up.
#pragma once

#include <QAbstractTableModel>
#include <QList>

class Dataset;

// One column of a view over a dataset: a field (which may not exist, then the column
// stays empty), a caption and a width in characters (0: the field's display width).
struct ModelColumn {
    QString field;
    QString caption;
    int width = 0;
};

// The rows of a dataset as a read-only table, columns by field; it follows the
// dataset's changes. Nothing is copied: every value is read from the dataset.
class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetTableModel(Dataset& dataset, QList<ModelColumn> columns, QObject* parent);
    // The visible fields of the dataset, in field order, under their display labels.
    static QList<ModelColumn> visibleFields(const Dataset& dataset);

    // Shows the record indicator in the vertical header: the current row is marked, as
    // being browsed, edited or inserted.
    void setIndicator(bool shown);

    Dataset& dataset() const { return dataset_; }
    const QList<ModelColumn>& columns() const { return columns_; }
    // Width in characters of a column.
    int columnWidth(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void reset();
    Dataset& dataset_;
    QList<ModelColumn> columns_;
    QList<int> fieldIndexes_; // -1 for a column whose field the dataset lacks
    int shownRows_ = 0;
    bool indicator_ = false;
    int markedRow_ = -1;
};
