/*
 * Builds the toolkit's list dialogs on shared helpers. fill loads rows of text into a
 * QStandardItemModel and stores numbers for the chosen columns, so those columns sort numerically.
 * newListTable gives every table the same read-only look, and rowsOf reads back what a model
 * shows. ResultsDialog puts a FoldedFilter proxy between its model and its table, so finding,
 * sorting and copying all work on the rows as shown. PreviewDialog shows its rows directly and
 * enables Aceptar only when setPreview says there is something to write.
 */
#include "toolkit_dialogs.h"

#include "spanish_text.h"
#include "widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Keeps the rows whose shown text holds what is typed, without regard to case or accents, as
// Buscar finds rows on a page.
class FoldedFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The typed text is folded once here, so filterAcceptsRow compares it against each folded
    // cell. invalidateFilter then runs the filter again over every row.
    void setText(const QString& text) {
        folded_ = SpanishText::folded(text);
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // An empty find box keeps every row.
        if (folded_.isEmpty())
            return true;
        // A row stays when any one of its columns holds the text. Each cell is tested alone, so a
        // match that spans two cells does not count.
        for (int column = 0; column < sourceModel()->columnCount(parent); ++column) {
            const QString shown = sourceModel()->index(row, column, parent).data().toString();
            if (SpanishText::folded(shown).contains(folded_))
                return true;
        }
        return false;
    }

private:
    QString folded_;
};

} // namespace

QString withWarnings(QString summary, const QStringList& warnings) {
    for (const QString& warning : warnings)
        summary += QStringLiteral(" Aviso: %1.").arg(warning);
    return summary;
}

QTableView* newListTable(QWidget* owner, QAbstractItemModel* model, const QString& name) {
    auto* table = new QTableView(owner);
    table->setObjectName(name);
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    keepTitleBeginnings(table->horizontalHeader());
    // Row height follows the table's font: one line of text plus 4 pixels.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    return table;
}

namespace {

void fill(QStandardItemModel* model, const QStringList& columns, const QList<QStringList>& rows,
          const QList<int>& numeric) {
    // clear also removes the headers, so they are set again after it. Each call replaces every
    // row.
    model->clear();
    model->setHorizontalHeaderLabels(columns);
    for (const QStringList& row : rows) {
        QList<QStandardItem*> items;
        for (int column = 0; column < row.size(); ++column) {
            auto* item = new QStandardItem;
            bool isNumber = false;
            // A numeric column keeps a cell as text when the cell does not parse as a whole
            // number. So "12" sorts as 12, while "1,5" or an empty cell stays text.
            const qlonglong number = row.at(column).toLongLong(&isNumber);
            if (numeric.contains(column) && isNumber)
                item->setData(number, Qt::DisplayRole);
            else
                item->setText(row.at(column));
            items << item;
        }
        model->appendRow(items);
    }
}

} // namespace

// Reads the display text of each top-level cell. For a proxy model these come back in the proxy's
// filtered and sorted order.
QList<QStringList> rowsOf(const QAbstractItemModel& model) {
    QList<QStringList> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        rows << cells;
    }
    return rows;
}

ResultsDialog::ResultsDialog(QWidget* owner, const QString& title, const QString& summary,
                             const QStringList& columns, const QList<QStringList>& rows,
                             const QList<int>& numeric)
    : QDialog(owner)
    , model_(new QStandardItemModel(this))
    , shown_(nullptr)
    , columns_(columns) {
    setObjectName(QStringLiteral("dlgResultados"));
    setWindowTitle(title);
    fill(model_, columns, rows, numeric);
    // The filter is held both as a FoldedFilter, so setText can be connected, and in shown_ as the
    // proxy that the table and copyRows read.
    auto* filter = new FoldedFilter(this);
    shown_ = filter;
    shown_->setSourceModel(model_);
    auto* label = new QLabel(summary, this);
    label->setObjectName(QStringLiteral("lblResumen"));
    auto* find = new QLineEdit(this);
    find->setObjectName(QStringLiteral("edtBuscar"));
    find->setPlaceholderText(QStringLiteral("Buscar…"));
    find->setClearButtonEnabled(true);
    connect(find, &QLineEdit::textChanged, filter, &FoldedFilter::setText);
    QTableView* table = newListTable(this, shown_, QStringLiteral("tblResultados"));
    table->setSortingEnabled(true);
    // Sorting by column -1 keeps the source order, so the rows start as given until a title is
    // clicked.
    table->sortByColumn(-1, Qt::AscendingOrder);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(QStringLiteral("Copiar"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("btnCopiar"));
    QPushButton* close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnCerrar"));
    connect(copy, &QPushButton::clicked, this, &ResultsDialog::copyRows);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(find);
    layout->addWidget(table);
    layout->addWidget(buttons);
    resize(640, 460);
}

QList<QStringList> ResultsDialog::shownRows() const {
    return rowsOf(*shown_);
}

void ResultsDialog::copyRows() const {
    // The titles come first. Because the rows come from shownRows, a find or sort in force shapes
    // what is copied, and the clipboard text ends with a newline after the last row.
    QStringList lines{columns_.join(QLatin1Char('\t'))};
    for (const QStringList& row : shownRows())
        lines << row.join(QLatin1Char('\t'));
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

PreviewDialog::PreviewDialog(QWidget* owner, const QString& title, const QStringList& columns)
    : QDialog(owner)
    , summary_(new QLabel(this))
    , model_(new QStandardItemModel(this))
    , columns_(columns) {
    setObjectName(QStringLiteral("dlgVistaPrevia"));
    setWindowTitle(title);
    summary_->setObjectName(QStringLiteral("lblResumen"));
    summary_->setWordWrap(true);
    table_ = newListTable(this, model_, QStringLiteral("tblVistaPrevia"));
    auto* buttons = new QDialogButtonBox(this);
    accept_ = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    accept_->setObjectName(QStringLiteral("btnAceptar"));
    // Nothing to accept until a preview says there is.
    accept_->setEnabled(false);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    // Making Cancelar the default means Enter closes the dialog without writing.
    cancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(640, 460);
}

QComboBox* PreviewDialog::addChooser(const QString& label, const QStringList& items) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(label, this);
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("cmbElegir"));
    combo->addItems(items);
    // No item starts chosen, and this happens before the connection, so nothing is emitted yet.
    // The lambda below drops the -1 index a cleared or empty list would give.
    combo->setCurrentIndex(-1);
    caption->setBuddy(combo);
    row->addWidget(caption);
    row->addWidget(combo, 1);
    // The chooser row goes above the summary. The cast relies on the QVBoxLayout the constructor
    // installed.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, row);
    connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            emit chosen(index);
    });
    return combo;
}

void PreviewDialog::setPreview(const QString& summary, const QList<QStringList>& rows,
                               bool writable) {
    summary_->setText(summary);
    // Passing no numeric columns keeps every preview cell as text.
    fill(model_, columns_, rows, {});
    // A preview with nothing to write turns Aceptar off again.
    accept_->setEnabled(writable);
}

QList<QStringList> PreviewDialog::rows() const {
    return rowsOf(*model_);
}

QString PreviewDialog::summary() const {
    return summary_->text();
}
