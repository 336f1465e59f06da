// The nine equivalence pages driven through the real window on real schemas.
#include "action.h"
#include "data_bound_edit.h"
#include "dataset_grid.h"
#include "dataset_values.h"
#include "form_main.h"
#include "gui_test_main.h"
#include "header_titles.h"
#include "lookup_combo_box.h"
#include "modulo_dados.h"
#include "page_control.h"
#include "page_rows.h"
#include "recording_message_boxes.h"
#include "reg_file_registry.h"
#include "schema_fixture.h"
#include "window_driver.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QWheelEvent>

namespace {

// The rows a grid shows selected.
QList<int> highlightedRows(const QTableView& grid) {
    // Qt's selectedRows() reports only rows whose every column is selected, once per row, so a
    // partly selected row is left out of this list.
    QList<int> rows;
    for (const QModelIndex& index : grid.selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

} // namespace

// Each private slot is one test function, run between init and cleanup on a freshly built window
// that is already connected to company "Uno". The `_data` slots feed rows to the slot of the same
// name through QFETCH.
class TestEquivalencePages : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pagesAsDesigned();
    void gridColumns_data();
    void gridColumns();
    void columnWidthsInCharacters_data();
    void columnWidthsInCharacters();
    void columnWidthsFittedToTheView_data();
    void columnWidthsFittedToTheView();
    void tabOrderOfTheLookupPages_data();
    void tabOrderOfTheLookupPages();
    void editorsAfterGivingUpTheCompany_data();
    void editorsAfterGivingUpTheCompany();
    void cycleOnATwoEditPage();
    void cycleOnALookupPage_data();
    void cycleOnALookupPage();
    void lookupListsAfterNuevoAndAfterF3();
    void lookupShowsNoTextForCodeMappedBeforeOpen();
    void pageChangeRefusedWhilePending();
    void nuevoOnLogInsertsIntoPageShownBefore();
    void blankRecordFromF3();
    void editorsAcceptOnlyWhatFieldsHold();
    void typingIntoBrowsedRecordStartsAnEdit_data();
    void typingIntoBrowsedRecordStartsAnEdit();
    void editOfRowChangedByAnotherSession();
    void gridSelectsCurrentRecordButNotWhilePending();
    void columnTitlesKeepTheirBeginnings();
    void highlightIsTheCurrentRecord_data();
    void highlightIsTheCurrentRecord();
    void highlightSurvivesWhatWouldClearIt();
    void wheelOverABoxNotChosenChangesNothing();
    void tableLockOnAServerIsToldNotWaitedFor();
    void pathsBackToACompanyListItsRows_data();
    void pathsBackToACompanyListItsRows();

private:
    // Searches the whole window tree by object name, not only the page on screen. qFatal aborts
    // the entire test run rather than failing one test, so a renamed control stops every test at
    // its first lookup.
    template <class T> T* child(const QString& name) const {
        T* found = window->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    // Sends a real mouse press and release, so the click goes through the button's own event
    // handling and acts only as a user's click would.
    void click(const QString& name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    void showPage(const QString& name);
    // Names the page that PageControl itself reports as active, not the tab the test last clicked;
    // refused page changes rely on this difference.
    QString activePage() const { return child<PageControl>("pgDados")->activePage()->objectName(); }
    QStringList listEntries(const QString& lookup) const;
    void choose(const QString& lookup, const QString& text);
    QString enabledEditors() const;
    // The enabled actions, in the window's order.
    QString enabledActions() const {
        QStringList enabled;
        for (Action* action : window->findChildren<Action*>()) {
            if (action->isEnabled())
                enabled << action->objectName();
        }
        return enabled.join(' ');
    }

    // Owned for one test function. The window is built over the module and the module over the
    // registry, so cleanup releases them from the window down to the fixture.
    std::unique_ptr<SchemaFixture> fixture;
    // Records each message box instead of showing it. Tests read its texts(), clear its shown
    // list, and queue replies in answers.
    std::unique_ptr<RecordingMessageBoxes> boxes;
    std::unique_ptr<RegFileRegistry> registry;
    std::unique_ptr<TModuloDados> module;
    std::unique_ptr<TFormMain> window;
};

// Every test starts from the same data. Company 1 ("Uno") has two product-discount mappings (101
// and 102, both to discount 1), one entity mapping, plan 7, department 1 and city 2. Company 2 has
// none.
void TestEquivalencePages::init() {
    fixture = std::make_unique<SchemaFixture>();
    // Three discounts, numbered 1 to 3, give the lookups their descriptions; for example, mapping
    // to 3 shows "Socio".
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Pronto pago'), (2, 'Volumen'), (3, 'Socio');"
                 "INSERT INTO CFGENTI VALUES (1, 'Juan Pérez');");
    // The last value of each equivalence row is its company number. Plans 8 and 9 and department 2
    // are left unmapped, so they are the only ones a new row can still choose.
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Uno'), (2, 'Dos');"
                         "INSERT INTO EQVDEPR VALUES (1, 101, 1), (2, 102, 1);"
                         "INSERT INTO EQVENTI VALUES (1, 11, 1);"
                         "INSERT INTO CFGPLFI VALUES (7, 'NORTE'), (8, 'SUR'), (9, 'ESTE');"
                         "INSERT INTO EQVPLFI VALUES (7, 'CT', 1);"
                         "INSERT INTO CFGESTA VALUES (1, 'Artigas'), (2, 'Salto');"
                         "INSERT INTO EQVESTA VALUES (1, 21, 1);"
                         "INSERT INTO CFGMUNI VALUES (1, 'Bella Unión'), (2, 'Young');"
                         "INSERT INTO EQVMUNI VALUES (2, 31, 1);");
    boxes = std::make_unique<RecordingMessageBoxes>();
    registry = std::make_unique<RegFileRegistry>(fixture->folder() + "/none.reg");
    module = std::make_unique<TModuloDados>(*registry);
    window = std::make_unique<TFormMain>(*module);
    // Key clicks sent to the window (F3, F5, F6, F7) reach its shortcuts only while it is the
    // active window, so init fails the test here if activation never comes.
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Goes through the window's own connect and select path. The check that follows ensures every
    // test starts with the product-discount dataset open.
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Uno");
    QVERIFY(module->ODSDePr.isActive());
}

// Destroys in reverse order of construction so that nothing outlives what it was built over.
void TestEquivalencePages::cleanup() {
    window.reset();
    module.reset();
    registry.reset();
    boxes.reset();
    fixture.reset();
}

// Clicks the tab at the centre of its rectangle instead of setting the page directly, so a refusal
// by the page control is exercised. This assumes tab i belongs to the i-th entry of pages().
void TestEquivalencePages::showPage(const QString& name) {
    auto* pages = child<PageControl>("pgDados");
    QTabBar* tabs = pages->tabBar();
    const int index = pages->pages().indexOf(child<QWidget>(name));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

// Returns the items in the order the box holds them, so the tests compare both content and order.
QStringList TestEquivalencePages::listEntries(const QString& lookup) const {
    auto* box = child<LookupComboBox>(lookup);
    QStringList entries;
    for (int row = 0; row < box->count(); ++row)
        entries << box->itemText(row);
    return entries;
}

// findText defaults to an exact, case-sensitive match, so `entry` must be the full item text, such
// as "008 SUR". Emitting activated stands in for a user's pick without opening the popup.
void TestEquivalencePages::choose(const QString& lookup, const QString& text) {
    auto* box = child<LookupComboBox>(lookup);
    const int row = box->findText(text);
    QVERIFY2(row >= 0, qPrintable(text));
    emit box->activated(row);
}

// Counts two editors on each of the nine equivalence pages, 18 in total. The result is "none" or
// "all" for the two extremes, otherwise the count, so a partial state shows up in a failure
// message.
QString TestEquivalencePages::enabledEditors() const {
    int enabled = 0;
    for (const char* name :
         {"dbedtNCODIEQVD", "dbedtNCODIDEPR", "dbedtNCODIEQVV", "dbedtNCODIVARI", "dbedtNCODIEQVE",
          "dbedtNCODIENTI", "dbedtNCODIEQVL", "dbedtNCODILOCA", "dbedtNCODIEQVM", "dbedtNCODIMERC",
          "dbedtNCODIEQVS", "dbedtNCODISILO", "dbedtNCODIEQVP", "codPlfiQuendal", "dbedtNCODIEQVDE",
          "codDepaQuendal", "dbedtNCODIEQVMU", "codCidaQuendal"})
        enabled += child<QWidget>(name)->isEnabled() ? 1 : 0;
    return enabled == 0 ? "none" : enabled == 18 ? "all" : QString::number(enabled);
}

// Checks the page control against its fixed layout: ten pages in order, their captions, buddies
// and label text, a few pixel geometries, and the product grid being no tab stop.
void TestEquivalencePages::pagesAsDesigned() {
    auto* pages = child<PageControl>("pgDados");
    QStringList names, captions;
    for (QWidget* page : pages->pages())
        names << page->objectName();
    for (int i = 0; i < pages->tabBar()->count(); ++i)
        captions << pages->tabBar()->tabText(i);
    QCOMPARE(names, QStringList({"tsDescProdutos", "tsVariedad", "tsEntidad", "tsLocalidad",
                                 "tsMercaderia", "tsSilo", "tabPlanoFin", "tabDepartamento",
                                 "tabCiudad", "tsLog"}));
    QCOMPARE(captions, QStringList({"Descuento sobre Productos", "Variedad", "Entidad", "Localidad",
                                    "Mercaderias", "Silo", "Plan. Financiación", "Departamento",
                                    "Ciudad", "LOG"}));
    // Every tab is in sight.
    QVERIFY(pages->tabBar()->tabRect(9).right() <= pages->width());
    QCOMPARE(activePage(), QString("tsDescProdutos"));
    QCOMPARE(enabledEditors(), QString("none"));
    QCOMPARE(child<QLabel>("Label1")->text(), QString("Código Otro Sistema"));
    QCOMPARE(child<QLabel>("Label1")->buddy(), child<QWidget>("dbedtNCODIEQVD"));
    QCOMPARE(child<QLabel>("lbl10")->buddy(), child<QWidget>("dbedtNCODISILO"));
    QCOMPARE(child<QLabel>("Label8")->text(), QString("Código Quendal"));
    QCOMPARE(child<QLabel>("Label2")->palette().color(QPalette::WindowText),
             QColor(0x80, 0x00, 0x00));
    QCOMPARE(child<QWidget>("dbedtNCODIEQVD")->geometry(), QRect(16, 24, 134, 21));
    QCOMPARE(child<QWidget>("codCidaQuendal")->geometry(), QRect(397, 13, 236, 21));
    QCOMPARE(child<QWidget>("dbedtNCODIEQVDE")->geometry(), QRect(120, 13, 121, 21));
    QCOMPARE(child<QWidget>("dbgrdSilo")->geometry(), QRect(0, 59, 759, 259));
    QCOMPARE(child<QWidget>("cxGrid2")->geometry(), QRect(0, 43, 759, 275));
    // A zero TabFocus bit means Tab never lands on the product grid.
    QCOMPARE(child<QWidget>("dbgrdProd")->focusPolicy() & Qt::TabFocus, 0);
}

// The expected first rows follow from init's data. For example, discount mapping 101 points to
// discount 1, whose description is "Pronto pago". The department and city grids show an empty
// second column for their first rows.
void TestEquivalencePages::gridColumns_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("firstRow");
    QTest::addColumn<bool>("indicator");
    QTest::newRow("product discounts")
        << "dbgrdProd" << QStringList{"Código Otro Sistema", "Código Quendal", "Desc. Quendal"}
        << QStringList{"101", "1", "Pronto pago"} << true;
    QTest::newRow("entities") << "dbgrdEntidad"
                              << QStringList{"Código Otro Sistema", "Código Quendal",
                                             "Desc. Quendal"}
                              << QStringList{"11", "1", "Juan Pérez"} << true;
    QTest::newRow("financing plans")
        << "cxgrdPlfi" << QStringList{"Cód. Equivalente", "Cód. Quendal", "Descripción Quendal"}
        << QStringList{"CT", "7", "NORTE"} << false;
    QTest::newRow("departments") << "cxGrid1"
                                 << QStringList{"Cód. Equivalente", "Descripción Selvarin",
                                                "Cód. Quendal", "Descripción Quendal"}
                                 << QStringList{"21", "", "1", "Artigas"} << false;
    QTest::newRow("cities") << "cxGrid2"
                            << QStringList{"Cód. Equivalente", "Descripción Selvarin",
                                           "Cód. Quendal", "Descripción Quendal"}
                            << QStringList{"31", "", "2", "Young"} << false;
}

// Reads captions and cells through the model, as the view shows them, rather than from the
// dataset.
void TestEquivalencePages::gridColumns() {
    QFETCH(QString, grid);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, firstRow);
    QFETCH(bool, indicator);
    auto* view = child<DatasetGrid>(grid);
    QAbstractItemModel* model = view->model();
    QStringList shownCaptions, shownRow;
    for (int column = 0; column < model->columnCount(); ++column) {
        shownCaptions << model->headerData(column, Qt::Horizontal).toString();
        shownRow << model->index(0, column).data().toString();
    }
    QCOMPARE(shownCaptions, captions);
    QCOMPARE(shownRow, firstRow);
    // isVisibleTo(view) ignores whether the grid's page is on screen; only the entity and product
    // grids carry the row indicator.
    QCOMPARE(view->verticalHeader()->isVisibleTo(view), indicator);
    // No grid may be edited in place; changes go only through the editors below it.
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The vertical header of row 0 carries the current-record marker character, because init
    // leaves the first record current.
    if (indicator)
        QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QString(QChar(0x25B6)));
}

