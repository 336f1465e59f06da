/*
 * Reads a file of another system's codes through Mapping::Assistant, lists each code with its
 * ranked proposals, and writes the ticked ones back as equivalences. The constructor lays out the
 * widgets and calls read(0). read asks the assistant for a SuggestionReport and passes it to show,
 * which fills suggestions_ and the table in the same order, so a row index points to the same code
 * in the table, in suggestions_ and in that row's proposal combo. followChoice keeps the Proposal
 * and Score cells in step with the combo, and tickAtLeast, addTicked and shownRows read those
 * cells back.
 */
#include "assistant_dialog.h"

#include "event_guard.h"
#include "message_boxes.h"
#include "progress_window.h"
#include "spanish_text.h"
#include "toolkit_dialogs.h"
#include "widgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column indexes of the table, in the order of the header labels set in the constructor: Ticked is
// 0 and Score is 4, matching the five columns the table is created with.
enum Column { Ticked, OtherCode, OtherName, Proposal, Score };

// The ERP code then its name, so code 12 named "Caja" gives "12 - Caja"; used for both the combo
// entries and the Proposal cell's text.
QString shownProposal(const Mapping::Proposal& proposal) {
    return QStringLiteral("%1 - %2").arg(proposal.quendalCode).arg(proposal.quendalName);
}

// "N códigos en el archivo: ..." and the lines refused, the first few with their reasons.
QString summaryOf(const Mapping::SuggestionReport& report) {
    // Suggestions with at least one proposal; the rest are counted as without one, so the two
    // numbers in the summary add up to report.suggestions.size().
    qint64 withProposal = 0;
    for (const Mapping::Suggestion& suggestion : report.suggestions)
        withProposal += suggestion.proposals.isEmpty() ? 0 : 1;
    QString summary =
        QStringLiteral("%1: %2 ya %3 equivalencia; %4 con propuesta, %5 sin propuesta.")
            .arg(SpanishText::count(report.codes, QStringLiteral("código en el archivo"),
                                    QStringLiteral("códigos en el archivo")),
                 SpanishText::number(report.alreadyMapped),
                 report.alreadyMapped == 1 ? QStringLiteral("tiene") : QStringLiteral("tienen"),
                 SpanishText::number(withProposal),
                 SpanishText::number(report.suggestions.size() - withProposal));
    if (!report.rejected.isEmpty()) {
        QStringList reasons;
        // Only the first five rejected lines are listed, each named by its place when one is set,
        // otherwise by its line number; with 7 rejected lines, five reasons are joined and "; …"
        // marks the two left out.
        for (const MappingCsv::RejectedLine& line : report.rejected.mid(0, 5))
            reasons << (line.place.isEmpty() ? QStringLiteral("línea %1").arg(line.line)
                                             : line.place) +
                           QStringLiteral(": ") + line.reason;
        summary += QStringLiteral(" %1 con errores, que se omiten (%2%3).")
                       .arg(SpanishText::count(report.rejected.size(), QStringLiteral("línea"),
                                               QStringLiteral("líneas")),
                            reasons.join(QLatin1String("; ")),
                            report.rejected.size() > 5 ? QStringLiteral("; …") : QString());
    }
    return withWarnings(summary, report.warnings);
}

} // namespace

