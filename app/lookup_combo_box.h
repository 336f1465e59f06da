// app/: the window and its start-up.
#pragma once

#include "dataset_table_model.h"

#include <QComboBox>
#include <QHash>

class DataSource;
class Dataset;
class Field;

// A combo box whose value is the key of an entry of a list dataset. It shows one list
// column of the entry whose key equals the value, and drops down a table of the list
// columns. A choice becomes the value at once. With synchronisation on, the list's current
// record follows the value, also when the list is reopened. The value stays while the list
// is reopened.
class LookupComboBox : public QComboBox {
    Q_OBJECT
public:
    LookupComboBox(const QString& name, QWidget* parent);

    // The list, its key field, its columns and the column shown in the box.
    void setList(DataSource& source, const QString& keyField, const QList<ModelColumn>& columns,
                 int shownColumn, bool synchronised);

    // Binds the value to a field of another dataset's current record: the box shows the
    // entry whose key equals the field, and a choice is written into the field at once,
    // putting a browsed dataset into edit state.
    void bindField(DataSource& source, const QString& fieldName);

    // The key of the chosen entry, or null.
    QVariant value() const { return value_; }
    void setValue(const QVariant& value);

    // Drops down the table of the list columns.
    void showPopup() override;

protected:
    // The wheel changes the value only of the box the user is in: rolled over a box without
    // the focus, it scrolls what holds the box, and no mapping changes unasked.
    void wheelEvent(QWheelEvent* event) override;

private:
    // The list row whose key is the value, or -1; found by a table of the list's keys, made
    // when first needed after the list was read.
    int rowOfValue() const;
    void listReset();
    void showValue();
    void showField();
    void choose(int row);
    DatasetTableModel* model_ = nullptr;
    mutable QHash<qint64, int> rowOfKey_;
    mutable bool keysIndexed_ = false;
    int keyField_ = -1;
    bool synchronised_ = false;
    bool tableMade_ = false;
    QVariant value_;
    Dataset* boundDataset_ = nullptr;
    Field* boundField_ = nullptr;
};
