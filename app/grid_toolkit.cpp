/*
 * Gives one equivalence page's grid a tools menu and a floating find box, and runs the menu's
 * tools against the data module's current company and the page's kind. The menu opens by
 * right-click, Shift+F10 or the Menu key. updateEntries enables its entries only while a company
 * is selected, the module is connected, and the dataset is active and not being edited. Each entry
 * runs under runGuarded and gets a Mapping::Toolkit built anew from the session. Copy and import
 * first show a preview that the dialog's chooser rebuilds, and they write only after the user
 * accepts. The find box searches the grid's model through finder_, whose state every dataset
 * change invalidates.
 */
#include "grid_toolkit.h"

#include "coverage_dialog.h"

#include "assistant_dialog.h"
#include "csv_files.h"
#include "dataset_grid.h"
#include "equivalence_pages.h"
#include "errors.h"
#include "event_guard.h"
#include "file_dialogs.h"
#include "focus_navigation.h"
#include "history_dialog.h"
#include "mapping_toolkit.h"
#include "message_boxes.h"
#include "modulo_dados.h"
#include "output_file.h"
#include "progress_window.h"
#include "reading_choices.h"
#include "spanish_text.h"
#include "toolkit_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QShortcut>
#include <algorithm>

namespace {

// Turns the other system's code of an equivalence into text through its toString, for the cells of
// the result and preview rows.
QString otherCode(const Mapping::Equivalence& e) {
    return e.otherCode.toString();
}

// "Se exportó 1 equivalencia", "Se exportaron 1.234 equivalencias".
QString mappingsDone(qint64 count, const QString& singularVerb, const QString& pluralVerb) {
    // Only a count of exactly 1 takes the singular verb, and every other count takes the plural
    // one. SpanishText::count supplies the number and the noun that follow.
    return (count == 1 ? singularVerb : pluralVerb) + QLatin1Char(' ') +
           SpanishText::count(count, QStringLiteral("equivalencia"),
                              QStringLiteral("equivalencias"));
}

} // namespace