void TestEquivalencePages::columnWidthsInCharacters_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QList<int>>("characters");
    // The display widths the fields set, else the text's size, else ten for an integer.
    QTest::newRow("product discounts") << "tsDescProdutos"
                                       << "dbgrdProd" << QList<int>{20, 15, 50};
    QTest::newRow("varieties") << "tsVariedad"
                               << "dbgrdVariedad" << QList<int>{10, 10, 50};
    QTest::newRow("entities") << "tsEntidad"
                              << "dbgrdEntidad" << QList<int>{20, 14, 50};
}

// Measures widths with the grid's own font metrics, so the check holds at any font size or screen
// density.
void TestEquivalencePages::columnWidthsInCharacters() {
    QFETCH(QString, page);
    QFETCH(QString, grid);
    QFETCH(QList<int>, characters);
    showPage(page);
    auto* view = child<DatasetGrid>(grid);
    // The page is shown first so the grid's widths are in effect. A zero width would make every
    // comparison below trivially true, hence the check.
    const int character = view->fontMetrics().averageCharWidth();
    QVERIFY(character > 0);
    QCOMPARE(view->model()->columnCount(), characters.size());
    // Whatever margin a column has, the difference between two columns is the difference
    // of their characters.
    for (int column = 1; column < characters.size(); ++column)
        QCOMPARE(view->columnWidth(column) - view->columnWidth(0),
                 (characters.at(column) - characters.at(0)) * character);
    // With the same 7 pixels, column 0 lies between 140 and 153 pixels; its margin stays under two
    // characters.
    QVERIFY(view->columnWidth(0) >= characters.at(0) * character);
    QVERIFY(view->columnWidth(0) < (characters.at(0) + 2) * character);
}

