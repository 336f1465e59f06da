// Journeys: the real window driven through long seeded random walks over what users do, with
// another session changing and locking rows between, and the invariants checked after every
// step. A failure names the seed and the steps up to the first that broke an invariant, so
// that the walk replays: tst_journeys --seed S --steps N (or tests/journeys).
#include "action.h"
#include "assistant_dialog.h"
#include "coverage_dialog.h"
#include "data_bound_edit.h"
#include "dataset_grid.h"
#include "dataset_table_model.h"
#include "dialog_watcher.h"
#include "form_main.h"
#include "gui_test_main.h"
#include "history_dialog.h"
#include "logon_presets.h"
#include "lookup_combo_box.h"
#include "modulo_dados.h"
#include "page_control.h"
#include "page_rows.h"
#include "progress_chart.h"
#include "recording_file_dialogs.h"
#include "recording_message_boxes.h"
#include "reg_file_registry.h"
#include "schema_fixture.h"
#include "toolkit_dialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <random>

namespace {

const QTemporaryDir& serverFolder() {
    static const QTemporaryDir folder;
    return folder;
}

// Starts, stops, pauses or resumes the walks' own server.
void server(const QString& command) {
    QProcess script;
    script.start(QUENDAL_SERVER_SCRIPT, {command, serverFolder().path()});
    if (!script.waitForFinished(120000) || script.exitCode() != 0)
        qFatal("pg-test-server %s: %s", qPrintable(command),
               script.readAllStandardError().constData());
}

// Runs and steps given on the command line, for a longer walk on demand.
int requestedSeed = -1;
int requestedSteps = 0;

const QStringList companies = {"Uno", "Dos"};

// The nine pages, in the order of the kinds.
const QStringList pageNames = {"tsDescProdutos", "tsVariedad",      "tsEntidad",
                               "tsLocalidad",    "tsMercaderia",    "tsSilo",
                               "tabPlanoFin",    "tabDepartamento", "tabCiudad"};
const QStringList editorNames = {
    "dbedtNCODIEQVD", "dbedtNCODIDEPR",  "dbedtNCODIEQVV", "dbedtNCODIVARI", "dbedtNCODIEQVE",
    "dbedtNCODIENTI", "dbedtNCODIEQVL",  "dbedtNCODILOCA", "dbedtNCODIEQVM", "dbedtNCODIMERC",
    "dbedtNCODIEQVS", "dbedtNCODISILO",  "dbedtNCODIEQVP", "codPlfiQuendal", "dbedtNCODIEQVDE",
    "codDepaQuendal", "dbedtNCODIEQVMU", "codCidaQuendal"};

// The names the fixture gives the Quendal codes 1 to 4 of every kind.
const QStringList codeNames = {"Uno", "Dos", "Tres", "Cuatro"};

// One page as the walk sees it: its editor of the other system's code, and its editor or
// lookup box of the Quendal code.
struct PageView {
    QWidget* page;
    Dataset* dataset;
    DatasetGrid* grid;
    QLineEdit* otherEditor;
    QWidget* quendalEditor;
};

// A record as the walk saw or typed it: the texts of its two codes.
struct Codes {
    QString other;
    QString quendal;
    bool operator==(const Codes&) const = default;
    QString text() const { return other + QLatin1Char('=') + quendal; }
};

// What a line edit shows after `typed` is typed over its whole text, selected: an editor of
// an integer takes a sign and at most ten digits, one of a text at most `size` characters. A
// key that would make the text one it does not take is dropped; while no key went in, the
// selection and the text stay. An empty `typed` is the Delete key over the selection.
QString afterTyping(const QString& shown, const QString& typed, bool integer, int size) {
    if (typed.isEmpty())
        return QString();
    static const QRegularExpression integerText(QStringLiteral("^[+-]?[0-9]{0,10}$"));
    std::optional<QString> text;
    for (const QChar key : typed) {
        const QString candidate = text.value_or(QString()) + key;
        if (integer ? integerText.match(candidate).hasMatch() : candidate.size() <= size)
            text = candidate;
    }
    return text.value_or(shown);
}

// A code's text as the database keeps it: an integer's without sign or leading zeros.
QString stored(const QString& text, bool integer) {
    return integer && !text.isEmpty() ? QString::number(text.toLongLong()) : text;
}

// A row of an equivalence table as the model holds it: "<company>:<other>=<quendal>".
QString rowText(qint32 company, const QString& other, const QString& quendal) {
    return QStringLiteral("%1:%2=%3").arg(company).arg(other, quendal);
}

class Journey {
public:
    explicit Journey(unsigned seed)
        : random_(seed) {}
    // The window and the data module go first: closing their datasets still reaches the walk's
    // model.
    ~Journey() {
        window_.reset();
        module_.reset();
    }

    // Walks `steps` steps; returns the first broken invariant with the steps that led to it,
    // or empty text.
    QString walk(int steps);

private:
    struct Step {
        const char* name;
        int weight;
        void (Journey::*run)();
    };