// The toolkit is a QObject child of the grid, so it is destroyed with the grid. The menu also
// belongs to the grid, while the find box is a child of the page widget.
GridToolkit::GridToolkit(const EquivalencePage& page, const EquivalenceKind& kind,
                         TModuloDados& module, QWidget* window,
                         std::function<void(qint32, const EquivalenceKind&)> showUnmappedOf)
    : QObject(page.grid)
    , dataset_(*page.dataset)
    , grid_(page.grid)
    , kind_(kind)
    , module_(module)
    , window_(window)
    , showUnmappedOf_(std::move(showUnmappedOf))
    , menu_(new QMenu(page.grid))
    , findBox_(new QLineEdit(page.page)) {
    menu_->setObjectName(QStringLiteral("mnuHerramientas"));
    // Each entry's trigger runs its handler under runGuarded. Entries are appended to entries_ in
    // menu order, so entries_.first() is the find entry, which the Ctrl+F shortcut checks. The
    // action is returned so the caller can add a shortcut or keep it.
    const auto entry = [this](const char* name, const QString& text, void (GridToolkit::*run)()) {
        QAction* action = menu_->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this,
                [this, run] { runGuarded([this, run] { (this->*run)(); }); });
        entries_ << action;
        return action;
    };
    entry("actBuscar", QStringLiteral("Buscar…"), &GridToolkit::openFind)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    menu_->addSeparator();
    entry("actSinEquivalencia", QStringLiteral("Códigos sin equivalencia…"),
          &GridToolkit::showCoverage);
    entry("actResumenCobertura", QStringLiteral("Resumen de cobertura…"),
          &GridToolkit::showCoverageSummary);
    entry("actHuerfanas", QStringLiteral("Equivalencias huérfanas…"), &GridToolkit::showOrphans);
    menu_->addSeparator();
    entry("actCopiarDesdeEmpresa", QStringLiteral("Copiar desde otra empresa…"),
          &GridToolkit::copyFromCompany);
    menu_->addSeparator();
    entry("actExportarCsv", QStringLiteral("Exportar a CSV…"), &GridToolkit::exportCsv);
    entry("actImportarCsv", QStringLiteral("Importar desde CSV…"), &GridToolkit::importCsv);
    entry("actAsistente", QStringLiteral("Asistente de equivalencias…"),
          &GridToolkit::runAssistant);
    menu_->addSeparator();
    // Kept apart from the other entries so that updateEntries can retitle and disable it on its
    // own.
    history_ = entry("actHistorial", QStringLiteral("Historial…"), &GridToolkit::showHistory);
    // Recomputing on aboutToShow keeps the entries current however the menu was opened.
    connect(menu_, &QMenu::aboutToShow, this, &GridToolkit::updateEntries);

    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // With a custom policy, the position arrives in viewport coordinates, so it is mapped from the
    // viewport to global coordinates before the pop-up.
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popUp(grid_->viewport()->mapToGlobal(at)); });
    // The keyboard reaches the menu and the find box from anywhere in the window while the
    // page is shown: the grid itself is no tab stop. A grid out of sight takes no keys.
    const auto menuAtCurrentRow = [this] {
        // With no current index, visualRect is invalid, and the menu then opens at the viewport's
        // top-left corner instead of under the current cell.
        const QRect cell = grid_->visualRect(grid_->currentIndex());
        popUp(grid_->viewport()->mapToGlobal(cell.isValid() ? cell.bottomLeft() : QPoint(0, 0)));
    };
    for (const QKeySequence& keys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* shortcut = new QShortcut(keys, grid_);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, menuAtCurrentRow);
    }
    // The menu may never have been opened, so the entries are refreshed here first. Find then
    // opens only when the find entry is enabled, so it stays closed while a record is edited or
    // there is no connection.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), grid_);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        updateEntries();
        if (entries_.first()->isEnabled())
            openFind();
    });

    findBox_->setObjectName(QStringLiteral("edtBuscar"));
    findBox_->setPlaceholderText(QStringLiteral("Buscar… (Intro: siguiente, Esc: cerrar)"));
    findBox_->hide();
    // The filter lets Esc close the box, which QLineEdit would not do on its own.
    findBox_->installEventFilter(this);
    // Enter finds the next row and Esc closes the box, for as long as it is open.
    setKeepsEnterKey(findBox_);
    // Typing searches with fromCurrent set, so the current row can still match the longer text;
    // Enter moves on from it.
    connect(findBox_, &QLineEdit::textEdited, this, [this] { findNext(true); });
    connect(findBox_, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    // Any change to the rows invalidates the finder's state, so the next search starts from the
    // data as it now is.
    connect(&dataset_, &Dataset::rowsReset, this, [this] { finder_.invalidate(); });
    connect(&dataset_, &Dataset::recordInserted, this, [this] { finder_.invalidate(); });
    connect(&dataset_, &Dataset::recordRemoved, this, [this] { finder_.invalidate(); });
    connect(&dataset_, &Dataset::recordChanged, this, [this] { finder_.invalidate(); });
}

// The entries are refreshed before every pop-up, so a menu opened by key or right-click never
// shows stale enabled states.
void GridToolkit::popUp(const QPoint& globalPosition) {
    updateEntries();
    menu_->popup(globalPosition);
}

void GridToolkit::updateEntries() {
    // This one rule covers every entry at once. The history entry may then be disabled again
    // below, but it is never enabled while the others are off.
    const bool usable = module_.empresaEstaSelecionada() && module_.isConectado() &&
                        dataset_.isActive() && !dataset_.isEditing();
    for (QAction* action : std::as_const(entries_))
        action->setEnabled(usable);
    // A database made before the history keeps none: the entry says what to run.
    if (usable) {
        try {
            DatabaseConnection& connection = module_.OSCadaSession.connection();
            // History availability is checked once per connection serial, so it runs again only
            // after the session connects anew.
            if (historyKnownFor_ != connection.serial()) {
                Mapping::History history(connection, module_.BaseDados());
                // An empty message means the history exists and the entry keeps its normal title.
                historyMissing_ = history.available() ? QString() : history.missingMessage();
                historyKnownFor_ = connection.serial();
            }
        } catch (const DatabaseError&) {
            // The connection failed while the menu opens: the entry stays, and using it tells
            // what went wrong.
            historyMissing_.clear();
            // Forgets the checked connection so that the next opening of the menu tries the check
            // again.
            historyKnownFor_ = 0;
        }
        // When the history is missing, the entry's own text becomes the message saying what to
        // run, and the entry is disabled. When the menu is unusable, the text stays as it was last
        // set.
        history_->setText(historyMissing_.isEmpty() ? QStringLiteral("Historial…")
                                                    : historyMissing_);
        history_->setEnabled(historyMissing_.isEmpty());
    }
}