// The designed widths are in pixels, and the grid stretches them in proportion to fill its
// viewport.
void TestEquivalencePages::columnWidthsFittedToTheView_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QList<int>>("designed");
    QTest::newRow("financing plans") << "tabPlanoFin"
                                     << "cxgrdPlfi" << QList<int>{94, 75, 320};
    QTest::newRow("departments") << "tabDepartamento"
                                 << "cxGrid1" << QList<int>{94, 268, 75, 320};
    QTest::newRow("cities") << "tabCiudad"
                            << "cxGrid2" << QList<int>{94, 268, 75, 320};
}

void TestEquivalencePages::columnWidthsFittedToTheView() {
    QFETCH(QString, page);
    QFETCH(QString, grid);
    QFETCH(QList<int>, designed);
    showPage(page);
    auto* view = child<DatasetGrid>(grid);
    // Lets the layout of the page just shown settle, so the viewport has its final width before it
    // is read.
    QApplication::processEvents();
    const int available = view->viewport()->width();
    int total = 0;
    for (int width : designed)
        total += width;
    int used = 0;
    for (int column = 0; column < designed.size(); ++column) {
        // Each column keeps its share of the design; rounding goes to the last one.
        const double share = double(designed.at(column)) * available / total;
        // The allowed error is the column count, three or four pixels, enough to absorb per-column
        // rounding.
        QVERIFY2(qAbs(view->columnWidth(column) - share) < designed.size(),
                 qPrintable(QString("column %1: %2 for %3")
                                .arg(column)
                                .arg(view->columnWidth(column))
                                .arg(share)));
        used += view->columnWidth(column);
    }
    // The columns add up exactly to the viewport, so no pixel is left over or cut off.
    QCOMPARE(used, available);
    // Guards against a collapsed view, where shares of a few pixels would pass the tolerance by
    // chance.
    QVERIFY(available > 700);
}

void TestEquivalencePages::tabOrderOfTheLookupPages_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("financing plans")
        << "tabPlanoFin" << QStringList{"cxgrdPlfi", "codPlfiQuendal", "dbedtNCODIEQVP"};
    QTest::newRow("departments") << "tabDepartamento"
                                 << QStringList{"codDepaQuendal", "cxGrid1", "dbedtNCODIEQVDE"};
    QTest::newRow("cities") << "tabCiudad"
                            << QStringList{"codCidaQuendal", "cxGrid2", "dbedtNCODIEQVMU"};
}