AssistantDialog::AssistantDialog(QWidget* owner, Mapping::Assistant& assistant,
                                 const EquivalenceKind& kind, qint32 company, QFile& file)
    : QDialog(owner)
    , assistant_(assistant)
    , kind_(kind)
    , company_(company)
    , file_(file)
    , choices_(file)
    , summary_(new QLabel(this))
    , encoding_(new QComboBox(this))
    , least_(new QSpinBox(this))
    , table_(new QTableWidget(0, 5, this)) {
    setObjectName(QStringLiteral("dlgAsistente"));
    setWindowTitle(QStringLiteral("Asistente de equivalencias - %1").arg(kind.caption));
    summary_->setObjectName(QStringLiteral("lblResumen"));
    summary_->setWordWrap(true);
    // A CSV file is read in the encoding chosen; a workbook, the sheet chosen.
    encoding_->setObjectName(choices_.workbook() ? QStringLiteral("cmbHoja")
                                                 : QStringLiteral("cmbCodificacion"));
    encoding_->addItems(choices_.names());
    least_->setObjectName(QStringLiteral("spnPuntaje"));
    // The threshold that "Marcar ≥" applies, from 0 to 100, starting at 90.
    least_->setRange(0, 100);
    least_->setValue(90);
    auto* tick = new QPushButton(QStringLiteral("Marcar ≥"), this);
    tick->setObjectName(QStringLiteral("btnMarcar"));
    // Without auto-default, the tick button does not become the default while it has focus, so
    // Enter keeps going to Cancel.
    tick->setAutoDefault(false);

    table_->setObjectName(QStringLiteral("tblPropuestas"));
    table_->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Código Otro Sistema"), QStringLiteral("Nombre Otro Sistema"),
         QStringLiteral("Propuesta Quendal"), QStringLiteral("Puntaje")});
    // Cells cannot be edited as text; the tick column still toggles because show gives those items
    // ItemIsUserCheckable.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    keepTitleBeginnings(table_->horizontalHeader());

    auto* chooser = new QHBoxLayout;
    auto* encodingLabel = new QLabel(choices_.label(), this);
    encodingLabel->setBuddy(encoding_);
    chooser->addWidget(encodingLabel);
    chooser->addWidget(encoding_, 1);
    chooser->addSpacing(24);
    chooser->addWidget(tick);
    chooser->addWidget(least_);

    auto* buttons = new QDialogButtonBox(this);
    // Kept so read can disable it while the table is empty or being refilled, and show can enable
    // it again.
    accept_ = buttons->addButton(QStringLiteral("Agregar marcadas"), QDialogButtonBox::AcceptRole);
    accept_->setObjectName(QStringLiteral("btnAceptar"));
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    // Enter closes the dialog instead of writing mappings.
    cancel->setDefault(true);
    // The button box does not close the dialog on accept; only addTicked's own accept() does,
    // after every ticked row was written, and runGuarded wraps it.
    connect(buttons, &QDialogButtonBox::accepted, this,
            [this] { runGuarded([this] { addTicked(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tick, &QPushButton::clicked, this, [this] { tickAtLeast(least_->value()); });
    // Connected after the items were added at construction, so filling the combo does not start a
    // read; each later change reads the file again with the new index.
    connect(encoding_, &QComboBox::currentIndexChanged, this,
            [this](int index) { runGuarded([this, index] { read(index); }); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addLayout(chooser);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(900, 560);
    // The first encoding or sheet is read here directly. This call is not wrapped in runGuarded,
    // so an error it rethrows leaves the constructor.
    read(0);
}

void AssistantDialog::read(int choice) {
    // Cleared first, so a read that fails leaves an empty table, no suggestions and a disabled
    // accept button instead of rows from the previous choice.
    table_->setRowCount(0);
    suggestions_.clear();
    accept_->setEnabled(false);
    Mapping::SuggestionReport report;
    try {
        // The progress window lives only inside the try block, so it is gone before the summary
        // text or the table is shown.
        ProgressWindow progress(this, QStringLiteral("Códigos revisados:"));
        MappingCsv::ReadOptions reading;
        choices_.choose(choice, reading);
        // choose fills the read options for the index: the encoding of a CSV file or the sheet of
        // a workbook.
        report = assistant_.suggest(kind_, company_, file_, reading, progress.callback());
    } catch (const MappingCsv::EncodingError& error) {
        summary_->setText(error.message());
        return;
    } catch (const DatabaseError&) {
        // Catch clauses are tried in order, so EncodingError and DatabaseError are settled before
        // the general Error clause; a database failure always goes to the caller.
        throw;
    } catch (const Error& error) {
        // A sheet that is not a list of codes: told here, for another sheet to be chosen.
        if (!choices_.workbook())
            throw;
        summary_->setText(error.message());
        return;
    }
    show(report);
}

void AssistantDialog::show(const Mapping::SuggestionReport& report) {
    summary_->setText(summaryOf(report));
    suggestions_ = report.suggestions;
    table_->setRowCount(int(suggestions_.size()));
    for (int row = 0; row < suggestions_.size(); ++row) {
        const Mapping::Suggestion& suggestion = suggestions_.at(row);
        auto* ticked = new QTableWidgetItem;
        // A row without proposals gets no flags, so it can never be ticked; tickAtLeast and
        // addTicked rely on this to meet only rows that have a combo.
        ticked->setFlags(suggestion.proposals.isEmpty()
                             ? Qt::NoItemFlags
                             : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        ticked->setCheckState(Qt::Unchecked);
        table_->setItem(row, Ticked, ticked);
        table_->setItem(row, OtherCode, new QTableWidgetItem(suggestion.otherCode.toString()));
        table_->setItem(row, OtherName, new QTableWidgetItem(suggestion.otherName));
        // Every row gets a Score item, even without proposals, so tickAtLeast and shownRows can
        // read item(row, Score) on any row.
        table_->setItem(row, Score, new QTableWidgetItem);
        if (suggestion.proposals.isEmpty()) {
            table_->setItem(row, Proposal, new QTableWidgetItem(QStringLiteral("sin propuesta")));
            continue;
        }
        // The best proposal shown, the others a choice away.
        auto* proposals = new QComboBox(table_);
        proposals->setObjectName(QStringLiteral("cmbPropuesta"));
        for (const Mapping::Proposal& proposal : suggestion.proposals)
            proposals->addItem(
                QStringLiteral("%1 (%2)").arg(shownProposal(proposal)).arg(proposal.score));
        // An item sits under the cell widget so followChoice has one to write the chosen proposal
        // into and shownRows can read it as text.
        table_->setItem(row, Proposal, new QTableWidgetItem);
        table_->setCellWidget(row, Proposal, proposals);
        // The row is captured by value; the table has no sorting, so the row keeps matching
        // suggestions_ while the dialog is open.
        connect(proposals, &QComboBox::currentIndexChanged, this,
                [this, row] { followChoice(row); });
        // Fills the Proposal and Score cells from entry 0, the first proposal, before the user
        // picks another.
        followChoice(row);
    }
    table_->resizeColumnsToContents();
    // Enabled even when no row can be ticked; addTicked then warns that nothing is ticked.
    accept_->setEnabled(true);
}

void AssistantDialog::followChoice(int row) {
    const auto* proposals = qobject_cast<QComboBox*>(table_->cellWidget(row, Proposal));
    // Only called for rows built with a combo, so the cast finds one.
    const Mapping::Proposal& chosen = suggestions_.at(row).proposals.at(proposals->currentIndex());
    table_->item(row, Proposal)->setText(shownProposal(chosen));
    QTableWidgetItem* score = table_->item(row, Score);
    // The score is stored as a number so tickAtLeast compares it numerically; the tie flag goes in
    // UserRole beside it.
    score->setData(Qt::DisplayRole, chosen.score);
    score->setData(Qt::UserRole, chosen.tied);
    score->setToolTip(chosen.tied ? QStringLiteral("Empate: otra propuesta tiene el mismo puntaje; "
                                                   "elija usted.")
                                  : QString());
}

void AssistantDialog::tickAtLeast(int score) {
    for (int row = 0; row < table_->rowCount(); ++row) {
        QTableWidgetItem* ticked = table_->item(row, Ticked);
        // A tie is never ticked for the user: which of the two is right is theirs to say.
        const bool tied = table_->item(row, Score)->data(Qt::UserRole).toBool();
        // Rows without proposals keep no check state change. On the others, every press overwrites
        // ticks made by hand: with the threshold at 90, scores 95 and 90 are ticked, 85 is
        // unticked, and a tied 95 is unticked.
        if (ticked->flags() & Qt::ItemIsUserCheckable)
            ticked->setCheckState(
                !tied && table_->item(row, Score)->data(Qt::DisplayRole).toInt() >= score
                    ? Qt::Checked
                    : Qt::Unchecked);
    }
}

void AssistantDialog::addTicked() {
    QList<Mapping::Equivalence> chosen;
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (table_->item(row, Ticked)->checkState() != Qt::Checked)
            continue;
        // Only rows with proposals can be ticked, so every ticked row has a combo here.
        const auto* proposals = qobject_cast<QComboBox*>(table_->cellWidget(row, Proposal));
        const Mapping::Suggestion& suggestion = suggestions_.at(row);
        // The equivalence pairs the row's other-system code with the ERP code of the proposal
        // chosen in the combo; the last member is left default-constructed.
        chosen << Mapping::Equivalence{
            company_,
            suggestion.otherCode,
            suggestion.proposals.at(proposals->currentIndex()).quendalCode,
            {}};
    }
    if (chosen.isEmpty()) {
        // The dialog stays open so the user can tick rows.
        showWarning(this, QStringLiteral("No hay filas marcadas."));
        return;
    }
    Mapping::Assistant::Acceptance done;
    {
        ProgressWindow progress(this, QStringLiteral("Equivalencias grabadas:"));
        done = assistant_.accept(kind_, company_, chosen, progress.callback());
    }
    const QList<Mapping::Refusal>& refused = done.refused;
    // With any refusal the dialog reports all of them, one per line as "code: reason", and returns
    // without accepting, so the ticks stay for the user to change.
    if (!refused.isEmpty()) {
        QStringList reasons;
        for (const Mapping::Refusal& refusal : std::as_const(refused))
            reasons << QStringLiteral("%1: %2").arg(refusal.equivalence.otherCode.toString(),
                                                    refusal.reason);
        showWarning(this,
                    QStringLiteral("No se agregó nada: %1 no se %2.\n%3")
                        .arg(SpanishText::count(refused.size(), QStringLiteral("fila marcada"),
                                                QStringLiteral("filas marcadas")),
                             refused.size() == 1 ? QStringLiteral("puede agregar")
                                                 : QStringLiteral("pueden agregar"),
                             reasons.join(QLatin1Char('\n'))));
        return;
    }
    // Set only after a write with no refusals; added() keeps its last value otherwise.
    added_ = done.added;
    accept();
}

// Rows come in table order. A row without proposals shows "sin propuesta" and a blank score,
// because its Score item never gets a value.
QList<QStringList> AssistantDialog::shownRows() const {
    QList<QStringList> rows;
    for (int row = 0; row < table_->rowCount(); ++row)
        rows << QStringList{
            table_->item(row, Ticked)->checkState() == Qt::Checked ? QStringLiteral("x")
                                                                   : QString(),
            table_->item(row, OtherCode)->text(), table_->item(row, OtherName)->text(),
            table_->item(row, Proposal)->text(), table_->item(row, Score)->text()};
    return rows;
}