// Esc in the find box hides the box, returns focus to the grid and consumes the key. All other
// events pass on unchanged.
bool GridToolkit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == findBox_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        findBox_->hide();
        grid_->setFocus();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void GridToolkit::openFind() {
    // Its clear button's icon is made when the box is first wanted, not for every page at
    // start-up.
    findBox_->setClearButtonEnabled(true);
    const QRect area = grid_->geometry();
    // The box is 290 pixels wide and 2 pixels below the grid's top. Its right edge sits 10 pixels
    // inside the grid's right edge (right − 300 + 290), and its height is the box's own size hint.
    findBox_->setGeometry(area.right() - 300, area.top() + 2, 290, findBox_->sizeHint().height());
    findBox_->show();
    findBox_->raise();
    findBox_->setFocus();
    // Selecting everything lets new typing replace the previous search.
    findBox_->selectAll();
}

void GridToolkit::findNext(bool fromCurrent) {
    // No search runs while a record is being edited.
    if (dataset_.isEditing())
        return;
    // Typing starts one row earlier than Enter does. For a current row of 5, typing passes 4 and
    // Enter passes 5 to the finder.
    const int start = dataset_.currentIndex() - (fromCurrent ? 1 : 0);
    const int row = finder_.next(*grid_->model(), findBox_->text(), start);
    QPalette colours = findBox_->palette();
    // A non-empty text with no match turns the box's background pink; otherwise the box takes the
    // window's base colour.
    colours.setColor(QPalette::Base, row < 0 && !findBox_->text().isEmpty()
                                         ? QColor(0xff, 0xdd, 0xdd)
                                         : window_->palette().color(QPalette::Base));
    findBox_->setPalette(colours);
    // A negative row means no match, so the dataset stays where it is.
    if (row >= 0)
        dataset_.moveTo(row);
}

Mapping::Toolkit GridToolkit::toolkit() const {
    // The session's connection at each step: a dialog left open while the server restarted
    // goes on, at its next action, with the connection the session makes anew.
    return Mapping::Toolkit(module_.OSCadaSession, module_.BaseDados());
}

// Every tool that may add equivalences calls this afterwards so the grid shows them.
void GridToolkit::reread() {
    dataset_.refresh();
}

void GridToolkit::showCoverage() {
    // Counts and unmapped codes are for the current company and this page's kind only.
    const Mapping::Coverage coverage = toolkit().coverage(kind_, module_.CodigoEmpresa());
    QList<QStringList> rows;
    for (const Mapping::QuendalCode& code : coverage.unmapped)
        rows << QStringList{QString::number(code.code), code.name};
    ResultsDialog dialog(
        window_, QStringLiteral("Códigos sin equivalencia - %1").arg(kind_.caption),
        QStringLiteral("%1; %2 con equivalencia; %3 sin equivalencia.")
            .arg(SpanishText::count(coverage.codes, QStringLiteral("código Quendal"),
                                    QStringLiteral("códigos Quendal")),
                 SpanishText::number(coverage.mapped),
                 SpanishText::number(coverage.unmapped.size())),
        {QStringLiteral("Código Quendal"), QStringLiteral("Descripción Quendal")}, rows, {0});
    dialog.exec();
}

// Wraps showCoverage in the guard for calls from outside the menu, whose entries are guarded
// already.
void GridToolkit::showUnmapped() {
    runGuarded([this] { showCoverage(); });
}

// Passes showUnmappedOf_ to the summary so it can switch company and open the matching page.
void GridToolkit::showCoverageSummary() {
    ::showCoverageSummary(window_, module_, showUnmappedOf_);
}

// Each row pairs an orphan's other-system code with the Quendal code it points to. With exactly
// one orphan, the text reads "1 equivalencia apunta a un código que no existe en …".
void GridToolkit::showOrphans() {
    QList<QStringList> rows;
    for (const Mapping::Equivalence& e : toolkit().orphans(kind_, module_.CodigoEmpresa()))
        rows << QStringList{otherCode(e), QString::number(e.quendalCode)};
    ResultsDialog dialog(
        window_, QStringLiteral("Equivalencias huérfanas - %1").arg(kind_.caption),
        rows.isEmpty()
            ? QStringLiteral("Todas las equivalencias apuntan a códigos que existen en %1.")
                  .arg(kind_.sourceTable)
            : QStringLiteral("%1 a %2 que no %3 en %4.")
                  .arg(SpanishText::count(rows.size(), QStringLiteral("equivalencia apunta"),
                                          QStringLiteral("equivalencias apuntan")),
                       rows.size() == 1 ? QStringLiteral("un código") : QStringLiteral("códigos"),
                       rows.size() == 1 ? QStringLiteral("existe") : QStringLiteral("existen"),
                       kind_.sourceTable),
        {QStringLiteral("Código Otro Sistema"), QStringLiteral("Código Quendal")}, rows, {1});
    dialog.exec();
}