// Walks the page's own focus chain without clicking anything, taking each listed control the first
// time it is reached. It stops on returning to the page widget or once every listed name has been
// seen.
void TestEquivalencePages::tabOrderOfTheLookupPages() {
    QFETCH(QString, page);
    QFETCH(QStringList, order);
    // The page's three controls in the order the focus chain visits them.
    QWidget* pageWidget = child<QWidget>(page);
    QStringList visited;
    QWidget* widget = pageWidget;
    do {
        widget = widget->nextInFocusChain();
        if (order.contains(widget->objectName()) && !visited.contains(widget->objectName()))
            visited << widget->objectName();
    } while (widget != pageWidget && visited.size() < order.size());
    QCOMPARE(visited, order);
    // The grid is no tab stop: Tab goes from the lookup box to the edit.
    showPage(page);
    // Editors are disabled while browsing, so a new record is started to make the lookup box and
    // the edit focusable.
    click("btnNovo");
    // The lookup box is the first entry for departments and cities and the second for plans, where
    // the grid comes first.
    QWidget* lookup = child<QWidget>(order.at(order.at(0).startsWith("cod") ? 0 : 1));
    lookup->setFocus();
    QTest::keyClick(lookup, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(order.at(2)));
}

void TestEquivalencePages::editorsAfterGivingUpTheCompany_data() {
    QTest::addColumn<QString>("giveUp");
    QTest::newRow("Cambiar Empresa") << "btnAlterarEmpresa";
    QTest::newRow("Desconectar") << "cxBtnDesconectar";
}

void TestEquivalencePages::editorsAfterGivingUpTheCompany() {
    QFETCH(QString, giveUp);
    click("btnNovo");
    // With a new record pending, all 18 editors are enabled, so the drop to none below comes from
    // giving up the company.
    QCOMPARE(enabledEditors(), QString("all"));
    click(giveUp);
    // Nothing can be typed into datasets that are closed.
    QCOMPARE(enabledEditors(), QString("none"));
    QVERIFY(!module->ODSDePr.isActive());
    // Typing into the disabled editor must neither reach the field nor reopen the dataset.
    QTest::keyClicks(child<QWidget>("dbedtNCODIEQVD"), "5");
    QCOMPARE(module->ODSDePr.state(), DatasetState::Inactive);
}

// Runs a whole insert on the first page through buttons: Nuevo, two typed codes, Grabar, then
// checks screen and database.
void TestEquivalencePages::cycleOnATwoEditPage() {
    click("btnNovo");
    QCOMPARE(module->ODSDePr.state(), DatasetState::Insert);
    QCOMPARE(enabledEditors(), QString("all"));
    QTest::keyClicks(child<QWidget>("dbedtNCODIEQVD"), "300");
    QTest::keyClicks(child<QWidget>("dbedtNCODIDEPR"), "3");
    saveScreenshot(window.get(), "page-two-edits-inserting");
    click("btnGravar");
    // Any message box at all fails the test, and its texts are printed to show why.
    QVERIFY2(boxes->shown.isEmpty(), qPrintable(boxes->texts().join('|')));
    saveScreenshot(window.get(), "page-two-edits-saved");
    QCOMPARE(module->ODSDePr.state(), DatasetState::Browse);
    QCOMPARE(enabledEditors(), QString("none"));
    // The saved row carries company 1, the one selected in init, although no editor holds it.
    QCOMPARE(fixture->integrationNumber(
                 "SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = 300 AND NCODIDEPR = 3 "
                 "AND NCODIEMPR = 1"),
             1);
    // The description comes from the discount table, where code 3 is "Socio".
    QVERIFY(columnValues(module->ODSDePr, "DESC_QUENDAL").contains("Socio"));
    auto* grid = child<DatasetGrid>("dbgrdProd");
    // The two mappings from init plus the new one.
    QCOMPARE(grid->model()->rowCount(), 3);
}

// Plan entries show a zero-padded code before the name, while department and city entries show the
// name only. Plan codes are text, as "30D" shows; the others are numbers.
void TestEquivalencePages::cycleOnALookupPage_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("name");
    QTest::newRow("financing plans") << "tabPlanoFin"
                                     << "dbedtNCODIEQVP"
                                     << "codPlfiQuendal"
                                     << "008 SUR"
                                     << "30D"
                                     << "CNOMEPLFI"
                                     << "SUR";
    QTest::newRow("departments") << "tabDepartamento"
                                 << "dbedtNCODIEQVDE"
                                 << "codDepaQuendal"
                                 << "Salto"
                                 << "22"
                                 << "CNOMEESTA"
                                 << "Salto";
    QTest::newRow("cities") << "tabCiudad"
                            << "dbedtNCODIEQVMU"
                            << "codCidaQuendal"
                            << "Bella Unión"
                            << "32"
                            << "CNOMEMUNI"
                            << "Bella Unión";
}

// One mapping from init plus the saved one gives the record count of 2 checked below.
void TestEquivalencePages::cycleOnALookupPage() {
    QFETCH(QString, page);
    QFETCH(QString, edit);
    QFETCH(QString, lookup);
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(QString, nameField);
    QFETCH(QString, name);
    showPage(page);
    QCOMPARE(activePage(), page);
    click("btnNovo");
    QTest::keyClicks(child<QWidget>(edit), typed);
    choose(lookup, entry);
    // The box must keep the chosen text after activation rather than revert to an empty display.
    QCOMPARE(child<LookupComboBox>(lookup)->currentText(), entry);
    saveScreenshot(window.get(), "page-lookup-" + page);
    click("btnGravar");
    QVERIFY2(boxes->shown.isEmpty(), qPrintable(boxes->texts().join('|')));
    QCOMPARE(enabledEditors(), QString("none"));
    const QString grid = page == "tabPlanoFin"       ? "cxgrdPlfi"
                         : page == "tabDepartamento" ? "cxGrid1"
                                                     : "cxGrid2";
    const Dataset& ds = child<DatasetGrid>(grid)->datasetModel()->dataset();
    QCOMPARE(ds.recordCount(), 2);
    QVERIFY2(columnValues(ds, nameField).contains(name),
             qPrintable(columnValues(ds, nameField).join(',')));
}

