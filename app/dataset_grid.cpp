/*
 * Shows a dataset in a table view and keeps the highlighted row tied to the dataset's current
 * record in both directions. A row the user picks reaches the dataset through rowChosen, which
 * asks the dataset to move there. The dataset's currentChanged signal and the model's reset bring
 * the highlight back through selectCurrent, which blocks the selection model's signals so that its
 * own move is not taken for a new choice. While the dataset is editing, selectionCommand and
 * moveCursor hold the highlight still. Column widths come either from character counts times the
 * font's average character width or from sharing the viewport's width in proportion to design
 * widths.
 */
#include "dataset_grid.h"

#include "dataset.h"
#include "event_guard.h"
#include "widgets.h"

#include <QEvent>
#include <QHeaderView>
#include <QScopeGuard>
#include <QSignalBlocker>

// The model reads the source's dataset directly, and the grid is its parent.
DatasetGrid::DatasetGrid(const QString& name, DataSource& source, const QList<ModelColumn>& columns,
                         Widths widths, bool indicator, QWidget* parent)
    : QTableView(parent)
    , model_(new DatasetTableModel(source.dataSet(), columns, this))
    , widths_(widths) {
    setObjectName(name);
    setModel(model_);
    // Values are typed in other controls; the grid only chooses rows.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::ClickFocus);
    setWordWrap(false);
    model_->setIndicator(indicator);

    // Rows of one height: a grid of a hundred thousand rows scrolls without measuring them.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    rows->setMinimumWidth(14);
    rows->setDefaultAlignment(Qt::AlignCenter);
    // The vertical header carries only the record indicator, so it is shown only when the
    // indicator is.
    rows->setVisible(indicator);
    horizontalHeader()->setHighlightSections(false);
    keepTitleBeginnings(horizontalHeader());
    if (widths_ == Widths::Characters)
        sizeColumnsInCharacters();
    else
        horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // The current-row change is the only path from a click or key to the dataset.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { runGuarded([&] { rowChosen(current); }); });
    Dataset& dataset = model_->dataset();
    connect(&dataset, &Dataset::currentChanged, this, &DatasetGrid::selectCurrent);
    connect(model_, &QAbstractItemModel::modelReset, this, &DatasetGrid::selectCurrent);
    // The connections above react only to later changes, so the record current now is highlighted
    // here.
    selectCurrent();
}

bool DatasetGrid::recordPending() const {
    return model_->dataset().isEditing();
}

QItemSelectionModel::SelectionFlags DatasetGrid::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
    if (recordPending())
        return QItemSelectionModel::NoUpdate;
    // One row is always selected, the current record's: what would deselect it (Ctrl+click,
    // Ctrl+Space on the selected row) selects it again.
    const QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
    // For example, Ctrl+click on the selected row yields Toggle, which is answered with
    // ClearAndSelect on the whole row; an invalid index, such as a click below the last row,
    // changes nothing.
    if (command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return index.isValid() ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                               : QItemSelectionModel::NoUpdate;
    return command;
}

QModelIndex DatasetGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // Returning the current index leaves the cursor where it is, so arrow keys and Page Down do
    // nothing.
    if (recordPending())
        return currentIndex();
    return QTableView::moveCursor(cursorAction, modifiers);
}

void DatasetGrid::rowChosen(const QModelIndex& current) {
    Dataset& dataset = model_->dataset();
    if (!current.isValid() || current.row() == dataset.currentIndex())
        return;
    // Whatever happens below, the highlight ends on the record that is current: a move the
    // dataset refuses, or one that fails, leaves it where the record is, now and once the
    // view has finished handling the click.
    const auto resync = qScopeGuard([this, row = current.row()] {
        if (model_->dataset().currentIndex() == row)
            return;
        // The guard acts only when the dataset did not end on the clicked row. For example, if the
        // dataset refuses a move from row 3 to row 7, row 3 is selected again now and once more
        // from the event loop.
        selectCurrent();
        QMetaObject::invokeMethod(this, &DatasetGrid::selectCurrent, Qt::QueuedConnection);
    });
    // While editing, no move is asked, and the guard puts the highlight back.
    if (!dataset.isEditing())
        dataset.moveTo(current.row());
}

void DatasetGrid::selectCurrent() {
    const int row = model_->dataset().currentIndex();
    // With signals blocked, setCurrentIndex does not emit currentRowChanged, so rowChosen never
    // sees a change the dataset made itself.
    const QSignalBlocker blocker(selectionModel());
    // A negative index means there is no current record, so no row stays highlighted.
    if (row < 0) {
        selectionModel()->clear();
        viewport()->update();
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
    // The blocked selection signals are what normally repaint the view, so the repaint is
    // requested here.
    viewport()->update();
}

void DatasetGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Only fitted widths depend on the viewport's width; widths in characters follow the font in
    // changeEvent.
    if (widths_ == Widths::FittedPixels)
        fitColumns();
}

void DatasetGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange && widths_ == Widths::Characters)
        sizeColumnsInCharacters();
}

void DatasetGrid::sizeColumnsInCharacters() {
    // For example, a column of 12 characters with an average character width of 6 px gets 12 * 6 +
    // 8 = 80 px.
    const int character = fontMetrics().averageCharWidth();
    for (int column = 0; column < model_->columnCount(); ++column)
        setColumnWidth(column, model_->columnWidth(column) * character + 8);
}

// Shares the viewport among the columns in proportion to their design widths. For example, design
// widths 94, 75 and 320 (sum 489) in 759 px give 94*759/489 = 145 and 75*759/489 = 116. The last
// column takes 759 - 261 = 498, so the remainders lost to integer division land there and the
// total matches the viewport exactly.
void DatasetGrid::fitColumns() {
    int designed = 0;
    for (int column = 0; column < model_->columnCount(); ++column)
        designed += model_->columns().at(column).width;
    const int available = viewport()->width();
    // With no design widths, or a viewport not laid out yet, the widths are left as they are; this
    // also avoids dividing by zero.
    if (designed <= 0 || available <= 0)
        return;
    int used = 0;
    for (int column = 0; column < model_->columnCount(); ++column) {
        const bool last = column == model_->columnCount() - 1;
        const int width =
            last ? available - used : model_->columns().at(column).width * available / designed;
        setColumnWidth(column, width);
        used += width;
    }
}