    void setUp();
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool chance(int percent) { return pick(100) < percent; }
    template <class T> T* child(const QString& name) const {
        T* found = window_->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    void note(const QString& what) { done_ << what; }
    QList<PageView> pages() const {
        QList<PageView> views;
        for (int i = 0; i < pageNames.size(); ++i) {
            auto* page = child<QWidget>(pageNames.at(i));
            views << PageView{
                page, module_->findChild<Dataset*>(EquivalenceKinds::all().at(i).dataset),
                page->findChild<DatasetGrid*>(), child<QLineEdit>(editorNames.at(2 * i)),
                child<QWidget>(editorNames.at(2 * i + 1))};
        }
        return views;
    }
    PageView pageOf(const Dataset* dataset) const {
        for (const PageView& page : pages()) {
            if (page.dataset == dataset)
                return page;
        }
        qFatal("no page of %s", qPrintable(dataset->name()));
    }
    // The page shown, when it is one of the nine.
    std::optional<PageView> shownPage() const {
        for (const PageView& page : pages()) {
            if (page.page == child<PageControl>("pgDados")->activePage())
                return page;
        }
        return std::nullopt;
    }
    // The codes of the row a page's grid highlights, as the grid shows them.
    Codes highlighted(const PageView& page) const;
    // What a page's editors show: the texts of its edits, or of its lookup box.
    Codes inEditors(const PageView& page) const;
    // What the lookup list of a kind offers now: the codes the company has not mapped.
    QStringList offeredNow(const EquivalenceKind& kind) const;
    // The entry of a lookup list for a code, as offered when the list was read, or nothing.
    QString entryOf(const LookupComboBox* box, const QString& code) const;
    void click(const QString& name);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    Dataset& currentDataset() const;
    const EquivalenceKind& kindOf(const Dataset& dataset) const {
        return *EquivalenceKinds::find(dataset.name());
    }
    QStringList databaseRows() const;
    // The rows as the window listed them last, kept up to date by the window's own writes.
    void snapshot(Dataset* dataset);
    QString checkInvariants();

    // The user's actions.
    void connectGood();
    void connectWrongPassword();
    void selectCompany();
    void giveUpCompany();
    void disconnect();
    void pageByTab();
    void pageByKeyboard();
    void newByButton();
    void newByF3();
    void typeIntoEditor();
    void fillRecord();
    void typeInto(QLineEdit* editor, const QString& text);
    void chooseInLookup();
    // Drops the box's list down from the keyboard and takes its row `row` with the arrows and
    // Intro, as a user picks.
    void pickInList(LookupComboBox* box, int row);
    // The offscreen platform gives the activation back to no window when a popup or a dialog
    // closes; a desktop gives it back to the window they belonged to.
    void giveBackActivation() {
        if (QApplication::activeWindow() != window_.get() && !QApplication::activePopupWidget() &&
            !QApplication::activeModalWidget()) {
            window_->activateWindow();
            QCoreApplication::processEvents();
        }
    }
    void tabToNext();
    void escapeInAnEditor();
    void gridMenu();
    void inspectHistory(QDialog* dialog, const PageView& page);
    // The rows of the company that the walk knows a kind's table holds, "<other>=<quendal>".
    QStringList heldRows(const EquivalenceKind& kind, qint32 company) const;
    QStringList heldRows(const EquivalenceKind& kind) const {
        return heldRows(kind, module_->CodigoEmpresa());
    }
    void checkExport(const EquivalenceKind& kind, const QString& path);
    // Writes a small file of mappings to import (a workbook for a name ending .xlsx); returns
    // the rows it holds.
    QList<Codes> writeImport(const QString& path);
    // Runs a Python script (a workbook written or read with another program's library, not
    // the tool's); its output's lines, or none with the step broken.
    QStringList python(const QString& script, const QStringList& arguments);
    void inspectImport(QDialog* dialog, const EquivalenceKind& kind, const QList<Codes>& rows);
    void inspectCopy(QDialog* dialog, const EquivalenceKind& kind);
    void inspectOrphans(QDialog* dialog, const EquivalenceKind& kind);
    void inspectCoverage(QDialog* dialog);
    // Writes a list of the other system's codes with names, some of them the names of Quendal
    // codes written otherwise; returns its lines, "<other code>=<name>".
    QStringList writeCodeList(const QString& path);
    void inspectAssistant(QDialog* dialog, const EquivalenceKind& kind, const QStringList& listed);
    void serverRestarts();
    void pressEnter();
    void saveByButton();
    void saveByF6();
    void cancelByButton();
    void cancelByF7();
    void deleteByButton();
    void deleteByF5();
    void clickGridRow();
    void moveInGrid();
    void wheelOverALookup();
    void find();
    // Another session's.
    void otherInserts();
    void otherChanges();
    void otherDeletes();
    void otherLocks();

    void save(bool byButton);
    void cancel(bool byButton);
    void remove(bool byButton);
    void createNew(bool byButton);
    void connectWith(const QString& password);

    std::mt19937 random_;
    QStringList done_;
    std::unique_ptr<SchemaFixture> fixture_;
    std::unique_ptr<RecordingMessageBoxes> boxes_;
    std::unique_ptr<RecordingFileDialogs> files_;
    std::unique_ptr<RegFileRegistry> registry_;
    std::unique_ptr<TModuloDados> module_;
    std::unique_ptr<TFormMain> window_;
    std::unique_ptr<SchemaFixture::Lock> lock_;
    int lockSteps_ = 0;

    // A change the history must hold, in the walk's own words: "A EQVDEPR 1 [] -> [101=3]
    // ventana", "B ... otro".
    void recordChange(const QString& operation, const QString& table, const QString& company,
                      const QString& before, const QString& after, bool byWindow) {
        if (historyKept_)
            history_ << QStringLiteral("%1 %2 %3 [%4] -> [%5] %6")
                            .arg(operation, table, company, before, after,
                                 byWindow ? "ventana" : "otro");
    }
    QStringList historyRows() const;

    QString stepBroke_; // what a step saw go wrong that the invariants do not look at
    bool historyKept_ = false;
    qsizetype historyBefore_ = 0;               // the records the fixture's own rows left
    QStringList history_;                       // what the walk did, in order, since then
    QStringList database_;                      // what the database must hold
    QHash<const Dataset*, QStringList> listed_; // what each page must list
    QHash<const Dataset*, Codes> editedFrom_;   // the row as the grid showed it when edited
    QHash<const Dataset*, Codes> entered_;      // a record being edited, as the walk typed it
    QHash<const LookupComboBox*, QStringList> offered_; // each lookup list, as last read
    // An import or a copy accepted in its preview, acknowledged when its box tells it.
    struct PendingAddition {
        const EquivalenceKind* kind = nullptr;
        QList<Codes> added;
        QString told; // how the box that tells it begins
    };
    PendingAddition pendingAddition_;
    QStringList log_; // what the page LOG must show
    bool editorsEnabled_ = false;
    QWidget* lastEquivalencePage_ = nullptr;
    qint32 stampedCompany_ = 0; // the company the controller writes into saved records
};

void Journey::setUp() {
    fixture_ = std::make_unique<SchemaFixture>();
    QStringList erp;
    QStringList integration{"INSERT INTO EQVEMPR VALUES (1, 'Uno'), (2, 'Dos')"};
    for (const EquivalenceKind& kind : EquivalenceKinds::all()) {
        const QString codes = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (1, 'Uno'), "
                                             "(2, 'Dos'), (3, 'Tres'), (4, 'Cuatro')")
                                  .arg(kind.source == EquivalenceKind::Source::ErpMaster
                                           ? kind.sourceTable
                                           : QString(kind.sourceTable).remove("V_"),
                                       kind.quendalCode, kind.sourceName);
        (kind.source == EquivalenceKind::Source::ErpMaster ? erp : integration) << codes;
        integration << QStringLiteral("INSERT INTO %1 (%2, %3, NCODIEMPR) VALUES ('10', 1, 1), "
                                      "('11', 2, 1), ('20', 3, 2)")
                           .arg(kind.table, kind.otherCode, kind.quendalCode);
    }
    fixture_->erp(erp.join(";\n"));
    fixture_->integration(integration.join(";\n"));
    boxes_ = std::make_unique<RecordingMessageBoxes>();
    files_ = std::make_unique<RecordingFileDialogs>();
    registry_ = std::make_unique<RegFileRegistry>(fixture_->folder() + "/none.reg");
    module_ = std::make_unique<TModuloDados>(*registry_);
    module_->DataModuleCreate();
    window_ = std::make_unique<TFormMain>(*module_);
    window_->show();
    window_->activateWindow();
    if (!QTest::qWaitForWindowActive(window_.get()))
        qWarning("the window did not become active");
    child<QLineEdit>("edDatabase")->setText(fixture_->connectIdentifier());
    child<QLineEdit>("edtBaseQuendal")->setText("ERPDB");
    database_ = databaseRows();
    historyKept_ = SchemaFixture::defaultHistory() == SchemaFiles::History::Recorded;
    historyBefore_ = historyKept_ ? historyRows().size() : 0;
    log_ << "No hay archivo de configuración en " + fixture_->folder() + "/none.reg.";
    lastEquivalencePage_ = child<QWidget>("tsDescProdutos");
    // A lookup list offers the codes unmapped when it was read, as the database then held them.
    for (const PageView& page : pages()) {
        auto* box = qobject_cast<LookupComboBox*>(page.quendalEditor);
        if (!box)
            continue;
        Dataset& list = static_cast<DatasetTableModel*>(box->model())->dataset();
        const EquivalenceKind& kind = kindOf(*page.dataset);
        QObject::connect(&list, &Dataset::rowsReset, &list, [this, box, &list, &kind] {
            offered_[box] = list.isActive() ? offeredNow(kind) : QStringList();
        });
    }
    for (const EquivalenceKind& kind : EquivalenceKinds::all()) {
        Dataset* dataset = module_->findChild<Dataset*>(kind.dataset);
        QObject::connect(dataset, &Dataset::rowsReset, dataset, [this, dataset] {
            if (dataset->isActive())
                snapshot(dataset);
        });
        // An edit starts from the row the grid showed; an insert from nothing.
        QObject::connect(
            dataset, &Dataset::stateChanged, dataset, [this, dataset](DatasetState state) {
                if (state == DatasetState::Edit)
                    entered_[dataset] = editedFrom_[dataset] = highlighted(pageOf(dataset));
                else if (state == DatasetState::Insert)
                    entered_[dataset] = Codes();
                else
                    entered_.remove(dataset);
            });
    }
}

QStringList Journey::databaseRows() const {
    QStringList rows;
    for (const EquivalenceKind& kind : EquivalenceKinds::all())
        rows << fixture_->integrationColumn(
            QStringLiteral("SELECT '%1:' || NCODIEMPR || ':' || %2 || '=' || %3 FROM %1")
                .arg(kind.table, kind.otherCode, kind.quendalCode));
    rows.sort();
    return rows;
}

QStringList Journey::historyRows() const {
    // Who, told apart: the window's records name this program, another session's do not.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QStringList rows;
    for (const QString& row : fixture_->integrationColumn(
             "SELECT COPERHIST || ' ' || CTABLHIST || ' ' || NCODIEMPR || ' [' || "
             "COALESCE(COTROANTE || '=' || NQUENANTE, '') || '] -> [' || "
             "COALESCE(COTRODESP || '=' || NQUENDESP, '') || '] ' || COALESCE(CAPLIHIST, '') "
             "FROM EQVHIST ORDER BY NCODIHIST")) {
        const QString application = row.section("] ", -1);
        rows << row.left(row.size() - application.size()) +
                    (application.startsWith(program + " (") ? "ventana" : "otro");
    }
    return rows;
}

void Journey::snapshot(Dataset* dataset) {
    listed_[dataset] = storedMappings(*fixture_, kindOf(*dataset), module_->CodigoEmpresa());
}

Codes Journey::highlighted(const PageView& page) const {
    const QModelIndexList rows = page.grid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return Codes();
    const auto* model = static_cast<const DatasetTableModel*>(page.grid->model());
    const EquivalenceKind& kind = kindOf(*page.dataset);
    Codes shown;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString field = model->columns().at(column).field;
        const QString text = model->index(rows.first().row(), column).data().toString();
        if (field.compare(kind.otherCode, Qt::CaseInsensitive) == 0)
            shown.other = text;
        else if (field.compare(kind.quendalCode, Qt::CaseInsensitive) == 0)
            shown.quendal = text;
    }
    return shown;
}

Codes Journey::inEditors(const PageView& page) const {
    if (auto* box = qobject_cast<LookupComboBox*>(page.quendalEditor))
        return {page.otherEditor->text(), box->currentText()};
    return {page.otherEditor->text(), static_cast<QLineEdit*>(page.quendalEditor)->text()};
}