void GridToolkit::copyFromCompany() {
    Mapping::Toolkit tools = toolkit();
    const qint32 target = module_.CodigoEmpresa();
    QList<Mapping::Company> sources;
    QStringList names;
    // The current company cannot be its own source. names is built in step with sources, so a
    // chooser index selects the same position in both.
    for (const Mapping::Company& company : tools.companies()) {
        if (company.code != target) {
            sources << company;
            names << QStringLiteral("%1 - %2").arg(company.code).arg(company.name);
        }
    }
    PreviewDialog dialog(window_,
                         QStringLiteral("Copiar desde otra empresa - %1").arg(kind_.caption),
                         {QStringLiteral("Resultado"), QStringLiteral("Código Otro Sistema"),
                          QStringLiteral("Código Quendal"), QStringLiteral("Motivo")});
    // Until a company is chosen, the preview has no rows and cannot be accepted.
    dialog.setPreview(QStringLiteral("Elija la empresa de la que se copian las equivalencias que "
                                     "a esta le faltan. No se cambia ni se borra nada."),
                      {}, false);
    Mapping::CopyPlan plan;
    // Each choice recomputes plan, which the lambda captures by reference, so acceptance applies
    // the plan of the last company chosen. A failing plan goes through runGuarded instead of
    // closing the dialog.
    connect(&dialog, &PreviewDialog::chosen, &dialog, [&](int index) {
        runGuarded([&] {
            plan = tools.planCopy(kind_, sources.at(index).code, target);
            QList<QStringList> rows;
            for (const Mapping::Equivalence& e : plan.toAdd)
                rows << QStringList{QStringLiteral("Se agrega"), otherCode(e),
                                    QString::number(e.quendalCode), QString()};
            for (const Mapping::Refusal& refusal : plan.refused)
                rows << QStringList{QStringLiteral("No se copia"), otherCode(refusal.equivalence),
                                    QString::number(refusal.equivalence.quendalCode),
                                    refusal.reason};
            // Acceptance is allowed only when the plan has something to add; refused and existing
            // rows are shown for information.
            dialog.setPreview(
                QStringLiteral("%1; %2 no %3; %4 ya %5.")
                    .arg(mappingsDone(plan.toAdd.size(), QStringLiteral("Se agregará"),
                                      QStringLiteral("Se agregarán")),
                         SpanishText::number(plan.refused.size()),
                         plan.refused.size() == 1 ? QStringLiteral("se copia")
                                                  : QStringLiteral("se copian"),
                         SpanishText::number(plan.alreadyThere),
                         plan.alreadyThere == 1 ? QStringLiteral("estaba")
                                                : QStringLiteral("estaban")),
                rows, !plan.toAdd.isEmpty());
        });
    });
    dialog.addChooser(QStringLiteral("Copiar desde:"), names);
    // Nothing is written when the dialog is cancelled or the plan adds nothing.
    if (dialog.exec() != QDialog::Accepted || plan.toAdd.isEmpty())
        return;
    tools.applyCopy(plan);
    reread();
    // The source company's name is looked up again from plan.from, the code the applied plan was
    // made with.
    const Mapping::Company& from =
        *std::find_if(sources.cbegin(), sources.cend(), [&plan](const Mapping::Company& company) {
            return company.code == plan.from;
        });
    showInformation(
        window_, QStringLiteral("Copiar desde otra empresa"),
        SpanishText::sentence(QStringLiteral("%1 desde la empresa %2 - %3")
                                  .arg(mappingsDone(plan.toAdd.size(), QStringLiteral("Se copió"),
                                                    QStringLiteral("Se copiaron")),
                                       QString::number(from.code), from.name)));
}

// Returns false when the file dialog is cancelled with an empty path. A file that cannot be opened
// throws an Error with the native path and the reason, so the caller never gets a closed file.
bool GridToolkit::openChosenCsv(const QString& title, QFile& file) const {
    const QString path = fileDialogs().openFile(
        window_, title, QStringLiteral("Archivos CSV y libros (*.csv *.txt *.xlsx *.ods)"));
    if (path.isEmpty())
        return false;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se puede leer %1: %2.")
                        .arg(QDir::toNativeSeparators(path), SpanishText::whyNotReadable(path)));
    return true;
}

