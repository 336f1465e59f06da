#pragma once

#include "dataset_table_model.h"

#include <QTableView>

class DataSource;

// A read-only grid of a dataset's rows. Selecting a row makes it the current record, and
// the selection follows the current record. While a record is being inserted or edited
// the grid keeps it selected, so nothing typed is posted or dropped behind the user's back.
class DatasetGrid : public QTableView {
    Q_OBJECT
public:
    // Column widths: in characters (each column's width), or the columns' design widths
    // in pixels, stretched together to fill the grid.
    enum class Widths { Characters, FittedPixels };

    DatasetGrid(const QString& name, DataSource& source, const QList<ModelColumn>& columns,
                Widths widths, bool indicator, QWidget* parent);

    DatasetTableModel* datasetModel() const { return model_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A width in characters depends on the font the grid shows.
    void changeEvent(QEvent* event) override;

private:
    void selectCurrent();
    void rowChosen(const QModelIndex& current);
    void fitColumns();
    void sizeColumnsInCharacters();
    DatasetTableModel* model_;
    Widths widths_;
};