// Plan 7 is already mapped, so only 9 and 8 are offered, in the order the box received them.
void TestEquivalencePages::lookupListsAfterNuevoAndAfterF3() {
    showPage("tabPlanoFin");
    QCOMPARE(listEntries("codPlfiQuendal"), QStringList({"009 ESTE", "008 SUR"}));
    click("btnNovo");
    QTest::keyClicks(child<QWidget>("dbedtNCODIEQVP"), "S1");
    choose("codPlfiQuendal", "008 SUR");
    click("btnGravar");
    // Not read again after the save: plan 8 is still offered, also after F3.
    QCOMPARE(listEntries("codPlfiQuendal"), QStringList({"009 ESTE", "008 SUR"}));
    QTest::keyClick(window.get(), Qt::Key_F3);
    QCOMPARE(listEntries("codPlfiQuendal"), QStringList({"009 ESTE", "008 SUR"}));
    QTest::keyClick(window.get(), Qt::Key_F7);
    click("btnNovo");
    QCOMPARE(listEntries("codPlfiQuendal"), QStringList({"009 ESTE"}));
}

// Only showing the page is needed; nothing is clicked before the assertions.
void TestEquivalencePages::lookupShowsNoTextForCodeMappedBeforeOpen() {
    showPage("tabPlanoFin");
    // The current row maps plan 7, which the list leaves out: the box shows nothing.
    QCOMPARE(module->odsEQVPLFI.fieldByName("NCODIPLFI").asInteger(), 7);
    QCOMPARE(child<LookupComboBox>("codPlfiQuendal")->currentText(), QString());
    QCOMPARE(child<LookupComboBox>("codPlfiQuendal")->currentIndex(), -1);
    // The edit beside it still shows the row's own code.
    QCOMPARE(child<QLineEdit>("dbedtNCODIEQVP")->text(), QString("CT"));
}

void TestEquivalencePages::pageChangeRefusedWhilePending() {
    click("btnNovo");
    // Both clicks on other tabs and an arrow key on the tab bar must leave the insert page in
    // place.
    for (const char* other : {"tsVariedad", "tsLog", "tabCiudad"}) {
        showPage(other);
        QCOMPARE(activePage(), QString("tsDescProdutos"));
    }
    QTest::keyClick(child<PageControl>("pgDados")->tabBar(), Qt::Key_Right);
    QCOMPARE(activePage(), QString("tsDescProdutos"));
    // Cancelar ends the pending insert, after which page changes work again.
    click("btnCancelar");
    QCOMPARE(enabledEditors(), QString("none"));
    showPage("tsLog");
    QCOMPARE(activePage(), QString("tsLog"));
}

// Nuevo on the log page goes to the data page shown just before, entities here, and leaves the
// product dataset alone.
void TestEquivalencePages::nuevoOnLogInsertsIntoPageShownBefore() {
    showPage("tsEntidad");
    showPage("tsLog");
    QCOMPARE(activePage(), QString("tsLog"));
    click("btnNovo");
    QCOMPARE(module->ODSEnti.state(), DatasetState::Insert);
    QCOMPARE(module->ODSDePr.state(), DatasetState::Browse);
    showPage("tsEntidad");
    // The pending insert still blocks page changes, even though it was started from the log page.
    QCOMPARE(activePage(), QString("tsLog"));
    // F7 discards the insert, after which the entity page can be shown again.
    QTest::keyClick(window.get(), Qt::Key_F7);
    showPage("tsEntidad");
    QCOMPARE(activePage(), QString("tsEntidad"));
}

// F3 starts an insert but leaves every editor disabled.
void TestEquivalencePages::blankRecordFromF3() {
    QTest::keyClick(window.get(), Qt::Key_F3);
    QCOMPARE(module->ODSDePr.state(), DatasetState::Insert);
    QCOMPARE(enabledEditors(), QString("none"));
    // F6 on the blank record is refused with a message and still enables nothing.
    QTest::keyClick(window.get(), Qt::Key_F6);
    QCOMPARE(boxes->texts(), QStringList{"No se puede grabar datos vazios."});
    QCOMPARE(enabledEditors(), QString("none"));
    // Grabar on the same blank record shows a second message, yet enables all editors while the
    // record stays in insert.
    click("btnGravar");
    QCOMPARE(boxes->texts().size(), 2);
    QCOMPARE(enabledEditors(), QString("all"));
    QCOMPARE(module->ODSDePr.state(), DatasetState::Insert);
}

// The editors filter keystrokes as the fields' types allow: a numeric edit drops letters but keeps
// the sign, and a plan code stops at six characters.
void TestEquivalencePages::editorsAcceptOnlyWhatFieldsHold() {
    click("btnNovo");
    auto* code = child<QLineEdit>("dbedtNCODIEQVD");
    QTest::keyClicks(code, "-12ab3");
    QCOMPARE(code->text(), QString("-123"));
    click("btnCancelar");
    showPage("tabPlanoFin");
    click("btnNovo");
    auto* plan = child<QLineEdit>("dbedtNCODIEQVP");
    QTest::keyClicks(plan, "ABCDEFG");
    QCOMPARE(plan->text(), QString("ABCDEF"));
    // A number past 32 bits is refused by the field when the edit hands it over.
    click("btnCancelar");
    showPage("tsDescProdutos");
    click("btnNovo");
    // Focus goes into the code edit first, so the later click on the next editor makes it hand its
    // text to the field.
    QTest::mouseClick(code, Qt::LeftButton);
    // Ten nines exceed the largest 32-bit integer, 2147483647, so the text passes the key filter
    // but not the field.
    QTest::keyClicks(code, "9999999999");
    QTest::mouseClick(child<QWidget>("dbedtNCODIDEPR"), Qt::LeftButton);
    QCOMPARE(boxes->texts().size(), 1);
    QVERIFY2(boxes->texts().at(0).startsWith("'9999999999' is not a valid integer value for field "
                                             "'NCODIEQVD'"),
             qPrintable(boxes->texts().at(0)));
    // The refused text stays visible in the edit, while the field stays null.
    QCOMPARE(code->text(), QString("9999999999"));
    QVERIFY(module->ODSDePr.fieldByName("NCODIEQVD").isNull());
}