// The assistant dialog reads the open file itself. After acceptance the grid is reread and the
// count of equivalences the dialog added is reported.
void GridToolkit::runAssistant() {
    QFile file;
    if (!openChosenCsv(QStringLiteral("Asistente de equivalencias: códigos del otro sistema"),
                       file))
        return;
    Mapping::Toolkit tools = toolkit();
    Mapping::Assistant assistant(tools);
    AssistantDialog dialog(window_, assistant, kind_, module_.CodigoEmpresa(), file);
    if (dialog.exec() != QDialog::Accepted)
        return;
    reread();
    showInformation(
        window_, QStringLiteral("Asistente de equivalencias"),
        mappingsDone(dialog.added(), QStringLiteral("Se agregó"), QStringLiteral("Se agregaron")) +
            QLatin1Char('.'));
}

// The dialog gets reread as a callback, so it can refresh this grid while it is still open.
void GridToolkit::showHistory() {
    Mapping::History history(module_.OSCadaSession, module_.BaseDados());
    const qint32 company = module_.CodigoEmpresa();
    HistoryDialog dialog(window_, history, kind_, company, toolkit().company(company).name,
                         [this] { reread(); });
    dialog.exec();
}

void GridToolkit::exportCsv() {
    // The suggested name joins the kind's name and the company code, for example
    // "<name>-empresa12.csv" for company 12.
    const QString path = fileDialogs().saveFile(
        window_, QStringLiteral("Exportar a CSV"),
        QStringLiteral("%1-empresa%2.csv").arg(kind_.name).arg(module_.CodigoEmpresa()),
        QStringLiteral("Archivos CSV (*.csv);;Libros de Excel (*.xlsx)"));
    if (path.isEmpty())
        return;
    // Written whole or not at all: a failed write is told, and the file that was there stays.
    OutputFile file(path);
    MappingCsv::ExportOptions options = MappingCsv::spreadsheetOptions();
    // The output format follows the chosen file name, so choosing an .xlsx name writes a workbook.
    options.format = Workbook::formatOfName(path);
    Mapping::Toolkit tools = toolkit();
    qint64 written = 0;
    {
        // The progress window sits in its own scope, so it closes before the file is committed and
        // the result is shown.
        ProgressWindow progress(window_, QStringLiteral("Filas exportadas:"));
        written = MappingCsv::exportMappings(tools, {&kind_}, module_.CodigoEmpresa(),
                                             file.device(), options, progress.callback());
    }
    // Reached only after a complete export; if exportMappings throws, commit is skipped.
    file.commit();
    showInformation(
        window_, QStringLiteral("Exportar a CSV"),
        SpanishText::sentence(QStringLiteral("%1 a %2").arg(
            mappingsDone(written, QStringLiteral("Se exportó"), QStringLiteral("Se exportaron")),
            QDir::toNativeSeparators(path))));
}

namespace {

// What an import would do, as its preview says it.
QString importSummary(const MappingCsv::ImportReport& report) {
    // Any rejected line decides the whole summary, since the import writes nothing then. For
    // example, 2 errors in 10 lines gives "2 de 10 líneas tienen errores".
    if (!report.rejected.isEmpty())
        return QStringLiteral("%1 de %2 %3 errores: no se grabará nada. Corrija el archivo y "
                              "vuelva a importarlo.")
            .arg(
                SpanishText::number(report.rejected.size()),
                SpanishText::count(report.lines, QStringLiteral("línea"), QStringLiteral("líneas")),
                report.rejected.size() == 1 ? QStringLiteral("tiene") : QStringLiteral("tienen"));
    // With no rejections, the summary first counts the correct lines and says how many
    // equivalences would be added, if any.
    QString summary =
        report.accepted == 0
            ? QStringLiteral("%1: nada que agregar.")
                  .arg(SpanishText::count(report.lines, QStringLiteral("línea correcta"),
                                          QStringLiteral("líneas correctas")))
            : QStringLiteral("%1: %2 en una sola operación.")
                  .arg(SpanishText::count(report.lines, QStringLiteral("línea correcta"),
                                          QStringLiteral("líneas correctas")),
                       mappingsDone(report.accepted, QStringLiteral("se agregará"),
                                    QStringLiteral("se agregarán")));
    // Counts of existing and skipped lines are appended only when they are non-zero.
    if (report.alreadyThere > 0)
        summary += QStringLiteral(" %1 ya %2.")
                       .arg(SpanishText::number(report.alreadyThere),
                            report.alreadyThere == 1 ? QStringLiteral("estaba")
                                                     : QStringLiteral("estaban"));
    if (report.skipped > 0)
        summary +=
            QStringLiteral(" %1 de otro tipo: se %2.")
                .arg(SpanishText::number(report.skipped),
                     report.skipped == 1 ? QStringLiteral("omite") : QStringLiteral("omiten"));
    return summary;
}

} // namespace