QStringList Journey::offeredNow(const EquivalenceKind& kind) const {
    const QStringList mapped =
        fixture_->integrationColumn(QStringLiteral("SELECT %1 FROM %2 WHERE NCODIEMPR = %3")
                                        .arg(kind.quendalCode, kind.table)
                                        .arg(module_->CodigoEmpresa()));
    // Ordered by name; a financing plan's entry is its code in three digits and its name.
    QStringList byName = codeNames;
    byName.sort();
    QStringList offered;
    for (const QString& name : std::as_const(byName)) {
        const int code = int(codeNames.indexOf(name)) + 1;
        if (!mapped.contains(QString::number(code)))
            offered << (kind.otherType == FieldType::Text
                            ? QStringLiteral("%1 %2").arg(code, 3, 10, QLatin1Char('0')).arg(name)
                            : name);
    }
    return offered;
}

QString Journey::entryOf(const LookupComboBox* box, const QString& code) const {
    for (const QString& entry : offered_.value(box)) {
        const QString name = entry.section(' ', -1);
        if (QString::number(codeNames.indexOf(name) + 1) == code)
            return entry;
    }
    return QString();
}

Dataset& Journey::currentDataset() const {
    for (const PageView& page : pages()) {
        if (page.page == lastEquivalencePage_)
            return *page.dataset;
    }
    qFatal("no equivalence page shown");
}

void Journey::click(const QString& name) {
    QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
    QCoreApplication::processEvents();
}

void Journey::key(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

QString Journey::walk(int steps) {
    setUp();
    static const Step actions[] = {
        {"Conectar", 4, &Journey::connectGood},
        {"Conectar con otra contraseña", 1, &Journey::connectWrongPassword},
        {"Seleccionar Empresa", 5, &Journey::selectCompany},
        {"Cambiar Empresa", 2, &Journey::giveUpCompany},
        {"Desconectar", 1, &Journey::disconnect},
        {"página por su pestaña", 6, &Journey::pageByTab},
        {"página por teclado", 2, &Journey::pageByKeyboard},
        {"Nuevo", 5, &Journey::newByButton},
        {"F3", 2, &Journey::newByF3},
        {"escribir", 8, &Journey::typeIntoEditor},
        {"completar el registro", 6, &Journey::fillRecord},
        {"elegir en la lista", 3, &Journey::chooseInLookup},
        {"Intro", 3, &Journey::pressEnter},
        {"Grabar", 5, &Journey::saveByButton},
        {"F6", 3, &Journey::saveByF6},
        {"Cancelar", 2, &Journey::cancelByButton},
        {"F7", 2, &Journey::cancelByF7},
        {"Eliminar", 3, &Journey::deleteByButton},
        {"F5", 2, &Journey::deleteByF5},
        {"fila de la grilla", 4, &Journey::clickGridRow},
        {"teclas en la grilla", 3, &Journey::moveInGrid},
        {"rueda sobre una lista", 2, &Journey::wheelOverALookup},
        {"Buscar", 2, &Journey::find},
        {"Tab", 3, &Journey::tabToNext},
        {"Esc en un editor", 1, &Journey::escapeInAnEditor},
        {"menú de la grilla", 3, &Journey::gridMenu},
        {"el servidor se reinicia", 1, &Journey::serverRestarts},
        {"otra sesión agrega", 2, &Journey::otherInserts},
        {"otra sesión cambia", 2, &Journey::otherChanges},
        {"otra sesión borra", 2, &Journey::otherDeletes},
        {"otra sesión bloquea", 2, &Journey::otherLocks},
    };
    // QUENDAL_JOURNEY_TRACE=1: every step, what it showed and where the dataset stands.
    const bool trace = qEnvironmentVariableIsSet("QUENDAL_JOURNEY_TRACE");
    int total = 0;
    for (const Step& step : actions)
        total += step.weight;
    for (int i = 0; i < steps; ++i) {
        int chosen = pick(total);
        const Step* step = actions;
        while (chosen >= step->weight) {
            chosen -= step->weight;
            ++step;
        }
        // Users mostly go on to where the work is: connected, a company chosen.
        if (!module_->isConectado() && chance(60))
            step = &actions[0];
        else if (module_->isConectado() && !module_->empresaEstaSelecionada() && chance(60))
            step = &actions[2];
        boxes_->shown.clear();
        (this->*(step->run))();
        giveBackActivation();
        if (trace)
            qInfo().noquote() << i + 1 << done_.constLast() << "|" << boxes_->texts().join(" / ")
                              << "|" << currentDataset().name() << int(currentDataset().state())
                              << currentDataset().recordCount();
        if (lock_ && --lockSteps_ <= 0) {
            lock_.reset();
            note("(la otra sesión suelta su bloqueo)");
        }
        const QString broken = checkInvariants();
        if (!broken.isEmpty())
            return QStringLiteral("%1\nafter %2 steps:\n  %3")
                .arg(broken)
                .arg(i + 1)
                .arg(done_.join(QStringLiteral("\n  ")));
    }
    lock_.reset();
    // Salir closes the window; what was not saved is not written.
    note("Salir");
    click("btnSair");
    QString broken;
    if (window_->isVisible())
        broken = "Salir left the window open";
    else if (databaseRows() != database_)
        broken = QStringLiteral("after Salir the database holds\n  %1\nexpected\n  %2")
                     .arg(databaseRows().join(' '), database_.join(' '));
    window_.reset();
    module_.reset();
    return broken.isEmpty() ? QString()
                            : QStringLiteral("%1\nafter:\n  %2").arg(broken, done_.join("\n  "));
}

QString Journey::checkInvariants() {
    if (!stepBroke_.isEmpty())
        return std::exchange(stepBroke_, QString());
    // Every box says something.
    for (const MessageBoxRequest& box : std::as_const(boxes_->shown)) {
        if (box.text.trimmed().isEmpty() || box.text.contains("()"))
            return QStringLiteral("an empty or broken message box: '%1'").arg(box.text);
    }
    // The record actions follow the state of the controller's dataset.
    const Dataset& dataset = currentDataset();
    QStringList enabled;
    for (Action* action : window_->findChildren<Action*>()) {
        if (action->isEnabled())
            enabled << action->text();
    }
    const QString actions = enabled.join(' ');
    QString expected;
    switch (dataset.state()) {
    case DatasetState::Browse:
        expected = "Nuevo Eliminar Salir";
        break;
    case DatasetState::Edit:
    case DatasetState::Insert:
        expected = "Grabar Cancelar Salir";
        break;
    case DatasetState::Inactive:
        if (actions.contains("Grabar") || actions.contains("Cancelar") ||
            !actions.contains("Salir"))
            return QStringLiteral("actions '%1' over a closed dataset").arg(actions);
        break;
    }
    if (!expected.isEmpty() && actions != expected)
        return QStringLiteral("actions '%1' where %2 is %3, expected '%4'")
            .arg(actions, dataset.name())
            .arg(int(dataset.state()))
            .arg(expected);
    // The editors are as the last step left them.
    for (const QString& name : editorNames) {
        auto* editor = child<QWidget>(name);
        if (editor->isEnabled() != editorsEnabled_)
            return QStringLiteral("editor %1 is %2")
                .arg(editor->objectName(), editor->isEnabled() ? "enabled" : "disabled");
    }
    // Every grid highlights the current record, and nothing else.
    for (const PageView& page : pages()) {
        QList<int> highlighted;
        for (const QModelIndex& index : page.grid->selectionModel()->selectedRows())
            highlighted << index.row();
        const int current = page.dataset->currentIndex();
        if (highlighted != (current < 0 ? QList<int>() : QList<int>{current}))
            return QStringLiteral("grid %1 highlights %2, the current record is %3")
                .arg(page.grid->objectName())
                .arg(highlighted.isEmpty() ? -1 : highlighted.front())
                .arg(current);
    }
    // The editors show the record being edited as the walk typed and picked it, or else the
    // row the grid highlights.
    for (const PageView& page : pages()) {
        Codes expected =
            page.dataset->isEditing() ? entered_.value(page.dataset) : highlighted(page);
        // A lookup box shows the entry of its code, if its list offered the code when read.
        if (auto* box = qobject_cast<LookupComboBox*>(page.quendalEditor))
            expected.quendal = entryOf(box, expected.quendal);
        const Codes shown = inEditors(page);
        if (shown != expected)
            return QStringLiteral("the editors of %1 show %2, expected %3")
                .arg(page.page->objectName(), shown.text(), expected.text());
    }
    // Every list offers what the database held when the list was read; the companies, all.
    for (LookupComboBox* box : window_->findChildren<LookupComboBox*>()) {
        QStringList offered;
        for (int row = 0; row < box->count(); ++row)
            offered << box->itemText(row);
        QStringList expected = offered_.value(box);
        if (box->objectName() == "comboEmpresa") {
            offered.sort();
            expected = offered.isEmpty() ? QStringList() : QStringList{"Dos", "Uno"};
        }
        if (offered != expected)
            return QStringLiteral("the list %1 offers %2, expected %3")
                .arg(box->objectName(), offered.join(", "), expected.join(", "));
    }
    // The database holds what the window acknowledged and the other session wrote.
    const QStringList rows = databaseRows();
    if (rows != database_)
        return QStringLiteral("the database holds\n  %1\nexpected\n  %2")
            .arg(rows.join(' '), database_.join(' '));
    // Each page lists what it read last, with the window's own deletes since.
    for (const PageView& page : pages()) {
        const Dataset& shown = *page.dataset;
        if (!shown.isActive() || shown.isEditing())
            continue;
        const QStringList listed = listedMappings(shown, kindOf(shown));
        if (listed != listed_.value(&shown))
            return QStringLiteral("page %1 lists %2, expected %3")
                .arg(shown.name(), listed.join(' '), listed_.value(&shown).join(' '));
    }
    // The history holds exactly what the walk did, in its order, each put down to who did it.
    if (historyKept_) {
        const QStringList recorded = historyRows().mid(historyBefore_);
        if (recorded != history_)
            return QStringLiteral("the history holds\n  %1\nexpected\n  %2")
                .arg(recorded.join("\n  "), history_.join("\n  "));
    }
    // The log's lines, in the order of the events.
    const QString text = child<QPlainTextEdit>("cxMemoLog")->toPlainText();
    const QStringList log = text.isEmpty() ? QStringList() : text.split('\n');
    if (log != log_)
        return QStringLiteral("the log shows\n  %1\nexpected\n  %2")
            .arg(log.join("\n  "), log_.join("\n  "));
    return QString();
}

void Journey::connectWith(const QString& password) {
    const bool enabled = child<QPushButton>("btConectar")->isEnabled();
    child<QLineEdit>("edPassword")->setText(password);
    click("btConectar");
    if (!enabled)
        return;
    // A SQLite folder checks no password.
    if (password == fixture_->password() || !SchemaFixture::isPostgresql())
        return;
    // The password's line never shows what was typed.
    log_ << "ERROR : No fue posible conectar en la base de datos" << fixture_->connectIdentifier()
         << LogonPresets::userName << "********";
}

void Journey::connectGood() {
    note("Conectar");
    connectWith(fixture_->password());
}

void Journey::connectWrongPassword() {
    note("Conectar con la contraseña MALA");
    connectWith("MALA");
}

void Journey::selectCompany() {
    auto* combo = child<LookupComboBox>("comboEmpresa");
    const QString company = companies.at(pick(companies.size()));
    note("Seleccionar Empresa " + company);
    const bool usable = combo->isEnabled() && child<QPushButton>("btnSelEmpresa")->isEnabled();
    if (usable)
        pickInList(combo, combo->findText(company));
    click("btnSelEmpresa");
    // A selection whose datasets could not be opened (the server away) says so and logs nothing.
    if (!usable || !module_->empresaEstaSelecionada() || !boxes_->shown.isEmpty())
        return;
    stampedCompany_ = module_->CodigoEmpresa();
    log_ << "--> Iniando conección <--"
         << QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)
         << "    Empresa seleccionada --> " + combo->currentText();
}