// F6 and Grabar save the pending edit; F7 and Cancelar discard it.
void TestEquivalencePages::typingIntoBrowsedRecordStartsAnEdit_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("saved");
    QTest::newRow("F6") << "F6" << true;
    QTest::newRow("click on Grabar") << "btnGravar" << true;
    QTest::newRow("F7") << "F7" << false;
    QTest::newRow("click on Cancelar") << "btnCancelar" << false;
}

void TestEquivalencePages::typingIntoBrowsedRecordStartsAnEdit() {
    QFETCH(QString, ending);
    QFETCH(bool, saved);
    click("btnNovo");
    QTest::keyClicks(child<QWidget>("dbedtNCODIEQVD"), "400");
    QTest::keyClicks(child<QWidget>("dbedtNCODIDEPR"), "2");
    // A save by F6 keeps the editors enabled over the browsed record, unlike Grabar; this is what
    // lets the typing below start an edit.
    QTest::keyClick(window.get(), Qt::Key_F6);
    Dataset& ds = module->ODSDePr;
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(enabledEditors(), QString("all"));
    const QString before = ds.fieldByName("NCODIEQVD").asString();
    const QString quendal = ds.fieldByName("NCODIDEPR").asString();
    auto* code = child<QLineEdit>("dbedtNCODIEQVD");
    // End puts the cursor after the code, so the typed 9 is appended: for example, "400" becomes
    // "4009".
    QTest::keyClick(code, Qt::Key_End);
    QTest::keyClicks(code, "9");
    QCOMPARE(ds.state(), DatasetState::Edit);
    // While the edit is pending, only saving, cancelling and leaving are offered.
    QCOMPARE(enabledActions(), QString("ActionGrabar ActionCancelar ActionSalir"));
    // Nothing else may act on the pending record, nor leave it.
    QTest::keyClick(window.get(), Qt::Key_F5);
    QTest::keyClick(window.get(), Qt::Key_F3);
    QCOMPARE(boxes->texts(), QStringList());
    showPage("tsVariedad");
    QCOMPARE(activePage(), QString("tsDescProdutos"));

    if (ending.startsWith('F'))
        QTest::keyClick(window.get(), ending == "F6" ? Qt::Key_F6 : Qt::Key_F7);
    else
        click(ending);
    QCOMPARE(boxes->texts(), QStringList());
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(enabledActions(), QString("ActionNuevo ActionEliminar ActionSalir"));
    // For example, with before "400", saving stores 4009 and leaves no 400, while discarding keeps
    // 400 and leaves no 4009.
    const QString stored = saved ? before + "9" : before;
    QCOMPARE(fixture->integrationNumber(
                 QString("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = %1 AND NCODIDEPR = %2")
                     .arg(stored, quendal)),
             1);
    QCOMPARE(fixture->integrationNumber(QString("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = %1")
                                            .arg(saved ? before : before + "9")),
             0);
}

// Builds the state where the editors are enabled over a browsed record, then changes that record
// in the database behind the window's back.
void TestEquivalencePages::editOfRowChangedByAnotherSession() {
    click("btnNovo");
    click("btnCancelar");
    // Editors enabled over a browsed record, as after a save by F6.
    QTest::keyClick(window.get(), Qt::Key_F3);
    click("btnGravar");
    QCOMPARE(enabledEditors(), QString("all"));
    // F7 drops the blank insert and returns to a browsed record with the editors still enabled.
    // The boxes from the refused blank saves are cleared so only the next message is checked.
    QTest::keyClick(window.get(), Qt::Key_F7);
    boxes->shown.clear();
    const int before = module->ODSDePr.fieldByName("NCODIEQVD").asInteger();
    // The update goes through the fixture's own connection, so the window's copy of the row is now
    // out of date.
    fixture->integration(
        QString("UPDATE EQVDEPR SET NCODIDEPR = 3 WHERE NCODIEQVD = %1").arg(before));
    auto* code = child<QLineEdit>("dbedtNCODIEQVD");
    // The first keystroke tries to start an edit, which must fail on the changed row: the dataset
    // stays in browse and the edit is reset to the old code.
    QTest::keyClicks(code, "5");
    QCOMPARE(boxes->texts(), QStringList{"Record has been changed by another user."});
    QCOMPARE(module->ODSDePr.state(), DatasetState::Browse);
    QCOMPARE(code->text(), QString::number(before));
}

// Selecting a grid row moves the current record and the editors with it, but not while an insert
// is pending.
void TestEquivalencePages::gridSelectsCurrentRecordButNotWhilePending() {
    auto* grid = child<DatasetGrid>("dbgrdProd");
    Dataset& ds = module->ODSDePr;
    QCOMPARE(ds.currentIndex(), 0);
    grid->selectRow(1);
    QCOMPARE(ds.currentIndex(), 1);
    QCOMPARE(child<QLineEdit>("dbedtNCODIEQVD")->text(), ds.fieldByName("NCODIEQVD").asString());
    // The current-record marker moves to the newly selected row.
    QCOMPARE(grid->model()->headerData(1, Qt::Vertical).toString(), QString(QChar(0x25B6)));
    click("btnNovo");
    const int pending = ds.currentIndex();
    QTest::keyClicks(child<QWidget>("dbedtNCODIEQVD"), "77");
    // Picks a row other than the pending one, whichever index that is.
    grid->selectRow(pending == 0 ? 1 : 0);
    QCOMPARE(ds.currentIndex(), pending);
    QCOMPARE(ds.state(), DatasetState::Insert);
    QCOMPARE(child<QLineEdit>("dbedtNCODIEQVD")->text(), QString("77"));
    // A pending insert shows "*" in place of the current-record marker.
    QCOMPARE(grid->model()->headerData(pending, Qt::Vertical).toString(), QString("*"));
}