void GridToolkit::importCsv() {
    QFile file;
    if (!openChosenCsv(QStringLiteral("Importar desde CSV"), file))
        return;
    const QString path = file.fileName();
    Mapping::Toolkit tools = toolkit();
    PreviewDialog dialog(window_, QStringLiteral("Importar desde CSV - %1").arg(kind_.caption),
                         {QStringLiteral("Línea"), QStringLiteral("Motivo")});
    MappingCsv::ImportOptions options;
    // Every pass through the chooser is only a dry run that checks the file. Writing happens only
    // in the second run below.
    options.dryRun = true;
    // Gates the write after acceptance. Each preview resets it, and only a clean report sets it
    // again.
    bool writable = false;
    // Read as the chooser says: a CSV file in an encoding (UTF-8, or what a spreadsheet on
    // Windows writes), a workbook's sheet.
    const ReadingChoices choices(file);
    const auto preview = [&](int choice) {
        // Until the file is read, nothing to accept and a word on how to try again.
        writable = false;
        // A fallback message is shown first, so a read that fails inside runGuarded leaves advice
        // on the screen instead of the previous preview.
        dialog.setPreview(choices.workbook()
                              ? QStringLiteral("No se pudo revisar el libro: vuelva a elegir la "
                                               "hoja para intentarlo de nuevo.")
                              : QStringLiteral("No se pudo revisar el archivo: vuelva a elegir la "
                                               "codificación para intentarlo de nuevo."),
                          {}, false);
        runGuarded([&] {
            // Turns the chosen entry into reading options, such as an encoding or a sheet, which
            // the final write reuses.
            choices.choose(choice, options);
            MappingCsv::ImportReport report;
            try {
                ProgressWindow progress(window_, QStringLiteral("Líneas revisadas:"));
                report = MappingCsv::importMappings(tools, &kind_, module_.CodigoEmpresa(), file,
                                                    options, progress.callback());
            } catch (const MappingCsv::EncodingError& error) {
                dialog.setPreview(error.message(), {}, false);
                return;
            }
            // The rejected lines, and the lines taken with a word about them, in file order.
            QList<QStringList> rows;
            for (const auto& [line, rejected] : MappingCsv::toldLines(report))
                rows << QStringList{MappingCsv::lineNumbers(line),
                                    (rejected ? QString() : QStringLiteral("Aviso: ")) +
                                        line.reason};
            // Writing is allowed only with no rejected line and at least one equivalence to add.
            writable = report.rejected.isEmpty() && report.accepted > 0;
            dialog.setPreview(withWarnings(importSummary(report), report.warnings), rows, writable);
        });
    };
    connect(&dialog, &PreviewDialog::chosen, &dialog, preview);
    dialog.addChooser(choices.label(), choices.names())->setCurrentIndex(0);
    // Leaving the dialog, or leaving it on a report with errors or nothing to add, writes nothing.
    if (dialog.exec() != QDialog::Accepted || !writable)
        return;
    // The real write uses the same file and the options of the last choice previewed.
    options.dryRun = false;
    MappingCsv::ImportReport written;
    {
        ProgressWindow progress(window_, QStringLiteral("Líneas grabadas:"));
        written = MappingCsv::importMappings(tools, &kind_, module_.CodigoEmpresa(), file, options,
                                             progress.callback());
    }
    // The grid is reread before the message, so the imported rows are already visible behind it.
    reread();
    showInformation(
        window_, QStringLiteral("Importar desde CSV"),
        SpanishText::sentence(QStringLiteral("%1 desde %2")
                                  .arg(mappingsDone(written.accepted, QStringLiteral("Se importó"),
                                                    QStringLiteral("Se importaron")),
                                       QDir::toNativeSeparators(path))));
}