void Journey::giveUpCompany() {
    note("Cambiar Empresa");
    const bool enabled = child<QPushButton>("btnAlterarEmpresa")->isEnabled();
    const QString company = child<LookupComboBox>("comboEmpresa")->currentText();
    click("btnAlterarEmpresa");
    if (!enabled)
        return;
    log_ << "--> Cerrando conección con " + company;
    editorsEnabled_ = child<QPushButton>("btnGravar")->isEnabled();
}

void Journey::disconnect() {
    note("Desconectar");
    const bool enabled = child<QPushButton>("cxBtnDesconectar")->isEnabled();
    click("cxBtnDesconectar");
    if (enabled)
        editorsEnabled_ = false;
}

void Journey::pageByTab() {
    auto* pages = child<PageControl>("pgDados");
    const int index = pick(int(pages->pages().size()));
    note("pestaña " + pages->tabBar()->tabText(index));
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                      pages->tabBar()->tabRect(index).center());
    QCoreApplication::processEvents();
    if (pages->activePage()->objectName() != "tsLog")
        lastEquivalencePage_ = pages->activePage();
}

void Journey::pageByKeyboard() {
    auto* pages = child<PageControl>("pgDados");
    const bool right = chance(50);
    note(right ? "pestaña siguiente por teclado" : "pestaña anterior por teclado");
    pages->tabBar()->setFocus();
    QTest::keyClick(pages->tabBar(), right ? Qt::Key_Right : Qt::Key_Left);
    QCoreApplication::processEvents();
    if (pages->activePage()->objectName() != "tsLog")
        lastEquivalencePage_ = pages->activePage();
}

void Journey::createNew(bool byButton) {
    Dataset& dataset = currentDataset();
    const bool enabled = child<QPushButton>("btnNovo")->isEnabled();
    if (byButton)
        click("btnNovo");
    else
        key(Qt::Key_F3);
    if (byButton && enabled && dataset.state() == DatasetState::Insert)
        editorsEnabled_ = child<QPushButton>("btnGravar")->isEnabled();
}

void Journey::newByButton() {
    note("Nuevo");
    createNew(true);
}

void Journey::newByF3() {
    note("F3");
    createNew(false);
}

void Journey::typeIntoEditor() {
    QList<DataBoundEdit*> editors;
    for (DataBoundEdit* editor : window_->findChildren<DataBoundEdit*>()) {
        if (editor->isEnabled() && editor->isVisible())
            editors << editor;
    }
    static const QStringList texts = {"7",   "10", "11", "20", "31", "4", "", "12345678901234",
                                      "abc", "-5", "0"};
    const QString text = texts.at(pick(texts.size()));
    if (editors.isEmpty()) {
        note("escribir '" + text + "' sin editor habilitado");
        return;
    }
    DataBoundEdit* editor = editors.at(pick(editors.size()));
    note(QStringLiteral("escribir '%1' en %2").arg(text, editor->objectName()));
    typeInto(editor, text);
}

void Journey::typeInto(QLineEdit* editor, const QString& text) {
    const QString shown = editor->text();
    QTest::mouseClick(editor, Qt::LeftButton);
    editor->selectAll();
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Delete);
    else
        QTest::keyClicks(editor, text);
    QCoreApplication::processEvents();
    // The record being edited holds, for that code, what the keys typed.
    for (const PageView& page : pages()) {
        if (!entered_.contains(page.dataset))
            continue;
        const EquivalenceKind& kind = kindOf(*page.dataset);
        if (editor == page.otherEditor)
            entered_[page.dataset].other =
                afterTyping(shown, text, kind.otherType == FieldType::Integer, kind.otherSize);
        else if (editor == page.quendalEditor)
            entered_[page.dataset].quendal = afterTyping(shown, text, true, 0);
    }
}

void Journey::fillRecord() {
    // Both codes of the page shown, as a user types a whole mapping.
    auto* control = child<PageControl>("pgDados");
    QStringList typed;
    for (DataBoundEdit* editor : control->activePage()->findChildren<DataBoundEdit*>()) {
        if (!editor->isEnabled())
            continue;
        const QString text =
            QString::number(editor->objectName().contains("EQV") ? 10 + pick(14) : 1 + pick(4));
        typed << editor->objectName() + "=" + text;
        typeInto(editor, text);
    }
    for (LookupComboBox* box : control->activePage()->findChildren<LookupComboBox*>()) {
        if (box->isEnabled() && box->count() > 0) {
            const int row = pick(box->count());
            typed << box->objectName() + "=" + box->itemText(row);
            pickInList(box, row);
        }
    }
    note("completar el registro " + typed.join(", "));
}

void Journey::chooseInLookup() {
    QList<LookupComboBox*> boxes;
    for (LookupComboBox* box : window_->findChildren<LookupComboBox*>()) {
        if (box->objectName() != "comboEmpresa" && box->isEnabled() && box->isVisible() &&
            box->count() > 0)
            boxes << box;
    }
    if (boxes.isEmpty()) {
        note("elegir en una lista sin lista habilitada");
        return;
    }
    LookupComboBox* box = boxes.at(pick(boxes.size()));
    const int row = pick(box->count());
    note(QStringLiteral("elegir '%1' en %2").arg(box->itemText(row), box->objectName()));
    pickInList(box, row);
}

void Journey::pickInList(LookupComboBox* box, int row) {
    const QString chosen = box->itemText(row);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_F4);
    QAbstractItemView* list = box->view();
    if (!list->isVisible()) {
        stepBroke_ = QStringLiteral("F4 did not drop the list of %1 down").arg(box->objectName());
        return;
    }
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QCoreApplication::processEvents();
    if (list->isVisible())
        stepBroke_ = QStringLiteral("Intro left the list of %1 open").arg(box->objectName());

    // The record being edited holds the code of the name picked.
    for (const PageView& page : pages()) {
        if (page.quendalEditor == box && entered_.contains(page.dataset))
            entered_[page.dataset].quendal =
                QString::number(codeNames.indexOf(chosen.section(' ', -1)) + 1);
    }
}