// Visits every page, as tab clicks do, and checks that no grid header title has lost its start.
// titlesCutAtTheirStart also counts, through tooWide, the titles that do not fit.
void TestEquivalencePages::columnTitlesKeepTheirBeginnings() {
    int tooWide = 0;
    int grids = 0;
    auto* pages = child<PageControl>("pgDados");
    for (QWidget* page : pages->pages()) {
        showPage(page->objectName());
        // Lets the page's layout run, so its header sections have their real widths before they
        // are measured.
        QCoreApplication::processEvents();
        for (auto* grid : page->findChildren<DatasetGrid*>()) {
            ++grids;
            QVERIFY(grid->isVisible());
            const QStringList cut = titlesCutAtTheirStart(grid->horizontalHeader(), &tooWide);
            QVERIFY2(cut.isEmpty(), qPrintable(grid->objectName() + ": " + cut.join(", ")));
        }
    }
    // Nine grids across the ten pages.
    QCOMPARE(grids, 9);
    // The window's font leaves some titles too wide for their columns.
    QVERIFY(tooWide > 0);
}

void TestEquivalencePages::highlightIsTheCurrentRecord_data() {
    QTest::addColumn<QString>("move");
    QTest::newRow("click on another row") << "click";
    QTest::newRow("arrow down") << "Down";
    QTest::newRow("arrow up") << "Up";
    QTest::newRow("page down") << "PageDown";
}

// Checks that no row move, by mouse or key, leaves the pending edit or moves its highlight, and
// that the grid moves normally once the edit is dropped.
void TestEquivalencePages::highlightIsTheCurrentRecord() {
    QFETCH(QString, move);
    auto* grid = child<DatasetGrid>("dbgrdProd");
    Dataset& ds = module->ODSDePr;
    const auto highlighted = [grid] {
        return highlightedRows(*grid);
    };
    const auto moveInGrid = [&] {
        if (move == "click") {
            // Takes the next row and wraps to row 0 from the last, so the click always lands on a
            // different record.
            const int other = (ds.currentIndex() + 1) % ds.recordCount();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(other, 0)).center());
        } else {
            grid->setFocus();
            QTest::keyClick(grid, move == "Down" ? Qt::Key_Down
                                  : move == "Up" ? Qt::Key_Up
                                                 : Qt::Key_PageDown);
        }
        QCoreApplication::processEvents();
    };
    // A record in edit, started by typing into editors left enabled after F6.
    click("btnNovo");
    QTest::keyClicks(child<QWidget>("dbedtNCODIEQVD"), "400");
    QTest::keyClicks(child<QWidget>("dbedtNCODIDEPR"), "2");
    QTest::keyClick(window.get(), Qt::Key_F6);
    // Up needs a row above the current one, so the edit is made on the last record.
    if (move == "Up")
        ds.last();
    const int edited = ds.currentIndex();
    QTest::keyClicks(child<QWidget>("dbedtNCODIEQVD"), "9");
    QCOMPARE(ds.state(), DatasetState::Edit);
    const QString typed = child<QLineEdit>("dbedtNCODIEQVD")->text();
    moveInGrid();
    QCOMPARE(ds.currentIndex(), edited);
    QCOMPARE(highlighted(), QList<int>{edited});
    QCOMPARE(grid->currentIndex().row(), edited);
    // The editors still hold what was typed, of the record highlighted.
    QCOMPARE(child<QLineEdit>("dbedtNCODIEQVD")->text(), typed);
    QCOMPARE(ds.state(), DatasetState::Edit);

    // Once the edit is dropped the grid moves, and "Eliminar" deletes the row highlighted.
    QTest::keyClick(window.get(), Qt::Key_F7);
    moveInGrid();
    // Now the same move does change the record, and the highlight follows it.
    QVERIFY(ds.currentIndex() != edited);
    QCOMPARE(highlighted(), QList<int>{ds.currentIndex()});
    const QString chosen = ds.fieldByName("NCODIEQVD").asString();
    // Collects every code except the highlighted one, sorted, as the database should hold them
    // after the delete.
    const QStringList others = [&] {
        QStringList codes = columnValues(ds, "NCODIEQVD");
        codes.removeOne(chosen);
        codes.sort();
        return codes;
    }();
    // Queues the reply to the delete confirmation, so the F5 below is answered Yes without a
    // dialog.
    boxes->answers = {QMessageBox::Yes};
    QTest::keyClick(window.get(), Qt::Key_F5);
    QCOMPARE(boxes->texts(), QStringList{"Desea realmente eliminar este registro?"});
    QCOMPARE(fixture->integrationColumn("SELECT NCODIEQVD FROM EQVDEPR WHERE NCODIEMPR = 1 "
                                        "ORDER BY NCODIEQVD"),
             others);
}

