/*
 * Builds the dialog's filters, table and buttons, and reads the newest page of records in the
 * constructor. readAgain empties both records_ and the model and reads from the newest record;
 * readOlder appends the next page after the olderThan_ cursor. show adds rows in the same order as
 * records_, so a table row is an index into records_. Any filter change leads to readAgain: a
 * pause in typing, Enter, or a changed date. Restaurar asks first, then restores and calls
 * restored_, and the click handler reads the list again whenever a restore was tried.
 */
#include "history_dialog.h"

#include "date_filter_edit.h"
#include "event_guard.h"
#include "message_boxes.h"
#include "spanish_text.h"
#include "toolkit_dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Records read per request, for the first page and for each press of "Más antiguos".
constexpr int pageSize = 100;

// Who made a change, whole in its tooltip too (with where the session came from), for a
// column that may be narrower than a long name.
QStandardItem* whoItem(const Mapping::HistoryRecord& record) {
    // With no client address the tooltip is only the name, so it still shows a name cut short by
    // the column.
    auto* item = new QStandardItem(Mapping::shownWho(record));
    item->setToolTip(record.clientAddress.isEmpty()
                         ? item->text()
                         : QStringLiteral("%1\nDesde %2").arg(item->text(), record.clientAddress));
    return item;
}

} // namespace

// The view's width changes with the dialog, so the columns are fitted again after every resize.
void HistoryDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fitColumns();
}

void HistoryDialog::fitColumns() {
    // Each column starts at its content's width; for example, with a 600-pixel view, 800 used and
    // columns 2, 4 and 5 at 100, 200 and 200, room is 600 - 300 = 300 and they become 60, 120 and
    // 120.
    table_->resizeColumnsToContents();
    // Within the view: the widest columns (who, before, after) give way, each keeping its
    // beginning; a cut text is whole in its tooltip.
    const int available = table_->viewport()->width();
    int used = 0;
    for (int column = 0; column < model_->columnCount(); ++column)
        used += table_->columnWidth(column);
    // Nothing is shrunk while everything fits, or while the viewport has no width yet.
    if (used <= available || available <= 0)
        return;
    int flexible = 0;
    for (int column : {2, 4, 5})
        flexible += table_->columnWidth(column);
    // When the other columns alone fill the view, room is 0 and the flexible columns shrink to
    // nothing; max(1, flexible) keeps the division defined.
    const int room = std::max(0, available - (used - flexible));
    for (int column : {2, 4, 5})
        table_->setColumnWidth(column, table_->columnWidth(column) * room / std::max(1, flexible));
}

HistoryDialog::HistoryDialog(QWidget* owner, Mapping::History& history, const EquivalenceKind& kind,
                             qint32 company, const QString& companyName,
                             std::function<void()> restored)
    : QDialog(owner)
    , history_(history)
    , kind_(kind)
    , company_(company)
    , restored_(std::move(restored))
    , summary_(new QLabel(this))
    , text_(new QLineEdit(this))
    , user_(new QLineEdit(this))
    , since_(new DateFilterEdit(this, QStringLiteral("dteDesde")))
    , until_(new DateFilterEdit(this, QStringLiteral("dteHasta")))
    , model_(new QStandardItemModel(this))
    , table_(newListTable(this, model_, QStringLiteral("tblHistorial")))
    , typing_(new QTimer(this)) {
    setObjectName(QStringLiteral("dlgHistorial"));
    setWindowTitle(QStringLiteral("Historial - %1").arg(kind.caption));
    summary_->setObjectName(QStringLiteral("lblResumen"));
    summary_->setWordWrap(true);
    text_->setObjectName(QStringLiteral("edtBuscar"));
    text_->setPlaceholderText(QStringLiteral("Buscar…"));
    text_->setClearButtonEnabled(true);
    user_->setObjectName(QStringLiteral("edtUsuario"));
    user_->setPlaceholderText(QStringLiteral("Quién (parte del nombre)"));
    user_->setClearButtonEnabled(true);
    // One record at a time is what Restaurar acts on.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* filters = new QHBoxLayout;
    filters->addWidget(text_, 2);
    filters->addWidget(user_, 1);
    for (auto [caption, edit] : {std::pair{QStringLiteral("Desde:"), since_},
                                 std::pair{QStringLiteral("Hasta:"), until_}}) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        filters->addWidget(label);
        filters->addWidget(edit);
    }

    auto* buttons = new QDialogButtonBox(this);
    restore_ = buttons->addButton(QStringLiteral("Restaurar"), QDialogButtonBox::ActionRole);
    restore_->setObjectName(QStringLiteral("btnRestaurar"));
    older_ = buttons->addButton(QStringLiteral("Más antiguos"), QDialogButtonBox::ActionRole);
    older_->setObjectName(QStringLiteral("btnMasAntiguos"));
    QPushButton* close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnCerrar"));
    // Enter in a filter applies it at once, and never presses a button of the dialog.
    for (QPushButton* button : {restore_, older_, close})
        button->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(restore_, &QPushButton::clicked, this, [this] {
        // restoreChosen runs under its own guard, so a restore that throws still reaches the
        // reread below.
        runGuarded([this] { restoreChosen(); });
        // What stands now, put back or not: another user may have been there first.
        if (tried_) {
            tried_ = false;
            runGuarded([this] { readAgain(); });
        }
    });
    connect(older_, &QPushButton::clicked, this, [this] { runGuarded([this] { readOlder(); }); });

    // What is typed is looked for once the typing pauses; Enter looks at once.
    typing_->setSingleShot(true);
    typing_->setInterval(300);
    connect(typing_, &QTimer::timeout, this, [this] { runGuarded([this] { readAgain(); }); });
    for (QLineEdit* edit : {text_, user_}) {
        // Each edit restarts the single-shot timer, so a burst of keys leads to one read 300 ms
        // after the last key; textEdited comes from the user's editing, not from setText.
        connect(edit, &QLineEdit::textEdited, typing_, qOverload<>(&QTimer::start));
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            // The pending timer is stopped so that Enter does not cause a second read.
            typing_->stop();
            runGuarded([this] { readAgain(); });
        });
    }
    for (DateFilterEdit* edit : {since_, until_})
        connect(edit, &DateFilterEdit::changed, this,
                [this] { runGuarded([this] { readAgain(); }); });
    // Moving to another row updates whether Restaurar is on for the record now current.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &HistoryDialog::followChoice);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addLayout(filters);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(900, 520);
    summary_->setText(QStringLiteral("Empresa %1 - %2: del cambio más reciente al más antiguo.")
                          .arg(company)
                          .arg(companyName));
    // Read directly, not under runGuarded: a failure leaves the constructor with the exception.
    readAgain();
}