void Journey::pressEnter() {
    note("Intro");
    key(Qt::Key_Return);
}

void Journey::save(bool byButton) {
    Dataset& dataset = currentDataset();
    const DatasetState before = dataset.state();
    const bool enabled = child<QPushButton>("btnGravar")->isEnabled();
    const EquivalenceKind& kind = kindOf(dataset);
    // What the walk typed and picked, as the database keeps such codes.
    const Codes typed = entered_.value(&dataset);
    const Codes pending{stored(typed.other, kind.otherType == FieldType::Integer),
                        stored(typed.quendal, true)};
    if (byButton)
        click("btnGravar");
    else
        key(Qt::Key_F6);
    if (!enabled)
        return;
    bool failed = false;
    for (const MessageBoxRequest& box : std::as_const(boxes_->shown))
        failed = failed || box.kind == MessageKind::Error || box.kind == MessageKind::Warning;
    bool errorShown = false;
    for (const MessageBoxRequest& box : std::as_const(boxes_->shown))
        errorShown = errorShown || box.kind == MessageKind::Error;
    if (byButton && !errorShown)
        editorsEnabled_ = child<QPushButton>("btnGravar")->isEnabled();
    if (failed || dataset.isEditing())
        return;
    // Acknowledged: the row is written as it was typed, for the company last selected.
    const QString written =
        kind.table + ":" + rowText(stampedCompany_, pending.other, pending.quendal);
    const QString company = QString::number(stampedCompany_);
    if (before == DatasetState::Insert) {
        database_ << written;
        recordChange("A", kind.table, company, QString(), pending.text(), true);
    } else if (before == DatasetState::Edit) {
        const Codes from = editedFrom_.value(&dataset);
        database_.removeOne(kind.table + ":" + rowText(stampedCompany_, from.other, from.quendal));
        database_ << written;
        // A save that leaves every value as it was changes nothing to record.
        if (from != pending)
            recordChange("C", kind.table, company, from.text(), pending.text(), true);
    }
    database_.sort();
}

void Journey::saveByButton() {
    note("Grabar");
    save(true);
}

void Journey::saveByF6() {
    note("F6");
    save(false);
}

void Journey::cancel(bool byButton) {
    // A disabled button takes no click.
    const bool enabled = child<QPushButton>("btnCancelar")->isEnabled();
    if (byButton)
        click("btnCancelar");
    else
        key(Qt::Key_F7);
    if (byButton && enabled && boxes_->shown.isEmpty())
        editorsEnabled_ = child<QPushButton>("btnGravar")->isEnabled();
}

void Journey::cancelByButton() {
    note("Cancelar");
    cancel(true);
}

void Journey::cancelByF7() {
    note("F7");
    cancel(false);
}

void Journey::remove(bool byButton) {
    Dataset& dataset = currentDataset();
    const bool enabled = child<QPushButton>("btnRemover")->isEnabled();
    const bool yes = chance(70);
    note(QStringLiteral("%1, %2").arg(byButton ? "Eliminar" : "F5", yes ? "Sí" : "No"));
    const int row = dataset.currentIndex();
    const Codes removed = highlighted(pageOf(&dataset));
    const qint32 company = module_->CodigoEmpresa();
    boxes_->answers = {yes ? QMessageBox::Yes : QMessageBox::No};
    if (byButton)
        click("btnRemover");
    else
        key(Qt::Key_F5);
    boxes_->answers.clear();
    if (!enabled || !yes || row < 0 || boxes_->shown.size() != 1)
        return;
    // Acknowledged: the row the grid highlighted is gone, from the table and from the page.
    database_.removeOne(kindOf(dataset).table + ":" +
                        rowText(company, removed.other, removed.quendal));
    listed_[&dataset].removeOne(removed.text());
    recordChange("B", kindOf(dataset).table, QString::number(company), removed.text(), QString(),
                 true);
}

void Journey::deleteByButton() {
    remove(true);
}

void Journey::deleteByF5() {
    remove(false);
}

void Journey::clickGridRow() {
    Dataset& dataset = currentDataset();
    auto* control = child<PageControl>("pgDados");
    DatasetGrid* grid = nullptr;
    for (const PageView& page : pages()) {
        if (page.page == control->activePage())
            grid = page.grid;
    }
    if (!grid || dataset.recordCount() == 0) {
        note("clic en una grilla sin filas");
        return;
    }
    const int row = pick(dataset.recordCount());
    static const QList<QPair<Qt::KeyboardModifiers, const char*>> modifiers = {
        {Qt::NoModifier, ""}, {Qt::ControlModifier, "Ctrl+"}, {Qt::ShiftModifier, "Mayús+"}};
    const auto& [modifier, name] = modifiers.at(pick(modifiers.size()));
    note(QStringLiteral("%1clic en la fila %2").arg(name).arg(row));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifier,
                      grid->visualRect(grid->model()->index(row, 0)).center());
    QCoreApplication::processEvents();
}

void Journey::moveInGrid() {
    auto* control = child<PageControl>("pgDados");
    struct GridKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    };
    static const QList<GridKey> keys = {{Qt::Key_Down, Qt::NoModifier, "abajo"},
                                        {Qt::Key_Up, Qt::NoModifier, "arriba"},
                                        {Qt::Key_PageDown, Qt::NoModifier, "AvPág"},
                                        {Qt::Key_Home, Qt::NoModifier, "Inicio"},
                                        {Qt::Key_End, Qt::NoModifier, "Fin"},
                                        {Qt::Key_Home, Qt::ControlModifier, "Ctrl+Inicio"},
                                        {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
                                        {Qt::Key_Space, Qt::ControlModifier, "Ctrl+Espacio"}};
    const GridKey& pressed = keys.at(pick(keys.size()));
    note(QStringLiteral("tecla %1 en la grilla").arg(pressed.name));
    for (const PageView& page : pages()) {
        if (page.page == control->activePage()) {
            page.grid->setFocus();
            QTest::keyClick(page.grid, Qt::Key(pressed.key), pressed.modifiers);
            QCoreApplication::processEvents();
        }
    }
}

void Journey::wheelOverALookup() {
    auto* control = child<PageControl>("pgDados");
    static const QStringList lookups = {"codPlfiQuendal", "codDepaQuendal", "codCidaQuendal"};
    for (const QString& name : lookups) {
        auto* box = child<LookupComboBox>(name);
        if (!control->activePage()->isAncestorOf(box))
            continue;
        if (box->hasFocus()) {
            note("rueda sobre " + name + " (con el foco: nada que probar)");
            return;
        }
        note("rueda sobre " + name + " sin el foco");
        const Dataset& dataset = currentDataset();
        const DatasetState state = dataset.state();
        const QString shown = box->currentText();
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, chance(50) ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QCoreApplication::processEvents();
        if (dataset.state() != state || box->currentText() != shown)
            stepBroke_ = QStringLiteral("the wheel over %1, not chosen, changed it to '%2'")
                             .arg(name, box->currentText());
        return;
    }
    note("rueda: la página no tiene lista");
}

void Journey::find() {
    static const QStringList texts = {"uno", "TRES", "1", "nada"};
    const QString text = texts.at(pick(texts.size()));
    note("Buscar '" + text + "', Intro, Esc");
    key(Qt::Key_F, Qt::ControlModifier);
    QWidget* box = QApplication::focusWidget();
    if (!box || box->objectName() != "edtBuscar")
        return;
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Escape);
    QCoreApplication::processEvents();
}

