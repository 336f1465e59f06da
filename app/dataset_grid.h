// app/: the window and its start-up.
#pragma once

#include "dataset_table_model.h"

#include <QTableView>

class DataSource;

// A read-only grid of a dataset's rows. Selecting a row makes it the current record, and
// the highlighted row is always the current record: while a record is being inserted or
// edited, a click, an arrow key or Page Down leaves the highlight on it, so nothing typed is
// posted or dropped behind the user's back and no other row looks chosen.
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
    // While a record is pending, no click, drag or key changes which row is highlighted.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    // A width in characters depends on the font the grid shows.
    void changeEvent(QEvent* event) override;

private:
    void selectCurrent();
    bool recordPending() const;
    void rowChosen(const QModelIndex& current);
    void fitColumns();
    void sizeColumnsInCharacters();
    DatasetTableModel* model_;
    Widths widths_;
};
