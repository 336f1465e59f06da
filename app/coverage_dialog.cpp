/*
 * Shows a company-by-kind coverage matrix in a sortable table and, under it, a chart of the
 * current company's mapped codes over time. The constructor copies the matrix into a
 * QStandardItemModel behind a QSortFilterProxyModel. Every item carries its matrix row in
 * companyRole, so after sorting, a view row is turned back into an entry of matrix_.companies
 * through that role rather than by position. Moving to another row or changing the kind combo
 * calls showProgress, which asks progressOf_ for the series; activating a kind cell stores a
 * Choice and accepts. showCoverageSummary builds the matrix and the reader from the module's
 * session, then runs the dialog.
 */
#include "coverage_dialog.h"

#include "coverage_colours.h"
#include "equivalence_kinds.h"
#include "event_guard.h"
#include "history.h"
#include "modulo_dados.h"
#include "progress_chart.h"
#include "spanish_text.h"
#include "toolkit_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// What a column sorts by: the company's name, or the share a kind's cell stands for.
constexpr int sortRole = Qt::UserRole + 1;
// Where a cell's company and kind are kept: the company's index in the matrix, the kind's.
constexpr int companyRole = Qt::UserRole + 2;

} // namespace

CoverageDialog::CoverageDialog(QWidget* owner, const Mapping::CoverageMatrix& matrix,
                               ProgressReader progressOf, bool historyKept)
    : QDialog(owner)
    , matrix_(matrix)
    , model_(new QStandardItemModel(this))
    , sorted_(new QSortFilterProxyModel(this))
    , table_(new QTableView(this))
    , progressOf_(std::move(progressOf))
    , historyKept_(historyKept)
    , progressKind_(new QComboBox(this))
    , chart_(new ProgressChart(this))
    , progressText_(new QLabel(this)) {
    setObjectName(QStringLiteral("dlgResumenCobertura"));
    setWindowTitle(QStringLiteral("Resumen de cobertura"));
    auto* summary = new QLabel(
        QStringLiteral("%1 contra %2: en cada celda, los códigos Quendal del tipo que la empresa "
                       "tiene con equivalencia. Doble clic o Intro en una celda muestra sus "
                       "códigos sin equivalencia.")
            .arg(SpanishText::count(matrix.companies.size(), QStringLiteral("empresa"),
                                    QStringLiteral("empresas")),
                 SpanishText::count(matrix.kinds.size(), QStringLiteral("tipo"),
                                    QStringLiteral("tipos"))),
        this);
    summary->setObjectName(QStringLiteral("lblResumen"));
    summary->setWordWrap(true);

    QStringList titles{QStringLiteral("Empresa")};
    for (const EquivalenceKind* kind : matrix.kinds)
        titles << kind->caption;
    model_->setHorizontalHeaderLabels(titles);
    for (qsizetype row = 0; row < matrix.companies.size(); ++row) {
        const Mapping::Company& company = matrix.companies.at(row);
        const QString name = QStringLiteral("%1 - %2").arg(company.code).arg(company.name);
        auto* label = new QStandardItem(name);
        // Sorting the first column uses the case-folded name, so case does not affect the order
        // and the code prefix in the shown text is ignored.
        label->setData(company.name.toCaseFolded(), sortRole);
        // The matrix row, kept so that the proxy's rows can be traced back to matrix.companies
        // after any sort.
        label->setData(int(row), companyRole);
        QList<QStandardItem*> cells{label};
        for (qsizetype kind = 0; kind < matrix.kinds.size(); ++kind) {
            const double share = matrix.share(row, kind);
            const qint64 mapped = matrix.mapped.at(row).at(kind);
            const qint64 codes = matrix.codes.at(kind);
            // Rounded to the nearest whole percent: a share of 0.6 gives 60, shown as "3 / 5 (60
            // %)".
            const int percent = int(std::lround(share * 100));
            auto* cell =
                new QStandardItem(QStringLiteral("%1 / %2 (%3 %)")
                                      .arg(SpanishText::number(mapped), SpanishText::number(codes))
                                      .arg(percent));
            // Kind columns sort by the share itself, not by the text, so "10 / 20" sorts as 0.5.
            cell->setData(share, sortRole);
            cell->setData(int(row), companyRole);
            cell->setData(CoverageColours::of(share), Qt::BackgroundRole);
            cell->setData(CoverageColours::textOver(share), Qt::ForegroundRole);
            cell->setData(int(Qt::AlignCenter), Qt::TextAlignmentRole);
            // What a screen reader says: the company, the kind and the numbers in words.
            cell->setData(QStringLiteral("%1, %2: %3 de %4 con equivalencia, %5 por ciento")
                              .arg(name, matrix.kinds.at(kind)->caption,
                                   SpanishText::number(mapped), SpanishText::number(codes))
                              .arg(percent),
                          Qt::AccessibleTextRole);
            cell->setEditable(false);
            cells << cell;
        }
        label->setEditable(false);
        model_->appendRow(cells);
    }
    sorted_->setSourceModel(model_);
    sorted_->setSortRole(sortRole);
    table_->setObjectName(QStringLiteral("tblCobertura"));
    table_->setAccessibleName(QStringLiteral("Resumen de cobertura"));
    table_->setModel(sorted_);
    table_->setSortingEnabled(true);
    // Opens sorted by company name, ascending.
    table_->sortByColumn(0, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Activated by double-click or Intro (a single click where the style says so); the keyboard
    // moves between cells.
    connect(table_, &QAbstractItemView::activated, this, &CoverageDialog::choose);
    // Starts on the first kind cell of the first row so showProgress has a company to show; an
    // empty matrix leaves no current index.
    if (sorted_->rowCount() > 0)
        table_->setCurrentIndex(sorted_->index(0, 1));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnCerrar"));
    // The close button does not take Enter while it has focus, so Enter in the table activates the
    // cell.
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The progress of the current row's company: of every kind, or of the one chosen.
    progressKind_->setObjectName(QStringLiteral("cbProgreso"));
    progressKind_->setAccessibleName(QStringLiteral("Progreso de"));
    progressKind_->addItem(QStringLiteral("Todos los tipos"));
    for (const EquivalenceKind* kind : matrix.kinds)
        progressKind_->addItem(kind->caption);
    progressText_->setObjectName(QStringLiteral("lblProgreso"));
    progressText_->setWordWrap(true);
    connect(progressKind_, &QComboBox::currentIndexChanged, this,
            [this] { runGuarded([this] { showProgress(); }); });
    // Only a change of row redraws the chart, because the progress depends on the company and not
    // on the column. The current index set above comes before this connection, so it triggers
    // nothing.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { runGuarded([this] { showProgress(); }); });
    auto* progressRow = new QHBoxLayout;
    auto* progressLabel = new QLabel(QStringLiteral("Progreso en el tiempo:"), this);
    progressLabel->setBuddy(progressKind_);
    progressRow->addWidget(progressLabel);
    progressRow->addWidget(progressKind_);
    progressRow->addWidget(progressText_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(table_, 1);
    layout->addLayout(progressRow);
    layout->addWidget(chart_);
    layout->addWidget(buttons);
    resize(980, 600);
    table_->setFocus();
    // Called directly because no signal fired for the current index set before the connections.
    showProgress();
}

void CoverageDialog::showProgress() {
    const QModelIndex current = table_->currentIndex();
    // Clears the chart and its text when there is no current cell or no reader.
    if (!current.isValid() || !progressOf_) {
        chart_->setProgress({}, QString());
        progressText_->clear();
        return;
    }
    const Mapping::Company& company =
        matrix_.companies.at(sorted_->data(sorted_->index(current.row(), 1), companyRole).toInt());
    const int chosen = progressKind_->currentIndex();
    const EquivalenceKind* kind = chosen > 0 ? matrix_.kinds.at(chosen - 1) : nullptr;
    chart_->setProgress(
        progressOf_(company.code, kind),
        historyKept_ ? SpanishText::sentence(
                           QStringLiteral("Sin cambios en el historial de %1").arg(company.name))
                     : QStringLiteral("Esta base de datos no guarda historial: "
                                      "no hay progreso que mostrar."));
    progressText_->setText(
        QStringLiteral("%1 - %2: %3")
            .arg(QString::number(company.code), company.name, chart_->description()));
}

void CoverageDialog::choose(const QModelIndex& index) {
    // The company's own column says nothing of a kind.
    if (!index.isValid() || index.column() == 0)
        return;
    const qsizetype company = sorted_->data(index, companyRole).toInt();
    // The proxy sorts rows but never reorders columns, so column c is kind c - 1, as in the header
    // titles.
    choice_ = Choice{matrix_.companies.at(company).code, matrix_.kinds.at(index.column() - 1)};
    accept();
}

QList<QStringList> CoverageDialog::shownRows() const {
    // Read from the proxy, so rows come in the order shown on screen.
    return rowsOf(*sorted_);
}

void showCoverageSummary(QWidget* owner, TModuloDados& module,
                         const std::function<void(qint32, const EquivalenceKind&)>& showUnmapped) {
    // The session's connection at each step, as every dialog of the window reads.
    Mapping::Toolkit toolkit(module.OSCadaSession, module.BaseDados());
    Mapping::History history(module.OSCadaSession, module.BaseDados());
    QList<const EquivalenceKind*> kinds;
    // Every kind, in the order EquivalenceKinds::all() lists them, which sets the column and combo
    // order.
    for (const EquivalenceKind& kind : EquivalenceKinds::all())
        kinds << &kind;
    const Mapping::CoverageMatrix matrix = toolkit.coverageMatrix(kinds);
    // The reader captures toolkit and history by reference; both outlive the dialog because it
    // runs with exec inside this function.
    CoverageDialog dialog(
        owner, matrix,
        [&](qint32 company, const EquivalenceKind* kind) {
            return Mapping::mappedOverTime(toolkit, history, company, kind);
        },
        history.available());
    // choice() is set only when a kind cell is chosen, so both the accepted result and the choice
    // are checked.
    if (dialog.exec() == QDialog::Accepted && dialog.choice())
        showUnmapped(dialog.choice()->company, *dialog.choice()->kind);
}