void Journey::tabToNext() {
    const bool back = chance(40);
    note(back ? "Mayús+Tab" : "Tab");
    key(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
}

void Journey::escapeInAnEditor() {
    QList<DataBoundEdit*> editors;
    for (DataBoundEdit* editor : window_->findChildren<DataBoundEdit*>()) {
        if (editor->isEnabled() && editor->isVisible())
            editors << editor;
    }
    if (editors.isEmpty()) {
        note("Esc sin editor habilitado");
        return;
    }
    DataBoundEdit* editor = editors.at(pick(editors.size()));
    note("Esc en " + editor->objectName());
    editor->setFocus();
    const QString shown = editor->text();
    const DatasetState state = currentDataset().state();
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // Esc loses nothing typed.
    if (editor->text() != shown || currentDataset().state() != state)
        stepBroke_ = QStringLiteral("Esc in %1 changed '%2' to '%3'")
                         .arg(editor->objectName(), shown, editor->text());
}

void Journey::gridMenu() {
    const std::optional<PageView> page = shownPage();
    static const QStringList entries = {"",
                                        "actBuscar",
                                        "actHistorial",
                                        "actHistorial",
                                        "actExportarCsv",
                                        "actImportarCsv",
                                        "actCopiarDesdeEmpresa",
                                        "actHuerfanas",
                                        "actAsistente",
                                        "actAsistente",
                                        "actResumenCobertura"};
    const QString entry = entries.at(pick(entries.size()));
    const bool byKeyboard = chance(50);
    note(QStringLiteral("menú de la grilla por %1, %2")
             .arg(byKeyboard ? "Mayús+F10" : "clic derecho", entry.isEmpty() ? "Esc" : entry));
    if (!page) {
        key(Qt::Key_F10, Qt::ShiftModifier);
        if (QApplication::activePopupWidget())
            stepBroke_ = "a grid's menu opened over the log";
        return;
    }
    if (byKeyboard) {
        key(Qt::Key_F10, Qt::ShiftModifier);
    } else {
        const QPoint at(20, 20);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at,
                                page->grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(page->grid->viewport(), &click);
    }
    auto* menu = page->grid->findChild<QMenu*>("mnuHerramientas");
    if (!menu->isVisible()) {
        stepBroke_ = "the grid's menu did not open";
        return;
    }
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == entry && action->isEnabled())
            chosen = action;
    }
    if (!chosen) {
        QTest::keyClick(menu, Qt::Key_Escape);
        QCoreApplication::processEvents();
        if (menu->isVisible())
            stepBroke_ = "Esc left the grid's menu open";
        return;
    }
    DialogWatcher dialogs;
    const EquivalenceKind& kind = kindOf(*page->dataset);
    const QString file = fixture_->folder() + "/recorrido.csv";
    // Half the exports and imports go through a workbook.
    const QString table =
        chance(50) ? fixture_->folder() + "/recorrido.xlsx" : fixture_->folder() + "/recorrido.csv";
    QList<Codes> imported;
    if (entry == "actHistorial")
        dialogs.whenDialogOpens([this, &page](QDialog* dialog) { inspectHistory(dialog, *page); });
    if (entry == "actExportarCsv")
        files_->answers = {table};
    if (entry == "actResumenCobertura")
        dialogs.whenDialogOpens([this](QDialog* dialog) { inspectCoverage(dialog); });
    if (entry == "actHuerfanas")
        dialogs.whenDialogOpens([this, &kind](QDialog* dialog) { inspectOrphans(dialog, kind); });
    QStringList listed; // the assistant's list: "<other code>=<name>"
    if (entry == "actAsistente") {
        listed = writeCodeList(file);
        files_->answers = {file};
        dialogs.whenDialogOpens(
            [this, &kind, &listed](QDialog* dialog) { inspectAssistant(dialog, kind, listed); });
    }
    if (entry == "actCopiarDesdeEmpresa")
        dialogs.whenDialogOpens([this, &kind](QDialog* dialog) { inspectCopy(dialog, kind); });
    if (entry == "actImportarCsv") {
        imported = writeImport(table);
        if (!stepBroke_.isEmpty())
            return;
        files_->answers = {table};
        dialogs.whenDialogOpens(
            [this, &kind, &imported](QDialog* dialog) { inspectImport(dialog, kind, imported); });
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    QCoreApplication::processEvents();
    giveBackActivation();
    if (entry == "actBuscar") {
        QWidget* box = QApplication::focusWidget();
        if (!box || box->objectName() != "edtBuscar") {
            stepBroke_ = "Buscar… did not open the find box";
            return;
        }
        QTest::keyClicks(box, QString::number(1 + pick(30)));
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    files_->answers.clear();
    if (pendingAddition_.kind) {
        const auto [importedKind, added, toldBy] =
            std::exchange(pendingAddition_, PendingAddition{});
        bool told = false;
        for (const MessageBoxRequest& box : std::as_const(boxes_->shown))
            told = told || box.text.startsWith(toldBy);
        const QString company = QString::number(module_->CodigoEmpresa());
        for (const Codes& row : added) {
            if (!told)
                break;
            database_ << importedKind->table + ":" + company + ":" + row.text();
            recordChange("A", importedKind->table, company, QString(), row.text(), true);
        }
        database_.sort();
    }
    if (entry == "actExportarCsv" && stepBroke_.isEmpty())
        checkExport(kind, table);
    const QStringList failures = dialogs.finish();
    // A dialog that could not open says why in a box.
    if (!failures.isEmpty() && boxes_->shown.isEmpty())
        stepBroke_ = failures.join("; ");
}

void Journey::inspectHistory(QDialog* dialog, const PageView& page) {
    auto* shown = qobject_cast<HistoryDialog*>(dialog);
    // The page's history, newest first: the fixture's records and the walk's own.
    const EquivalenceKind& kind = kindOf(*page.dataset);
    const QString company = QString::number(module_->CodigoEmpresa());
    // Now and then filtered by a word only an operation's name holds here: "BAJA" finds the
    // bajas, whatever the case.
    const bool bajas = chance(40);
    if (bajas) {
        auto* text = dialog->findChild<QLineEdit*>("edtBuscar");
        QTest::keyClicks(text, "BAJA");
        QTest::keyClick(text, Qt::Key_Return);
        note("  Historial filtrado por BAJA");
    }
    QStringList expected;
    for (const QString& record : historyRows().mid(0, historyBefore_) + history_) {
        if (record.section(' ', 1, 1) == kind.table && record.section(' ', 2, 2) == company &&
            (!bajas || record.startsWith("B ")))
            expected.prepend(record);
    }
    static const QHash<QString, QString> operations = {
        {"A", "alta"}, {"C", "cambio"}, {"B", "baja"}};
    const auto values = [](const QString& cell) {
        return cell.section(" - ", 0, 0).replace(": ", "=");
    };
    QStringList listed, walked;
    for (const QStringList& row : shown->shownRows())
        listed << row.at(3) + " [" + values(row.at(4)) + "] -> [" + values(row.at(5)) + "]";
    for (const QString& record : expected.mid(0, listed.size()))
        walked << operations.value(record.section(' ', 0, 0)) + " " +
                      record.section(' ', 3).section("] ", 0, 1) + "]";
    if (listed != walked || (listed.size() < 100 && listed.size() != expected.size())) {
        stepBroke_ = QStringLiteral("the history of %1 lists\n  %2\nexpected\n  %3")
                         .arg(kind.table, listed.join("\n  "), walked.join("\n  "));
        dialog->reject();
        return;
    }
    // Now and then the newest change is undone, as the walk's history tells it.
    auto* restore = dialog->findChild<QPushButton*>("btnRestaurar");
    if (!expected.isEmpty() && restore->isEnabled() && chance(50)) {
        const QString newest = expected.first();
        const QString before = newest.section('[', 1, 1).section(']', 0, 0);
        const QString after = newest.section('[', 2, 2).section(']', 0, 0);
        note("  Restaurar " + newest);
        boxes_->answers = {QMessageBox::Yes};
        QTest::mouseClick(restore, Qt::LeftButton);
        boxes_->answers.clear();
        bool failed = false;
        for (const MessageBoxRequest& box : std::as_const(boxes_->shown))
            failed = failed || box.kind == MessageKind::Error || box.kind == MessageKind::Warning;
        if (!failed) {
            const QString prefix = kind.table + ":" + company + ":";
            if (!after.isEmpty())
                database_.removeOne(prefix + after);
            database_ << prefix + before;
            database_.sort();
            recordChange(after.isEmpty() ? "A" : "C", kind.table, company, after, before, true);
        }
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnCerrar"), Qt::LeftButton);
}

QStringList Journey::heldRows(const EquivalenceKind& kind, qint32 company) const {
    const QString prefix = kind.table + ":" + QString::number(company) + ":";
    QStringList rows;
    for (const QString& row : database_) {
        if (row.startsWith(prefix))
            rows << row.mid(prefix.size());
    }
    rows.sort();
    return rows;
}

void Journey::checkExport(const EquivalenceKind& kind, const QString& path) {
    bool told = false;
    for (const MessageBoxRequest& box : std::as_const(boxes_->shown))
        told = told || box.text.startsWith("Se export");
    if (!told)
        return;
    // The file's rows, read as a spreadsheet would: the title line names the columns.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        stepBroke_ = "the export said it wrote " + path + ", which does not open";
        return;
    }
    QStringList lines =
        path.endsWith(".xlsx")
            ? python("import sys, openpyxl\n"
                     "for row in openpyxl.load_workbook(sys.argv[1]).worksheets[0].iter_rows("
                     "values_only=True):\n"
                     "    print(','.join('' if v is None else str(v) for v in row), end='\\r\\n')",
                     {path})
            : QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF)).split("\r\n");
    if (lines.isEmpty())
        return;
    const QChar separator = lines.first().contains(';') ? ';' : ',';
    const QStringList titles = lines.takeFirst().split(separator);
    const qsizetype other = titles.indexOf("codigo_otro_sistema");
    const qsizetype quendal = titles.indexOf("codigo_quendal");
    QStringList written;
    for (const QString& line : std::as_const(lines)) {
        if (!line.isEmpty())
            written << line.split(separator).value(other) + "=" +
                           line.split(separator).value(quendal);
    }
    written.sort();
    if (written != heldRows(kind))
        stepBroke_ = QStringLiteral("the export wrote %1, the table holds %2")
                         .arg(written.join(' '), heldRows(kind).join(' '));
}