Mapping::HistoryFilter HistoryDialog::filter() const {
    Mapping::HistoryFilter filter;
    filter.kind = &kind_;
    filter.company = company_;
    filter.text = text_->text();
    // The user filter is trimmed; the text filter is passed as typed.
    filter.user = user_->text().trimmed();
    if (const std::optional<QDate> since = since_->date())
        filter.since = QDateTime(*since, QTime(0, 0));
    // The whole of the last day.
    if (const std::optional<QDate> until = until_->date())
        filter.until = QDateTime(until->addDays(1), QTime(0, 0));
    return filter;
}

void HistoryDialog::readAgain() {
    // Both are emptied together so that rows and records_ stay aligned; clearing the model also
    // drops its headers and current index.
    records_.clear();
    model_->clear();
    show(history_.page(filter(), pageSize));
}

void HistoryDialog::readOlder() {
    // Without a cursor no older records remain, and the button is already off.
    if (olderThan_)
        show(history_.page(filter(), pageSize, olderThan_));
}

void HistoryDialog::show(const Mapping::HistoryPage& page) {
    // Set on every call because model_->clear() removes the header labels.
    model_->setHorizontalHeaderLabels({QStringLiteral("Registro"), QStringLiteral("Fecha"),
                                       QStringLiteral("Quién"), QStringLiteral("Qué"),
                                       QStringLiteral("Antes"), QStringLiteral("Después")});
    for (const Mapping::HistoryRecord& record : page.records) {
        auto* number = new QStandardItem;
        // Stored as a number, not as text, so the column holds the id as a value.
        number->setData(record.id, Qt::DisplayRole);
        model_->appendRow(
            {number,
             new QStandardItem(
                 record.when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))),
             whoItem(record), new QStandardItem(Mapping::operationName(record.operation)),
             new QStandardItem(
                 Mapping::shownValues(record.before, Mapping::movedBetweenCompanies(record))),
             new QStandardItem(
                 Mapping::shownValues(record.after, Mapping::movedBetweenCompanies(record)))});
    }
    // Appended after the rows, in the same order, which chosen() relies on.
    records_ << page.records;
    // An empty cursor means the last page was reached, which turns "Más antiguos" off.
    olderThan_ = page.olderThan;
    older_->setEnabled(olderThan_.has_value());
    fitColumns();
    // After a fresh read the first row becomes current; when an older page is appended, the
    // current row is kept.
    if (!table_->currentIndex().isValid() && model_->rowCount() > 0)
        table_->setCurrentIndex(model_->index(0, 0));
    // Called directly because a kept current row emits no currentRowChanged.
    followChoice();
}

const Mapping::HistoryRecord* HistoryDialog::chosen() const {
    const int row = table_->currentIndex().row();
    // row is -1 when no row is current, which gives nullptr.
    return row >= 0 && row < records_.size() ? &records_.at(row) : nullptr;
}

void HistoryDialog::followChoice() {
    const Mapping::HistoryRecord* record = chosen();
    restore_->setEnabled(record && Mapping::History::restorable(*record));
}

void HistoryDialog::restoreChosen() {
    const Mapping::HistoryRecord* record = chosen();
    if (!record || !Mapping::History::restorable(*record))
        return;
    // A baja offers to add back the values before it; a cambio offers to return from the values
    // after it to those before it.
    const QString question =
        record->operation == Mapping::HistoryRecord::Operation::Removed
            ? QStringLiteral("¿Volver a agregar la equivalencia %1?")
                  .arg(Mapping::shownValues(record->before))
            : QStringLiteral("¿Volver la equivalencia de %1 a %2?")
                  .arg(Mapping::shownValues(record->after), Mapping::shownValues(record->before));
    // No is the default button, so Enter alone does not restore.
    if (messageBoxes().show({MessageKind::Question, this, QStringLiteral("Restaurar"), question,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) !=
        QMessageBox::Yes)
        return;
    // Set before the restore, so that one which throws still makes the click handler read the list
    // again.
    tried_ = true;
    history_.restore(record->id);
    // Reached only when restore returned without throwing, so the window's page is read again only
    // after a restore went through.
    restored_();
}

QList<QStringList> HistoryDialog::shownRows() const {
    return rowsOf(*model_);
}