// Control-click on the current row, Ctrl+Space and Ctrl+A would each drop or widen a selection;
// each time the grid must still highlight exactly the current row.
void TestEquivalencePages::highlightSurvivesWhatWouldClearIt() {
    auto* grid = child<DatasetGrid>("dbgrdProd");
    Dataset& ds = module->ODSDePr;
    const auto highlighted = [grid] {
        return highlightedRows(*grid);
    };
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    const int current = ds.currentIndex();
    QCOMPARE(current, 1);
    const QPoint onCurrent = grid->visualRect(grid->model()->index(current, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, onCurrent);
    QCOMPARE(highlighted(), QList<int>{current});
    QTest::keyClick(grid, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(highlighted(), QList<int>{current});
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(highlighted(), QList<int>{current});
    // Shift-click moves to row 0 rather than selecting the range, and the editors follow it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QCOMPARE(ds.currentIndex(), 0);
    QCOMPARE(highlighted(), QList<int>{0});
    QCOMPARE(child<QLineEdit>("dbedtNCODIEQVD")->text(), ds.fieldByName("NCODIEQVD").asString());
}

void TestEquivalencePages::wheelOverABoxNotChosenChangesNothing() {
    showPage("tabPlanoFin");
    auto* box = child<LookupComboBox>("codPlfiQuendal");
    auto* grid = child<DatasetGrid>("cxgrdPlfi");
    const Dataset& ds = grid->datasetModel()->dataset();
    // Sends one wheel notch down, an angle delta of -120, straight to the box without giving it
    // focus.
    const auto roll = [box] {
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
    };
    // A mapping saved with F6, which leaves the editors enabled; then the grid is clicked.
    click("btnNovo");
    QTest::keyClicks(child<QWidget>("dbedtNCODIEQVP"), "30D");
    choose("codPlfiQuendal", "008 SUR");
    QTest::keyClick(window.get(), Qt::Key_F6);
    QVERIFY2(boxes->shown.isEmpty(), qPrintable(boxes->texts().join('|')));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QVERIFY(box->isEnabled());
    const QString shown = box->currentText();
    const int rows = ds.recordCount();
    roll();
    // The box must not take focus from the wheel, nor change its entry or start an edit.
    QVERIFY(!box->hasFocus());
    QCOMPARE(box->currentText(), shown);
    QCOMPARE(ds.state(), DatasetState::Browse);
    // A further F6 must find nothing to save and add no row.
    QTest::keyClick(window.get(), Qt::Key_F6);
    QVERIFY2(boxes->shown.isEmpty(), qPrintable(boxes->texts().join('|')));
    QCOMPARE(ds.recordCount(), rows);
    // The box the user is in takes the wheel as ever.
    box->setFocus();
    // With focus in the box, the same notch changes the entry and starts an edit, which F7 then
    // drops.
    roll();
    QVERIFY(box->currentText() != shown);
    QCOMPARE(ds.state(), DatasetState::Edit);
    QTest::keyClick(window.get(), Qt::Key_F7);
}

// The lock only applies on PostgreSQL, so other backends skip this test.
void TestEquivalencePages::tableLockOnAServerIsToldNotWaitedFor() {
    if (!SchemaFixture::isPostgresql())
        QSKIP("a SQLite reader never waits for a writer");
    const int before = module->ODSDePr.recordCount();
    {
        // Another session (the integration account itself, or an ALTER TABLE) holds the table.
        auto lock = fixture->holdUncommitted("LOCK TABLE EQVDEPR IN ACCESS EXCLUSIVE MODE");
        QElapsedTimer waited;
        waited.start();
        click("btnNovo");
        // Nuevo must give up with a message within 15 seconds instead of waiting for the lock.
        QVERIFY2(waited.elapsed() < 15000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(boxes->texts(), QStringList{"Record is locked by another user."});
        // The failed open leaves the dataset closed rather than half in insert.
        QCOMPARE(module->ODSDePr.state(), DatasetState::Inactive);
    }
    // Once it is let go, the same click works.
    boxes->shown.clear();
    click("btnNovo");
    QCOMPARE(boxes->texts(), QStringList());
    QCOMPARE(module->ODSDePr.state(), DatasetState::Insert);
    // With the lock released, the new record is added to the rows from before.
    QCOMPARE(module->ODSDePr.recordCount(), before + 1);
}

void TestEquivalencePages::pathsBackToACompanyListItsRows_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("the same company again") << "same";
    QTest::newRow("disconnect and connect again") << "reconnect";
    QTest::newRow("another company and back") << "other";
    QTest::newRow("another session changed a row between") << "changed";
}

// Each path leaves company "Uno" and comes back to it. After that, every equivalence dataset must
// list exactly the company's stored mappings, and a new silo mapping must save and show.
void TestEquivalencePages::pathsBackToACompanyListItsRows() {
    QFETCH(QString, path);
    // A user's clicks are separate events: what the window leaves for later has run.
    const auto nextEvent = [] {
        QCoreApplication::processEvents();
    };
    auto* combo = child<LookupComboBox>("comboEmpresa");
    // Picks the company in the combo box as a user would, then confirms with the select button.
    const auto select = [&](const QString& company) {
        emit combo->activated(combo->findText(company));
        click("btnSelEmpresa");
        nextEvent();
    };
    click("btnAlterarEmpresa");
    nextEvent();
    if (path == "reconnect") {
        click("cxBtnDesconectar");
        nextEvent();
        click("btConectar");
        nextEvent();
    } else if (path == "other") {
        select("Dos");
        click("btnAlterarEmpresa");
        nextEvent();
    } else if (path == "changed") {
        // Changes mapping 101 from another session before the company is selected again, so the
        // reopened datasets must show the changed row.
        fixture->integration("UPDATE EQVDEPR SET NCODIDEPR = 3 WHERE NCODIEQVD = 101");
    }
    select("Uno");
    // Every kind must list exactly what the database holds for company 1, in the format the
    // helpers share.
    for (const EquivalenceKind& kind : EquivalenceKinds::all())
        QCOMPARE(listedMappings(*module->findChild<Dataset*>(kind.dataset), kind),
                 storedMappings(*fixture, kind, 1));
    // Guards against a trivial pass, where both sides of the comparison are empty.
    QVERIFY(!storedMappings(*fixture, EquivalenceKinds::all().front(), 1).isEmpty());

    // A row saved after it is stored and listed, and the window goes on.
    const EquivalenceKind& silos = *EquivalenceKinds::find("silos");
    showPage("tsSilo");
    click("btnNovo");
    QTest::keyClicks(child<QWidget>("dbedtNCODIEQVS"), "61");
    QTest::keyClicks(child<QWidget>("dbedtNCODISILO"), "6");
    click("btnGravar");
    nextEvent();
    QCOMPARE(boxes->texts(), QStringList());
    QCOMPARE(storedMappings(*fixture, silos, 1), QStringList{"61=6"});
    QCOMPARE(listedMappings(module->ODSSilo, silos), QStringList{"61=6"});
    QCOMPARE(module->ODSSilo.state(), DatasetState::Browse);
}

QUENDAL_GUI_TEST_MAIN(TestEquivalencePages)
#include "tst_equivalence_pages.moc"