QList<Codes> Journey::writeImport(const QString& path) {
    QList<Codes> rows;
    const int count = 1 + pick(2);
    for (int i = 0; i < count; ++i)
        rows << Codes{QString::number(60 + pick(6)), QString::number(1 + pick(4))};
    QString text = "codigo_otro_sistema,codigo_quendal\n";
    QStringList shown;
    for (const Codes& row : std::as_const(rows)) {
        text += row.other + "," + row.quendal + "\n";
        shown << row.text();
    }
    if (path.endsWith(".xlsx")) {
        // The codes as numbers, or as text, as a person may type them.
        python("import sys, xlsxwriter\n"
               "book = xlsxwriter.Workbook(sys.argv[1])\n"
               "sheet = book.add_worksheet('Equivalencias')\n"
               "for r, line in enumerate(sys.argv[3].splitlines()):\n"
               "    for c, value in enumerate(line.split(',')):\n"
               "        if r > 0 and sys.argv[2] == 'n': sheet.write_number(r, c, int(value))\n"
               "        else: sheet.write_string(r, c, value)\n"
               "book.close()",
               {path, chance(50) ? "n" : "s", text});
        note("  importar del libro " + shown.join(", "));
        return rows;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text.toUtf8());
    note("  importar " + shown.join(", "));
    return rows;
}

QStringList Journey::python(const QString& script, const QStringList& arguments) {
    QProcess program;
    program.start("/usr/bin/python3", QStringList{"-c", script} + arguments);
    if (!program.waitForFinished(60000) || program.exitCode() != 0) {
        stepBroke_ = "python failed: " + QString::fromUtf8(program.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(program.readAllStandardOutput()).split("\r\n");
}

void Journey::inspectImport(QDialog* dialog, const EquivalenceKind& kind,
                            const QList<Codes>& rows) {
    // What the walk knows the rules make of the file: a code of the other system mapped to
    // another Quendal code, or a Quendal code the kind maps once mapped from another code, in
    // the table or earlier in the file, or an outside code the file gives twice, refuses the
    // whole file; a row stored so already is left.
    QStringList held = heldRows(kind);
    QList<Codes> added;
    bool refused = false;
    QStringList offered; // the outside codes earlier lines gave: a second is refused
    for (const Codes& row : rows) {
        refused = refused || offered.contains(row.other);
        offered << row.other;
        if (held.contains(row.text()))
            continue;
        for (const QString& other : std::as_const(held)) {
            refused = refused || other.section('=', 0, 0) == row.other ||
                      (kind.quendalCodeUnique && other.section('=', 1) == row.quendal);
        }
        held << row.text();
        added << row;
    }
    const bool writable = !refused && !added.isEmpty();
    auto* accept = dialog->findChild<QPushButton*>("btnAceptar");
    if (accept->isEnabled() != writable) {
        stepBroke_ = QStringLiteral("the import's Aceptar is %1: %2")
                         .arg(accept->isEnabled() ? "enabled" : "disabled",
                              qobject_cast<PreviewDialog*>(dialog)->summary());
        dialog->reject();
        return;
    }
    if (!writable) {
        dialog->reject();
        return;
    }
    QTest::mouseClick(accept, Qt::LeftButton);
    // Acknowledged when the import says so once the dialog has closed; the gate is checked
    // after the step, from the boxes.
    pendingAddition_ = {&kind, added, "Se import"};
}

void Journey::inspectCopy(QDialog* dialog, const EquivalenceKind& kind) {
    // The other company's rows that this one lacks are added; one whose code of the other
    // system, or whose Quendal code of a kind mapped once, this company maps otherwise is not,
    // nor one whose Quendal code is none of those the fixture made (an orphan).
    auto* preview = qobject_cast<PreviewDialog*>(dialog);
    const qint32 from = module_->CodigoEmpresa() == 1 ? 2 : 1;
    // The one other company, chosen with the keyboard.
    auto* chooser = dialog->findChild<QComboBox*>("cmbElegir");
    chooser->setFocus();
    QTest::keyClick(chooser, Qt::Key_Down);
    if (chooser->currentText() != QStringLiteral("%1 - %2").arg(from).arg(companies.at(from - 1))) {
        stepBroke_ = "the copy offers to copy from " + chooser->currentText();
        dialog->reject();
        return;
    }
    const QStringList held = heldRows(kind);
    QStringList added;
    for (const QString& row : heldRows(kind, from)) {
        bool refused =
            held.contains(row) || !QStringList{"1", "2", "3", "4"}.contains(row.section('=', 1));
        for (const QString& other : held) {
            refused = refused || other.section('=', 0, 0) == row.section('=', 0, 0) ||
                      (kind.quendalCodeUnique && other.section('=', 1) == row.section('=', 1));
        }
        if (!refused)
            added << row;
    }
    QStringList shown;
    for (const QStringList& row : preview->rows()) {
        if (row.at(0) == "Se agrega")
            shown << row.at(1) + "=" + row.at(2);
    }
    QStringList sorted = shown;
    sorted.sort();
    auto* accept = dialog->findChild<QPushButton*>("btnAceptar");
    if (sorted != added || accept->isEnabled() != !added.isEmpty()) {
        stepBroke_ = QStringLiteral("copying from company %1 adds %2, expected %3")
                         .arg(from)
                         .arg(shown.join(' '), added.join(' '));
        dialog->reject();
        return;
    }
    if (added.isEmpty()) {
        dialog->reject();
        return;
    }
    note(QStringLiteral("  copiar %1 desde la empresa %2").arg(shown.join(", ")).arg(from));
    QTest::mouseClick(accept, Qt::LeftButton);
    // Written in the order the preview lists them.
    QList<Codes> rows;
    for (const QString& row : std::as_const(shown))
        rows << Codes{row.section('=', 0, 0), row.section('=', 1)};
    pendingAddition_ = {&kind, rows, "Se copi"};
}

void Journey::inspectCoverage(QDialog* dialog) {
    // Each company against the nine kinds: of the four codes the fixture made, those mapped.
    QList<QStringList> expected;
    for (int company = 1; company <= int(companies.size()); ++company) {
        QStringList row{QStringLiteral("%1 - %2").arg(company).arg(companies.at(company - 1))};
        for (const EquivalenceKind& kind : EquivalenceKinds::all()) {
            // A Quendal code counts once, however many outside codes stand for it.
            QSet<QString> codes;
            for (const QString& held : heldRows(kind, company)) {
                if (QStringList{"1", "2", "3", "4"}.contains(held.section('=', 1)))
                    codes.insert(held.section('=', 1));
            }
            const int mapped = int(codes.size());
            row << QStringLiteral("%1 / 4 (%2 %)").arg(mapped).arg(mapped * 25);
        }
        expected << row;
    }
    // Listed by name: Dos before Uno.
    std::sort(expected.begin(), expected.end(), [](const QStringList& a, const QStringList& b) {
        return a.first().section(" - ", 1) < b.first().section(" - ", 1);
    });
    const auto* summary = qobject_cast<CoverageDialog*>(dialog);
    const QList<QStringList> shown = summary->shownRows();
    if (shown != expected) {
        QStringList lines;
        for (const QStringList& row : shown)
            lines << row.join(" | ");
        stepBroke_ = "the coverage summary shows\n  " + lines.join("\n  ");
    }
    // The progress below it ends, for the first row's company, at what its cells add up to.
    qint64 total = 0;
    for (const QString& cell : expected.value(0).mid(1))
        total += cell.section(' ', 0, 0).toLongLong();
    const QList<Mapping::ProgressPoint>& points = summary->progressChart().progress().points;
    if (stepBroke_.isEmpty() && (points.isEmpty() || points.constLast().mapped != total))
        stepBroke_ = QStringLiteral("the progress of %1 ends at %2, expected %3")
                         .arg(expected.value(0).value(0))
                         .arg(points.isEmpty() ? -1 : points.constLast().mapped)
                         .arg(total);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnCerrar"), Qt::LeftButton);
}

void Journey::inspectOrphans(QDialog* dialog, const EquivalenceKind& kind) {
    // A mapping is an orphan when its Quendal code is none of those the fixture made.
    QStringList expected;
    for (const QString& row : heldRows(kind)) {
        if (!QStringList{"1", "2", "3", "4"}.contains(row.section('=', 1)))
            expected << row;
    }
    QStringList shown;
    for (const QStringList& row : qobject_cast<ResultsDialog*>(dialog)->shownRows())
        shown << row.value(0) + "=" + row.value(1);
    shown.sort();
    if (shown != expected)
        stepBroke_ = QStringLiteral("the orphans of %1 are %2, expected %3")
                         .arg(kind.table, shown.join(' '), expected.join(' '));
    dialog->reject();
}

QStringList Journey::writeCodeList(const QString& path) {
    QStringList lines;
    QList<int> codes = {0, 1, 2, 3};
    std::shuffle(codes.begin(), codes.end(), random_);
    const int count = 1 + pick(3);
    for (int i = 0; i < count; ++i) {
        const QString name = codeNames.at(codes.at(i));
        lines << QStringLiteral("%1=%2")
                     .arg(60 + 10 * pick(4) + i)
                     .arg(chance(50) ? name.toUpper() : name.toLower());
    }
    lines << "99=Zzzz nada parecido";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QString text = "codigo_otro_sistema,nombre_otro_sistema\n";
    for (const QString& line : std::as_const(lines))
        text += line.section('=', 0, 0) + "," + line.section('=', 1) + "\n";
    file.write(text.toUtf8());
    note("  lista del otro sistema " + lines.join(", "));
    return lines;
}

void Journey::inspectAssistant(QDialog* dialog, const EquivalenceKind& kind,
                               const QStringList& listed) {
    // The name of a Quendal code, in other letters, is a sure answer, unless the company maps
    // that outside code already, or maps the Quendal code and the kind maps it once.
    const QStringList held = heldRows(kind);
    QStringList sure;
    for (const QString& line : listed) {
        const QString other = line.section('=', 0, 0);
        qsizetype named = -1;
        for (qsizetype i = 0; i < codeNames.size(); ++i) {
            if (codeNames.at(i).compare(line.section('=', 1), Qt::CaseInsensitive) == 0)
                named = i;
        }
        bool mapped = false, taken = false;
        for (const QString& row : held) {
            mapped = mapped || row.section('=', 0, 0) == other;
            taken = taken || row.section('=', 1) == QString::number(named + 1);
        }
        if (named >= 0 && !mapped && !(kind.quendalCodeUnique && taken))
            sure << other + "=" + QString::number(named + 1);
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnMarcar"), Qt::LeftButton);
    QStringList ticked;
    for (const QStringList& row : qobject_cast<AssistantDialog*>(dialog)->shownRows()) {
        if (row.at(0) == "x")
            ticked << row.at(1) + "=" + row.at(3).section(' ', 0, 0);
    }
    if (ticked != sure) {
        stepBroke_ = QStringLiteral("Marcar ≥ 90 ticks %1, expected %2")
                         .arg(ticked.join(' '), sure.join(' '));
        dialog->reject();
        return;
    }
    if (ticked.isEmpty()) {
        dialog->reject();
        return;
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnAceptar"), Qt::LeftButton);
    if (dialog->isVisible()) {
        dialog->reject();
        return;
    }
    QList<Codes> rows;
    for (const QString& row : std::as_const(ticked))
        rows << Codes{row.section('=', 0, 0), row.section('=', 1)};
    pendingAddition_ = {&kind, rows, "Se agreg"};
}

void Journey::serverRestarts() {
    if (!SchemaFixture::isPostgresql() || lock_) {
        note("el servidor no se reinicia (sin servidor o con el bloqueo de la otra sesión)");
        return;
    }
    note("el servidor se detiene y vuelve a arrancar entre dos pasos");
    server("pause");
    server("resume");
}

void Journey::otherInserts() {
    if (lock_) {
        note("otra sesión agrega (espera su bloqueo)");
        return;
    }
    const EquivalenceKind& kind = EquivalenceKinds::all().at(pick(9));
    const int company = 1 + pick(2);
    const int other = 50 + pick(40);
    const int quendal = 1 + pick(4);
    const QString row =
        kind.table + ":" + rowText(company, QString::number(other), QString::number(quendal));
    note("otra sesión agrega " + row);
    // Only what the keys allow, as another user's save would.
    for (const QString& held : std::as_const(database_)) {
        if (held.startsWith(kind.table + ":" + QString::number(company) + ":" +
                            QString::number(other) + "=") ||
            (kind.quendalCodeUnique &&
             held.startsWith(kind.table + ":" + QString::number(company) + ":") &&
             held.endsWith("=" + QString::number(quendal))))
            return;
    }
    fixture_->integration(QStringLiteral("INSERT INTO %1 (%2, %3, NCODIEMPR) VALUES ('%4', %5, %6)")
                              .arg(kind.table, kind.otherCode, kind.quendalCode)
                              .arg(other)
                              .arg(quendal)
                              .arg(company));
    database_ << row;
    database_.sort();
    recordChange("A", kind.table, QString::number(company), QString(),
                 QStringLiteral("%1=%2").arg(other).arg(quendal), false);
}

void Journey::otherChanges() {
    if (lock_ || database_.isEmpty()) {
        note("otra sesión cambia (nada que cambiar o espera su bloqueo)");
        return;
    }
    const QString row = database_.at(pick(database_.size()));
    const QString table = row.section(':', 0, 0);
    const EquivalenceKind& kind = *EquivalenceKinds::find(table);
    if (kind.quendalCodeUnique) {
        note("otra sesión no cambia " + row);
        return;
    }
    const QString company = row.section(':', 1, 1);
    const QString other = row.section(':', 2).section('=', 0, 0);
    const QString quendal = row.section('=', 1);
    const QString changed = QString::number(quendal.toInt() % 4 + 1);
    note("otra sesión cambia " + row + " a " + changed);
    fixture_->integration(
        QStringLiteral("UPDATE %1 SET %2 = %3 WHERE NCODIEMPR = %4 AND %5 = '%6'")
            .arg(kind.table, kind.quendalCode, changed, company, kind.otherCode, other));
    database_.removeOne(row);
    database_ << table + ":" + company + ":" + other + "=" + changed;
    database_.sort();
    recordChange("C", table, company, other + "=" + quendal, other + "=" + changed, false);
}

void Journey::otherDeletes() {
    if (lock_ || database_.isEmpty()) {
        note("otra sesión borra (nada que borrar o espera su bloqueo)");
        return;
    }
    const QString row = database_.at(pick(database_.size()));
    const EquivalenceKind& kind = *EquivalenceKinds::find(row.section(':', 0, 0));
    note("otra sesión borra " + row);
    fixture_->integration(QStringLiteral("DELETE FROM %1 WHERE NCODIEMPR = %2 AND %3 = '%4'")
                              .arg(kind.table, row.section(':', 1, 1), kind.otherCode,
                                   row.section(':', 2).section('=', 0, 0)));
    database_.removeOne(row);
    recordChange("B", kind.table, row.section(':', 1, 1), row.section(':', 2), QString(), false);
}

void Journey::otherLocks() {
    if (lock_) {
        note("otra sesión sigue bloqueando");
        return;
    }
    const EquivalenceKind& kind = EquivalenceKinds::all().at(pick(9));
    note("otra sesión bloquea las filas de " + kind.table + " por unos pasos");
    lock_ = fixture_->holdLock(kind.table, "NCODIEMPR > 0");
    lockSteps_ = 2 + pick(8);
}

} // namespace

class TestJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void walks_data();
    void walks();
};

// On a server engine the walks have a server of their own, since they stop and start it.
void TestJourneys::initTestCase() {
    if (!SchemaFixture::isPostgresql())
        return;
    server("start");
    qputenv("QUENDAL_TEST_SERVER", QFile::encodeName(serverFolder().filePath("server.env")));
    qputenv("ODBCSYSINI", QFile::encodeName(serverFolder().path()));
}

void TestJourneys::cleanupTestCase() {
    if (SchemaFixture::isPostgresql())
        server("stop");
}

void TestJourneys::walks_data() {
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("steps");
    if (requestedSeed >= 0) {
        QTest::addRow("seed %d", requestedSeed) << requestedSeed << requestedSteps;
        return;
    }
    // The fixed walks of every run: a few seconds an engine.
    for (int seed : {1, 2, 3, 4, 5, 6})
        QTest::addRow("seed %d", seed) << seed << (requestedSteps > 0 ? requestedSteps : 300);
}

void TestJourneys::walks() {
    QFETCH(int, seed);
    QFETCH(int, steps);
    Journey journey{unsigned(seed)};
    const QString broken = journey.walk(steps);
    QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(broken)));
}

int main(int argc, char* argv[]) {
    // --seed S and --steps N are the walk's own; the rest is Qt Test's.
    QList<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if ((argument == "--seed" || argument == "--steps") && i + 1 < argc) {
            (argument == "--seed" ? requestedSeed : requestedSteps) = QByteArray(argv[++i]).toInt();
            continue;
        }
        arguments << argv[i];
    }
    int count = int(arguments.size());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication application(count, arguments.data());
    loadWindowFonts();
    GuardedTest<TestJourneys> test;
    return QTest::qExec(&test, count, arguments.data());
}

#include "tst_journeys.moc"
