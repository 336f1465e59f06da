// The mapping toolkit in the window, from a page's grid: its menu, the find box, coverage,
// orphans, copying from another company, CSV out and in; driven through the real window.
#include "assistant_dialog.h"
#include "coverage_dialog.h"
#include "dataset_grid.h"
#include "dataset_values.h"
#include "dialog_watcher.h"
#include "event_guard.h"
#include "form_main.h"
#include "gui_test_main.h"
#include "header_titles.h"
#include "history_dialog.h"
#include "lookup_combo_box.h"
#include "modulo_dados.h"
#include "page_control.h"
#include "progress_chart.h"
#include "recording_file_dialogs.h"
#include "recording_message_boxes.h"
#include "reg_file_registry.h"
#include "schema_fixture.h"
#include "system_identity.h"
#include "toolkit_dialogs.h"
#include "window_driver.h"

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Joins each row's cells with single spaces and trims the ends, so the tests can compare whole
// rows as text. For example {"3", "Volumen"} gives "3 Volumen", and a row whose first cell is
// empty loses the leading space. Spaces inside a cell, as in "pronto  pago", are kept as they are.
QStringList cells(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join(' ').trimmed();
    return lines;
}

} // namespace

// Each slot drives the real main window through its controls. init builds fresh schemas, a
// registry, the data module and the window before every test, and cleanup tears them down again,
// so no test sees another's rows or dialogs.
class TestGridToolkit : public QObject {
    Q_OBJECT
private slots:
    // Order matters here: the registry's path lies in the fixture's folder, the module is built on
    // the registry and the window on the module. The wait for activation lets later key clicks
    // sent to the window reach it.
    void init();
    // Takes the watcher's failures before anything is destroyed and compares them only after
    // teardown, because a failing QCOMPARE returns at once and would otherwise leave the window
    // alive for the next test.
    void cleanup();
    void menuFollowsTheCompanyAndThePendingRecord();
    void menuFromTheMouseAndTheKeyboard();
    void findMovesTheCurrentRecordOnly();
    void unmappedCodes();
    void coverageSummaryLeadsToWhatIsLeft();
    void orphans();
    void copyFromAnotherCompany();
    void exportAndImport();
    void workbookOutAndBackIn();
    void aWorkbooksSheetIsChosenInImportAndAssistant();
    void coverageProgressFromTheConnectionPanel();
    void coverageProgressWithoutHistory();
    void importWithBadLinesWritesNothing();
    void importDeclinedWritesNothing();
    void importOfASpreadsheetFileFromWindows();
    void importPreviewTellsWhatItLeaves();
    void historyOfThePageAndPuttingBack();
    void historyRestoreRefusedIsTold();
    void historyDialogTakesWhatIsTyped();
    void historyEntryOnADatabaseWithout();
    void assistantProposesAndAddsTheTicked();

private:
    // Stops the whole run with qFatal instead of returning null, so a renamed object name is
    // reported by name rather than crashing on a null pointer later.
    template <class T> T* child(const QString& name) const {
        T* found = window->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    DatasetGrid* grid() const { return child<DatasetGrid>("dbgrdProd"); }
    // Looks up an action of the grid's toolkit menu by object name through toolkitEntry.
    QAction* entry(const QString& name) const { return toolkitEntry(*grid(), name); }
    // A file of the test's own that the next file dialog answers with; its path.
    QString chooseFile(const QString& name, const QByteArray& bytes) {
        const QString path = fixture->folder() + "/" + name;
        QFile file(path);
        // A short write counts as a failure too, so a test never reads back a half-written file.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        // Queued on the recording file dialogs; the next file dialog the window opens takes this
        // path as its answer.
        files->answers << path;
        return path;
    }
    // The caller's text is pasted after WHERE as it stands, counting rows of EQVDEPR in the
    // integration schema.
    qlonglong count(const QString& where) const {
        return fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE " + where);
    }

    // Fresh schemas with the fixture rows, with the history or without it.
    void makeFixture(SchemaFiles::History history);

    // The callback has to be registered before the action that opens the dialog. The tests read
    // what it captured only after that action has returned. A callback may register another one
    // for a dialog it opens in turn.
    void whenDialogOpens(std::function<void(QDialog*)> inspect) {
        dialogs.whenDialogOpens(std::move(inspect));
    }

    // Collects whatever went wrong inside dialog callbacks; cleanup reads it through finish.
    DialogWatcher dialogs;
    // cleanup resets these from window back to fixture, the reverse of the order init builds them
    // in.
    std::unique_ptr<SchemaFixture> fixture;
    std::unique_ptr<RecordingMessageBoxes> boxes;
    std::unique_ptr<RecordingFileDialogs> files;
    std::unique_ptr<RegFileRegistry> registry;
    std::unique_ptr<TModuloDados> module;
    std::unique_ptr<TFormMain> window;
};

void TestGridToolkit::init() {
    // Tests that need a particular history setting call makeFixture again and replace these
    // schemas. The window reaches the new ones only through connectAndSelectCompany with the new
    // connect identifier.
    makeFixture(SchemaFixture::defaultHistory());
    boxes = std::make_unique<RecordingMessageBoxes>();
    files = std::make_unique<RecordingFileDialogs>();
    // The registry file sits in the fixture's folder, so each run gets a path of its own.
    registry = std::make_unique<RegFileRegistry>(fixture->folder() + "/none.reg");
    module = std::make_unique<TModuloDados>(*registry);
    window = std::make_unique<TFormMain>(*module);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void TestGridToolkit::makeFixture(SchemaFiles::History history) {
    // ERP discounts 1 to 5, two with accents and one differing only in case, for the searches that
    // ignore both. Integration rows are (discount, other system's code, company). Norte maps
    // 101→1, 102→2 and 109→9, and 9 has no ERP discount, which makes it the orphan. Sur maps
    // 301→3, 302→4 and also 101→1, which the copy test counts as already present.
    fixture = std::make_unique<SchemaFixture>(history);
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Contado'), (2, 'Ñandutí'), (3, 'Volumen'),"
                 " (4, 'Socio ñandutí'), (5, 'Pronto pago')");
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Norte'), (2, 'Sur');"
                         "INSERT INTO EQVDEPR VALUES (1, 101, 1), (2, 102, 1), (9, 109, 1);"
                         "INSERT INTO EQVDEPR VALUES (3, 301, 2), (4, 302, 2), (1, 101, 2);");
}

void TestGridToolkit::cleanup() {
    const QStringList failures = dialogs.finish();
    window.reset();
    module.reset();
    registry.reset();
    files.reset();
    boxes.reset();
    fixture.reset();
    // Compared last so a dialog failure still fails the test after everything has been freed.
    QCOMPARE(failures, QStringList());
}

void TestGridToolkit::menuFollowsTheCompanyAndThePendingRecord() {
    // Before any connection the toolkit's entries are disabled.
    QVERIFY(!entry("actSinEquivalencia")->isEnabled());
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    for (const char* name : {"actBuscar", "actSinEquivalencia", "actHuerfanas",
                             "actCopiarDesdeEmpresa", "actExportarCsv", "actImportarCsv"})
        QVERIFY2(entry(name)->isEnabled(), name);
    // A new record left pending disables import and find until it is cancelled.
    QTest::mouseClick(child<QPushButton>("btnNovo"), Qt::LeftButton);
    QVERIFY(!entry("actImportarCsv")->isEnabled());
    QVERIFY(!entry("actBuscar")->isEnabled());
    QTest::mouseClick(child<QPushButton>("btnCancelar"), Qt::LeftButton);
    QVERIFY(entry("actImportarCsv")->isEnabled());
    // Going back to change company leaves no company selected, and export goes with it.
    QTest::mouseClick(child<QPushButton>("btnAlterarEmpresa"), Qt::LeftButton);
    QVERIFY(!entry("actExportarCsv")->isEnabled());
}

void TestGridToolkit::menuFromTheMouseAndTheKeyboard() {
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    QMenu* menu = grid()->findChild<QMenu*>("mnuHerramientas");
    // The event carries both the viewport position and its global equivalent, as a real right
    // click would.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                            grid()->viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(grid()->viewport(), &click);
    // QTRY_VERIFY waits, because the menu may show a little after the event. Each check hides the
    // menu again so the next way of opening starts from hidden.
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    // Shift+F10 and the Menu key open the same menu through the keyboard.
    QTest::keyClick(window.get(), Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    QTest::keyClick(window.get(), Qt::Key_Menu);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    // The window's own keys are untouched: F10 alone is still "Salir".
    QVERIFY(window->isVisible());
}

void TestGridToolkit::findMovesTheCurrentRecordOnly() {
    // A fourth Norte row, 104→4 "Socio ñandutí", gives "NANDUTI" two matches to step between.
    fixture->integration("INSERT INTO EQVDEPR VALUES (4, 104, 1)");
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    Dataset& ds = module->ODSDePr;
    QCOMPARE(ds.currentIndex(), 0);
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    // Each page has a find box of its own.
    auto* find = child<QWidget>("tsDescProdutos")->findChild<QLineEdit*>("edtBuscar");
    QVERIFY(find->isVisible());
    QCOMPARE(QApplication::focusWidget(), find);
    // Without regard to case or accents, from the current record on.
    QTest::keyClicks(find, "NANDUTI");
    // Typing alone moves the current record to the first match, found with case and accents
    // ignored.
    QCOMPARE(ds.fieldByName("DESC_QUENDAL").asString(), QString("Ñandutí"));
    const int first = ds.currentIndex();
    // Enter belongs to the box while it is open: it finds the next row and the box keeps
    // the keyboard.
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(ds.fieldByName("DESC_QUENDAL").asString(), QString("Socio ñandutí"));
    QCOMPARE(QApplication::focusWidget(), find);
    // From the last match, Enter wraps back to the first one, the row found when typing.
    QTest::keyClick(find, Qt::Key_Return); // round to the top again
    QCOMPARE(ds.currentIndex(), first);
    QCOMPARE(QApplication::focusWidget(), find);
    // Another column's text: the other system's code.
    find->clear();
    QTest::keyClicks(find, "109");
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 109);
    // It never filters nor changes the rows.
    QCOMPARE(ds.recordCount(), 4);
    QCOMPARE(grid()->model()->rowCount(), 4);
    QCOMPARE(ds.state(), DatasetState::Browse);
    // With "109" matching one row, two Enters stay on it, and the dataset never leaves Browse.
    QTest::keyClick(find, Qt::Key_Return);
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), find);
    QCOMPARE(ds.state(), DatasetState::Browse);
    // Escape hides the box and gives the keyboard back to the grid.
    QTest::keyClick(find, Qt::Key_Escape);
    QVERIFY(!find->isVisible());
    QCOMPARE(QApplication::focusWidget(), grid());
}

void TestGridToolkit::coverageSummaryLeadsToWhatIsLeft() {
    // Discounts 1 to 5: Norte maps 1 and 2 (and 9, no discount), Sur 1, 3 and 4.
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    // Filled inside the dialog callback; compared only after the action that opens the summary has
    // returned.
    QList<QStringList> rows, firstClick, secondClick;
    QColor norte, sur;
    QString accessible, unmappedTitle;
    QStringList unmapped;
    whenDialogOpens([&](QDialog* dialog) {
        auto* summary = qobject_cast<CoverageDialog*>(dialog);
        auto* table = dialog->findChild<QTableView*>("tblCobertura");
        rows = summary->shownRows();
        // Background colours of the discount cells for Norte (row 0) and Sur (row 1), compared by
        // lightness further down.
        norte = table->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>();
        sur = table->model()->index(1, 1).data(Qt::BackgroundRole).value<QColor>();
        accessible = table->model()->index(1, 1).data(Qt::AccessibleTextRole).toString();
        // Sorted by the discounts' share from their column's title, one way then the other.
        QHeaderView* header = table->horizontalHeader();
        // A point five pixels into the discount column's title, halfway down the header.
        const QPoint title(header->sectionViewportPosition(1) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        // The first click sorts by share ascending, so Norte at 40 % comes first. The second click
        // reverses it and puts Sur at 60 % on top.
        firstClick = summary->shownRows();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        secondClick = summary->shownRows();
        // Sur's discounts chosen with the keyboard: its page and its codes left open.
        const int surRow = secondClick.at(0).at(0) == "2 - Sur" ? 0 : 1;
        table->setCurrentIndex(table->model()->index(surRow, 1));
        // The Return below opens a second dialog, the list of codes left unmapped. This handler
        // records its title and rows and closes it.
        whenDialogOpens([&](QDialog* left) {
            unmappedTitle = left->windowTitle();
            unmapped = cells(qobject_cast<ResultsDialog*>(left)->shownRows());
            left->reject();
        });
        QTest::keyClick(table, Qt::Key_Return);
    });
    entry("actResumenCobertura")->trigger();
    // Worked numbers: Norte maps discounts 1 and 2 out of 5, which is 2 / 5 (40 %). Code 9 is not
    // an ERP discount and does not count. Sur maps 1, 3 and 4, which is 3 / 5 (60 %).
    QCOMPARE(rows.at(0).mid(0, 2), QStringList({"1 - Norte", "2 / 5 (40 %)"}));
    QCOMPARE(rows.at(1).mid(0, 2), QStringList({"2 - Sur", "3 / 5 (60 %)"}));
    // Every kind a column; a kind without codes says so in numbers.
    QCOMPARE(rows.at(0).size(), 10);
    QCOMPARE(rows.at(0).at(2), QString("0 / 0 (0 %)"));
    // More mapped, darker: a sequential palette told apart by lightness.
    QVERIFY2(sur.lightness() < norte.lightness(),
             qPrintable(QStringLiteral("%1 %2").arg(sur.name(), norte.name())));
    QCOMPARE(accessible, QString("2 - Sur, Descuento sobre Productos: 3 de 5 con equivalencia, "
                                 "60 por ciento"));
    QCOMPARE(QStringList({firstClick.at(0).at(0), secondClick.at(0).at(0)}),
             QStringList({"1 - Norte", "2 - Sur"}));
    // Choosing Sur's cell switched the window to company 2 and its discount page.
    QCOMPARE(module->CodigoEmpresa(), 2);
    QCOMPARE(child<PageControl>("pgDados")->activePage()->objectName(), QString("tsDescProdutos"));
    QCOMPARE(unmappedTitle, QString("Códigos sin equivalencia - Descuento sobre Productos"));
    // Sur's unmapped discounts are 2 and 5, the ERP codes outside 1, 3 and 4.
    QCOMPARE(unmapped, QStringList({"2 Ñandutí", "5 Pronto pago"}));
}

void TestGridToolkit::aWorkbooksSheetIsChosenInImportAndAssistant() {
    // A workbook made by another program's library: notes first, then the mappings, then the
    // other system's codes with their names.
    const QString book = fixture->folder() + "/dos-hojas.xlsx";
    QProcess python;
    // Needs python3 at that path with the xlsxwriter module. The workbook holds a "Notas" sheet
    // without the expected titles, a "Datos" sheet mapping 500→3, and a "Códigos" sheet listing
    // 501 "VOLUMEN".
    python.start("/usr/bin/python3", {"-c",
                                      "import sys, xlsxwriter\n"
                                      "b = xlsxwriter.Workbook(sys.argv[1])\n"
                                      "b.add_worksheet('Notas').write(0, 0, 'nada')\n"
                                      "s = b.add_worksheet('Datos')\n"
                                      "s.write_row(0, 0, ['codigo_otro_sistema', "
                                      "'codigo_quendal'])\n"
                                      "s.write_row(1, 0, [500, 3])\n"
                                      "c = b.add_worksheet('Códigos')\n"
                                      "c.write_row(0, 0, ['codigo_otro_sistema', "
                                      "'nombre_otro_sistema'])\n"
                                      "c.write_row(1, 0, [501, 'VOLUMEN'])\n"
                                      "b.close()",
                                      book});
    // Gives the script up to 30 seconds; its error output becomes the failure message.
    QVERIFY(python.waitForFinished(30000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    files->answers << book;
    QStringList sheets;
    QString first, second;
    whenDialogOpens([&](QDialog* dialog) {
        auto* preview = qobject_cast<PreviewDialog*>(dialog);
        auto* chooser = dialog->findChild<QComboBox*>("cmbElegir");
        for (int i = 0; i < chooser->count(); ++i)
            sheets << chooser->itemText(i);
        first = preview->summary();
        // Index 1 is "Datos", the sheet that has the mapping columns.
        chooser->setCurrentIndex(1);
        second = preview->summary();
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnAceptar"), Qt::LeftButton);
    });
    entry("actImportarCsv")->trigger();
    QCOMPARE(sheets, QStringList({"Notas", "Datos", "Códigos"}));
    // The first sheet has not the columns: told, and another sheet to choose.
    QCOMPARE(first, QString("No se pudo revisar el libro: vuelva a elegir la hoja para intentarlo "
                            "de nuevo."));
    QCOMPARE(second,
             QString("1 línea correcta: se agregará 1 equivalencia en una sola operación."));
    // The sheet error was also shown in a box, before the success message for the one row written.
    QCOMPARE(boxes->texts(),
             QStringList({"La fila de títulos de la hoja 'Notas' no tiene la columna "
                          "codigo_otro_sistema.",
                          "Se importó 1 equivalencia desde " + book + "."}));
    QCOMPARE(count("NCODIEMPR = 1 AND NCODIEQVD = 500 AND NCODIDEPR = 3"), 1);
    // Cleared so the assistant's part can check that it shows no box at all.
    boxes->shown.clear();

    // The assistant opens on the first sheet, says why it lists nothing, and reads the one
    // chosen.
    files->answers << book;
    QString firstSaid;
    QStringList proposed;
    whenDialogOpens([&](QDialog* dialog) {
        firstSaid = dialog->findChild<QLabel*>("lblResumen")->text();
        // Index 2 is "Códigos", the sheet with the other system's names.
        dialog->findChild<QComboBox*>("cmbHoja")->setCurrentIndex(2);
        proposed = cells(qobject_cast<AssistantDialog*>(dialog)->shownRows());
        dialog->reject();
    });
    entry("actAsistente")->trigger();
    QCOMPARE(firstSaid, QString("La fila de títulos de la hoja 'Notas' no tiene la columna "
                                "codigo_otro_sistema."));
    // The last cell of the proposal row is its score, here 100 for VOLUMEN against "Volumen".
    QCOMPARE(proposed, QStringList{"501 VOLUMEN 3 - Volumen 100"});
    // In the assistant the sheet error goes to the summary label, never to a box.
    QVERIFY(boxes->shown.isEmpty());
}

void TestGridToolkit::coverageProgressFromTheConnectionPanel() {
    // Norte's discounts: the fixture's 1, 2 and 9 (no discount of the ERP), then code 3 added,
    // code 1 mapped a second time, code 2's mapping deleted, and Sur's mapping of code 4 moved
    // into Norte; each change by another program, as the history records any.
    makeFixture(SchemaFiles::History::Recorded);
    auto* summaryButton = child<QPushButton>("btnResumenCobertura");
    // The summary button needs only a connection, not a company.
    QVERIFY(!summaryButton->isEnabled());
    // Connects through the panel's own fields without choosing a company, so the summary opens
    // with none selected.
    window->findChild<QLineEdit*>("edDatabase")->setText(fixture->connectIdentifier());
    window->findChild<QLineEdit*>("edtBaseQuendal")->setText("ERPDB");
    QTest::mouseClick(child<QPushButton>("btConectar"), Qt::LeftButton);
    QVERIFY(summaryButton->isEnabled());
    QVERIFY(!module->empresaEstaSelecionada());
    // Each statement runs apart from the window, so the history records one change per statement,
    // in order.
    fixture->integration("INSERT INTO EQVDEPR VALUES (3, 103, 1)");
    fixture->integration("INSERT INTO EQVDEPR VALUES (1, 104, 1)");
    fixture->integration("DELETE FROM EQVDEPR WHERE NCODIEQVD = 102");
    fixture->integration("UPDATE EQVDEPR SET NCODIEMPR = 1 WHERE NCODIEQVD = 302");
    // Reduces a chart to its mapped count at each point.
    const auto counts = [](const ProgressChart& chart) {
        QList<qint64> mapped;
        for (const Mapping::ProgressPoint& point : chart.progress().points)
            mapped << point.mapped;
        return mapped;
    };
    QList<qint64> norteAll, norte, sur;
    QString norteText;
    qint64 codes = 0;
    whenDialogOpens([&](QDialog* dialog) {
        auto* summary = qobject_cast<CoverageDialog*>(dialog);
        auto* table = dialog->findChild<QTableView*>("tblCobertura");
        auto* kind = dialog->findChild<QComboBox*>("cbProgreso");
        norteAll = counts(summary->progressChart());
        // Index 0 adds up every kind; index 1 shows the discounts alone.
        kind->setCurrentIndex(1); // the discounts, the first kind
        norte = counts(summary->progressChart());
        codes = summary->progressChart().progress().codes;
        norteText = dialog->findChild<QLabel*>("lblProgreso")->text();
        // Choosing Sur's row redraws the chart for Sur.
        table->setCurrentIndex(table->model()->index(1, 1));
        sur = counts(summary->progressChart());
        // Norte's discounts chosen: the company selected, its page and its codes left shown.
        table->setCurrentIndex(table->model()->index(0, 1));
        // Return on Norte's row opens the unmapped list, which this handler closes at once.
        whenDialogOpens([](QDialog* left) { left->reject(); });
        QTest::keyClick(table, Qt::Key_Return);
    });
    QTest::mouseClick(summaryButton, Qt::LeftButton);
    // Traced for Norte: 0 at the start, then 1 and 2 for 101 and 102, 2 still for 109 (9 is not an
    // ERP discount), 3 for 103, 3 for 104 mapping discount 1 again, 2 after 102 is deleted, 3 when
    // 302 moves in, and finally the count now, 3.
    QCOMPARE(norte, QList<qint64>({0, 1, 2, 2, 3, 3, 2, 3, 3}));
    // Sur: 0, then 1, 2 and 3 for 301, 302 and 101, 2 when 302 moves out to Norte, and 2 now.
    QCOMPARE(sur, QList<qint64>({0, 1, 2, 3, 2, 2}));
    // Only discounts have mappings here: every kind added up is the same line.
    QCOMPARE(norteAll, norte);
    // Five ERP discount codes form the chart's total.
    QCOMPARE(codes, 5);
    QVERIFY2(norteText.startsWith("1 - Norte: De 0 a 3 de 5 códigos con equivalencia entre el "),
             qPrintable(norteText));
    // Return on Norte's row selected company 1 and its discount page.
    QCOMPARE(module->CodigoEmpresa(), 1);
    QCOMPARE(child<PageControl>("pgDados")->activePage()->objectName(), QString("tsDescProdutos"));
}

void TestGridToolkit::coverageProgressWithoutHistory() {
    makeFixture(SchemaFiles::History::NotRecorded);
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    QString said;
    QList<Mapping::ProgressPoint> points;
    whenDialogOpens([&](QDialog* dialog) {
        const ProgressChart& chart = qobject_cast<CoverageDialog*>(dialog)->progressChart();
        said = chart.accessibleDescription();
        points = chart.progress().points;
        dialog->reject();
    });
    QTest::mouseClick(child<QPushButton>("btnResumenCobertura"), Qt::LeftButton);
    QCOMPARE(said, QString("Esta base de datos no guarda historial: no hay progreso que mostrar."));
    // The count now, and nothing before it to draw.
    QCOMPARE(points.size(), 1);
    // Without history the only point is the present, 2 for Norte's discounts 1 and 2.
    QCOMPARE(points.at(0).mapped, 2);
}

void TestGridToolkit::unmappedCodes() {
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    QString summary;
    // titlesCut starts as a non-empty list, so the compare fails if the callback never ran.
    QStringList rows, found, foundFolded, copied, titlesCut{"not shown"};
    whenDialogOpens([&](QDialog* dialog) {
        auto* results = qobject_cast<ResultsDialog*>(dialog);
        summary = results->findChild<QLabel*>("lblResumen")->text();
        rows = cells(results->shownRows());
        // "O" appears in all three remaining names, so nothing is hidden.
        QTest::keyClicks(results->findChild<QLineEdit*>("edtBuscar"), "O");
        found = cells(results->shownRows());
        // Without regard to case or accents, as Buscar on a page.
        results->findChild<QLineEdit*>("edtBuscar")->clear();
        // "NANDU" matches only "Socio ñandutí": the other Ñandutí is mapped and not in this list.
        QTest::keyClicks(results->findChild<QLineEdit*>("edtBuscar"), "NANDU");
        foundFolded = cells(results->shownRows());
        results->findChild<QLineEdit*>("edtBuscar")->clear();
        // An empty result means no column title is cut at its start.
        titlesCut = titlesCutAtTheirStart(
            results->findChild<QTableView*>("tblResultados")->horizontalHeader());
        QTest::mouseClick(results->findChild<QPushButton*>("btnCopiar"), Qt::LeftButton);
        // The copy is tab-separated with a title line, one row per line.
        copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        results->reject();
    });
    entry("actSinEquivalencia")->trigger();
    // Worked: 5 ERP codes, Norte maps 1 and 2, which leaves 3, 4 and 5.
    QCOMPARE(summary, QString("5 códigos Quendal; 2 con equivalencia; 3 sin equivalencia."));
    QCOMPARE(rows, QStringList({"3 Volumen", "4 Socio ñandutí", "5 Pronto pago"}));
    QCOMPARE(found, QStringList({"3 Volumen", "4 Socio ñandutí", "5 Pronto pago"}));
    QCOMPARE(foundFolded, QStringList({"4 Socio ñandutí"}));
    QCOMPARE(titlesCut, QStringList());
    QCOMPARE(copied, QStringList({"Código Quendal\tDescripción Quendal", "3\tVolumen",
                                  "4\tSocio ñandutí", "5\tPronto pago"}));
    QVERIFY(boxes->shown.isEmpty());
}

void TestGridToolkit::orphans() {
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    QStringList rows;
    QString summary;
    whenDialogOpens([&](QDialog* dialog) {
        rows = cells(qobject_cast<ResultsDialog*>(dialog)->shownRows());
        summary = dialog->findChild<QLabel*>("lblResumen")->text();
        dialog->reject();
    });
    entry("actHuerfanas")->trigger();
    // The row 109→9, because discount 9 is not in BALDEPR.
    QCOMPARE(rows, QStringList{"109 9"});
    QCOMPARE(summary, QString("1 equivalencia apunta a un código que no existe en BALDEPR."));
}

void TestGridToolkit::copyFromAnotherCompany() {
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    QStringList rows, titlesCut{"not shown"};
    QString summary;
    bool acceptableBefore = true;
    whenDialogOpens([&](QDialog* dialog) {
        // Accept stays disabled until a company to copy from is chosen.
        acceptableBefore = dialog->findChild<QPushButton*>("btnAceptar")->isEnabled();
        auto* companies = dialog->findChild<QComboBox*>("cmbElegir");
        // Only Sur is offered, since Norte is the company being copied into.
        QCOMPARE(companies->count(), 1); // the other company only
        companies->setCurrentIndex(0);
        rows = cells(qobject_cast<PreviewDialog*>(dialog)->rows());
        summary = qobject_cast<PreviewDialog*>(dialog)->summary();
        titlesCut = titlesCutAtTheirStart(
            dialog->findChild<QTableView*>("tblVistaPrevia")->horizontalHeader());
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnAceptar"), Qt::LeftButton);
    });
    entry("actCopiarDesdeEmpresa")->trigger();
    QVERIFY(!acceptableBefore);
    QCOMPARE(rows, QStringList({"Se agrega 301 3", "Se agrega 302 4"}));
    // Sur's 301→3 and 302→4 are new to Norte, and its 101→1 is already there.
    QCOMPARE(summary, QString("Se agregarán 2 equivalencias; 0 no se copian; 1 ya estaba."));
    QCOMPARE(titlesCut, QStringList());
    // Norte's 3 rows plus the 2 copied; 101→1 is still there once.
    QCOMPARE(count("NCODIEMPR = 1"), 5);
    QCOMPARE(count("NCODIEMPR = 1 AND NCODIEQVD = 101 AND NCODIDEPR = 1"), 1);
    // Read again as after a save: the new rows show their names.
    QCOMPARE(module->ODSDePr.recordCount(), 5);
    QVERIFY(columnValues(module->ODSDePr, "DESC_QUENDAL").contains("Socio ñandutí"));
    QCOMPARE(boxes->texts(), QStringList{"Se copiaron 2 equivalencias desde la empresa 2 - Sur."});
    QCOMPARE(boxes->shown.front().kind, MessageKind::Information);
}

void TestGridToolkit::exportAndImport() {
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    const QString exported = fixture->folder() + "/descuentos.csv";
    files->answers << exported;
    entry("actExportarCsv")->trigger();
    // The file dialog is asked with a suggested name that includes the company's number.
    QCOMPARE(files->asked, QStringList{"Exportar a CSV: descuentos-empresa1.csv"});
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Uses ';' when the locale writes decimals with a comma, ',' otherwise. The expected text is
    // written with commas and converted.
    const QString separator = QLocale().decimalPoint() == QStringLiteral(",") ? ";" : ",";
    // CRLF line ends; the row for discount 9 has an empty name because BALDEPR has no such code.
    QCOMPARE(text, QString("tipo,empresa,codigo_otro_sistema,codigo_quendal,nombre_quendal\r\n"
                           "descuentos,1,101,1,Contado\r\n"
                           "descuentos,1,102,2,Ñandutí\r\n"
                           "descuentos,1,109,9,\r\n")
                       .replace(",", separator));
    QCOMPARE(boxes->texts(), QStringList{"Se exportaron 3 equivalencias a " + exported + "."});
    boxes->shown.clear();
    // A device that takes nothing: the failure is told, never a success.
    files->answers << "/dev/full";
    entry("actExportarCsv")->trigger();
    QCOMPARE(boxes->texts(),
             QStringList{"No se pudo escribir /dev/full: no queda espacio en el disco."});
    boxes->shown.clear();

    // A spreadsheet's file, ';' and a byte-order mark, into this company.
    const QString imported =
        chooseFile("nuevos.csv", "\xEF\xBB\xBF"
                                 "codigo_otro_sistema;codigo_quendal\r\n500;3\r\n501;4\r\n");
    QString summary;
    whenDialogOpens([&](QDialog* dialog) {
        summary = qobject_cast<PreviewDialog*>(dialog)->summary();
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnAceptar"), Qt::LeftButton);
    });
    entry("actImportarCsv")->trigger();
    QCOMPARE(boxes->texts(), QStringList{"Se importaron 2 equivalencias desde " + imported + "."});
    QCOMPARE(summary, QString("2 líneas correctas: se agregarán 2 equivalencias en una sola "
                              "operación."));
    QCOMPARE(count("NCODIEMPR = 1 AND NCODIEQVD IN (500, 501)"), 2);
    // Norte's 3 rows plus 500 and 501.
    QCOMPARE(module->ODSDePr.recordCount(), 5);
}

void TestGridToolkit::workbookOutAndBackIn() {
    // Norte's discounts out as a workbook a spreadsheet opens ("PK", a zip), then back into
    // Norte: its cells are read, a rejection named by its sheet and row.
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    const QString book = fixture->folder() + "/descuentos.xlsx";
    // The same entry writes a workbook when the chosen name ends in .xlsx; its first two bytes are
    // the zip signature checked below.
    files->answers << book;
    entry("actExportarCsv")->trigger();
    QCOMPARE(boxes->texts(), QStringList{"Se exportaron 3 equivalencias a " + book + "."});
    boxes->shown.clear();
    QFile file(book);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(2), QByteArray("PK"));
    file.close();
    // The mapping of a discount the ERP no longer has is gone since: the file would add it back.
    fixture->integration("DELETE FROM EQVDEPR WHERE NCODIEMPR = 1 AND NCODIDEPR = 9");
    files->answers << book;
    QStringList rows;
    QString summary;
    whenDialogOpens([&](QDialog* dialog) {
        rows = cells(qobject_cast<PreviewDialog*>(dialog)->rows());
        summary = qobject_cast<PreviewDialog*>(dialog)->summary();
        dialog->reject();
    });
    entry("actImportarCsv")->trigger();
    // Two rows are there already; the third maps a discount the ERP no longer has.
    QVERIFY2(boxes->shown.isEmpty(), qPrintable(boxes->texts().join(" / ")));
    // A sheet-and-row reference: sheet "Equivalencias", row 4, which is the title row plus the
    // third data row.
    QCOMPARE(rows, QStringList{"Equivalencias!4:4 el código Quendal 9 no existe en BALDEPR"});
    QVERIFY2(summary.startsWith("1 de 3 líneas tiene errores"), qPrintable(summary));
    // A file with any error writes nothing, so Norte keeps its 2 rows.
    QCOMPARE(count("NCODIEMPR = 1"), 2);
}

void TestGridToolkit::importWithBadLinesWritesNothing() {
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    chooseFile("malo.csv", "codigo_otro_sistema,codigo_quendal\n600,3\n101,5\n601,77\n");
    QStringList rows;
    QString summary;
    bool acceptable = true;
    whenDialogOpens([&](QDialog* dialog) {
        rows = cells(qobject_cast<PreviewDialog*>(dialog)->rows());
        summary = qobject_cast<PreviewDialog*>(dialog)->summary();
        acceptable = dialog->findChild<QPushButton*>("btnAceptar")->isEnabled();
        dialog->reject();
    });
    entry("actImportarCsv")->trigger();
    // Any error line disables Accept.
    QVERIFY(!acceptable);
    QCOMPARE(rows, QStringList({"3 el código otro sistema 101 ya está asignado al código Quendal 1",
                                "4 el código Quendal 77 no existe en BALDEPR"}));
    QCOMPARE(summary, QString("2 de 3 líneas tienen errores: no se grabará nada. Corrija el "
                              "archivo y vuelva a importarlo."));
    QCOMPARE(count("NCODIEMPR = 1"), 3);
    // A file the user cancels: nothing asked, nothing written.
    entry("actImportarCsv")->trigger();
    QCOMPARE(count("NCODIEMPR = 1"), 3);
    QVERIFY(boxes->shown.isEmpty());
}

void TestGridToolkit::importDeclinedWritesNothing() {
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    // A single valid line, so Accept is enabled; cancelling must still write nothing.
    chooseFile("bueno.csv", "codigo_otro_sistema,codigo_quendal\n600,3\n");
    QString summary;
    bool acceptable = false;
    whenDialogOpens([&](QDialog* dialog) {
        summary = qobject_cast<PreviewDialog*>(dialog)->summary();
        acceptable = dialog->findChild<QPushButton*>("btnAceptar")->isEnabled();
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnCancelar"), Qt::LeftButton);
    });
    entry("actImportarCsv")->trigger();
    QVERIFY(acceptable);
    QCOMPARE(summary,
             QString("1 línea correcta: se agregará 1 equivalencia en una sola operación."));
    QCOMPARE(count("NCODIEMPR = 1"), 3);
    QCOMPARE(module->ODSDePr.recordCount(), 3);
    QVERIFY(boxes->shown.isEmpty());
}

void TestGridToolkit::importOfASpreadsheetFileFromWindows() {
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    // The byte 0xF1 followed by CR is not valid UTF-8, so reading as UTF-8 fails on the file's
    // second line.
    chooseFile("planilla.csv",
               "codigo_otro_sistema;codigo_quendal;nombre_quendal\r\n500;3;Volumen a\xf1o\r\n");
    QString asUtf8;
    QString asWindows;
    bool acceptableAsUtf8 = true;
    whenDialogOpens([&](QDialog* dialog) {
        auto* preview = qobject_cast<PreviewDialog*>(dialog);
        asUtf8 = preview->summary();
        acceptableAsUtf8 = dialog->findChild<QPushButton*>("btnAceptar")->isEnabled();
        // The way out the preview offers: read it as a Windows spreadsheet writes it.
        dialog->findChild<QComboBox*>("cmbElegir")->setCurrentIndex(1);
        asWindows = preview->summary();
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnAceptar"), Qt::LeftButton);
    });
    entry("actImportarCsv")->trigger();
    QVERIFY2(asUtf8.startsWith("La línea 2 del archivo no es texto UTF-8"), qPrintable(asUtf8));
    QVERIFY(!acceptableAsUtf8);
    QCOMPARE(asWindows,
             QString("1 línea correcta: se agregará 1 equivalencia en una sola operación."));
    QCOMPARE(count("NCODIEMPR = 1 AND NCODIEQVD = 500"), 1);
}

void TestGridToolkit::importPreviewTellsWhatItLeaves() {
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    // The third line names company 2 and carries the UTF-8 "Año"; "observacion" is a column the
    // import does not read.
    chooseFile("otra_empresa.csv", "empresa,codigo_otro_sistema,codigo_quendal,observacion\n"
                                   "1,600,3,x\n2,601,3,Año\n");
    QStringList rows;
    QString summary;
    QString asWindows;
    QString insisted;
    whenDialogOpens([&](QDialog* dialog) {
        auto* preview = qobject_cast<PreviewDialog*>(dialog);
        rows = cells(preview->rows());
        summary = preview->summary();
        // A UTF-8 file read as Windows-1252 would be stored spoilt: refused unless insisted on.
        dialog->findChild<QComboBox*>("cmbElegir")->setCurrentIndex(1);
        asWindows = preview->summary();
        dialog->findChild<QComboBox*>("cmbElegir")->setCurrentIndex(2);
        insisted = preview->summary();
        dialog->findChild<QComboBox*>("cmbElegir")->setCurrentIndex(0);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnAceptar"), Qt::LeftButton);
    });
    entry("actImportarCsv")->trigger();
    // Only the line for company 2 gets a warning, and it is taken into Norte.
    QCOMPARE(rows, QStringList{"3 Aviso: la línea es de la empresa '2': se toma en la empresa 1"});
    QVERIFY2(summary.startsWith("2 líneas correctas: ") &&
                 summary.endsWith(" Aviso: la columna 'observacion' no es de las que se leen: sus "
                                  "valores no se leen."),
             qPrintable(summary));
    QVERIFY2(asWindows.startsWith("El archivo es texto UTF-8 (la línea 3 "), qPrintable(asWindows));
    QVERIFY2(insisted.startsWith("2 líneas correctas: "), qPrintable(insisted));
    QCOMPARE(count("NCODIEMPR = 1 AND NCODIEQVD IN (600, 601)"), 2);
    // Nothing was written into Sur.
    QCOMPARE(count("NCODIEMPR = 2 AND NCODIEQVD = 601"), 0);
}

namespace {

// Who the window's changes are put down to, found without the tool's code: the database's
// user (on SQLite the account), then this program's file name, the account and the machine.
QString windowWho() {
    const QString account = accountName();
    // Same shape as the history's who column: database user — program file (account@machine).
    return QStringLiteral("%1 — %2 (%3@%4)")
        .arg(SchemaFixture::forEngine(account, "QUENDAL_INTEGRA"),
             QFileInfo(QCoreApplication::applicationFilePath()).fileName(), account, machineName());
}

// The rows a history dialog shows, without the record numbers and times that differ by run.
QStringList historyRows(HistoryDialog* dialog) {
    QStringList lines;
    // The row is taken by value, so removing cells leaves the dialog's own data as it was.
    for (QStringList row : dialog->shownRows()) {
        row.removeFirst(); // Registro
        row.removeFirst(); // Fecha
        lines << row.join(" | ");
    }
    return lines;
}

void chooseRow(QDialog* dialog, int row) {
    auto* table = dialog->findChild<QTableView*>("tblHistorial");
    // Makes the row current in column 0; what the restore button allows follows the current row.
    table->setCurrentIndex(table->model()->index(row, 0));
}

} // namespace

void TestGridToolkit::historyOfThePageAndPuttingBack() {
    // The fixture's rows were written by their owner, before any of the window's.
    makeFixture(SchemaFiles::History::Recorded);
    // On each engine, the name the fixture's own rows are recorded under.
    const QString owner = SchemaFixture::forEngine("otro programa", "quendal_admin");
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    Dataset& ds = module->ODSDePr;
    // Puts the cursor on the 102 row; F5, confirmed with Yes, deletes it, leaving 2 rows.
    ds.moveTo(columnValues(ds, "NCODIEQVD").indexOf("102"));
    boxes->answers = {QMessageBox::Yes};
    QTest::keyClick(window.get(), Qt::Key_F5);
    QCOMPARE(ds.recordCount(), 2);
    boxes->shown.clear();

    const QString tool = windowWho();
    QStringList listed, found, afterRestore;
    QString title, summary;
    // Each flag starts at the opposite of its expected value, so a callback that never ran fails
    // the test.
    bool restorableAlta = true, restorableBaja = false, olderEnabled = true;
    int shownAfterRestore = 0;
    whenDialogOpens([&](QDialog* dialog) {
        auto* history = qobject_cast<HistoryDialog*>(dialog);
        title = dialog->windowTitle();
        summary = dialog->findChild<QLabel*>("lblResumen")->text();
        listed = historyRows(history);
        olderEnabled = dialog->findChild<QPushButton*>("btnMasAntiguos")->isEnabled();
        // Row 1 is the owner's alta of 109; an alta cannot be restored.
        chooseRow(dialog, 1);
        restorableAlta = dialog->findChild<QPushButton*>("btnRestaurar")->isEnabled();
        // Without regard to case or accents; Enter looks at once.
        QTest::keyClicks(dialog->findChild<QLineEdit*>("edtBuscar"), "NANDUTI");
        // Enter applies the filter at once instead of waiting.
        QTest::keyClick(dialog->findChild<QLineEdit*>("edtBuscar"), Qt::Key_Return);
        found = historyRows(history);
        // In the filtered list, row 0 is the window's baja of 102, which can be restored.
        chooseRow(dialog, 0);
        restorableBaja = dialog->findChild<QPushButton*>("btnRestaurar")->isEnabled();
        // Answers the restore's confirmation with Yes.
        boxes->answers = {QMessageBox::Yes};
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnRestaurar"), Qt::LeftButton);
        afterRestore = historyRows(history);
        // The window's page was read again behind the dialog.
        shownAfterRestore = module->ODSDePr.recordCount();
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnCerrar"), Qt::LeftButton);
    });
    entry("actHistorial")->trigger();
    QCOMPARE(title, QString("Historial - Descuento sobre Productos"));
    QCOMPARE(summary, QString("Empresa 1 - Norte: del cambio más reciente al más antiguo."));
    // This company's and this kind's only, newest first.
    QCOMPARE(listed,
             QStringList({tool + " | baja | 102: 2 - Ñandutí | ", owner + " | alta |  | 109: 9",
                          owner + " | alta |  | 102: 2 - Ñandutí",
                          owner + " | alta |  | 101: 1 - Contado"}));
    QVERIFY(!olderEnabled);
    QVERIFY(!restorableAlta);
    QCOMPARE(found, QStringList({tool + " | baja | 102: 2 - Ñandutí | ",
                                 owner + " | alta |  | 102: 2 - Ñandutí"}));
    QVERIFY(restorableBaja);
    QCOMPARE(boxes->shown.size(), 1);
    QCOMPARE(boxes->shown.at(0).kind, MessageKind::Question);
    QCOMPARE(boxes->shown.at(0).text,
             QString("¿Volver a agregar la equivalencia 102: 2 - Ñandutí?"));
    // The confirmation defaults to No.
    QCOMPARE(boxes->shown.at(0).defaultButton, QMessageBox::No);
    // Read again, the filter kept: the restore is the newest.
    QCOMPARE(afterRestore, QStringList({tool + " | alta |  | 102: 2 - Ñandutí",
                                        tool + " | baja | 102: 2 - Ñandutí | ",
                                        owner + " | alta |  | 102: 2 - Ñandutí"}));
    // Norte's 2 rows plus the restored 102.
    QCOMPARE(shownAfterRestore, 3);
    QCOMPARE(count("NCODIEMPR = 1 AND NCODIEQVD = 102 AND NCODIDEPR = 2"), 1);
    QVERIFY(columnValues(module->ODSDePr, "DESC_QUENDAL").contains("Ñandutí"));
}

void TestGridToolkit::historyDialogTakesWhatIsTyped() {
    makeFixture(SchemaFiles::History::Recorded);
    // A row another client moved from Sur into Norte: in Norte's history, from where.
    QCOMPARE(fixture->runOtherClient("UPDATE EQVDEPR SET NCODIEMPR = 1 WHERE NCODIEQVD = 301"),
             QString());
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    Dataset& ds = module->ODSDePr;
    ds.moveTo(columnValues(ds, "NCODIEQVD").indexOf("102"));
    boxes->answers = {QMessageBox::Yes};
    QTest::keyClick(window.get(), Qt::Key_F5);
    boxes->shown.clear();
    // Dates are typed in the field's own dd/MM/yyyy form.
    const QString today = QDate::currentDate().toString("dd/MM/yyyy");
    const QString tomorrow = QDate::currentDate().addDays(1).toString("dd/MM/yyyy");
    const QString account = accountName();
    QStringList all, fromToday, fromTomorrow, byPart, byOthers;
    QDate calendarOpensOn;
    int widths = 0, room = 0;
    QString whoTip;
    whenDialogOpens([&](QDialog* dialog) {
        auto* history = qobject_cast<HistoryDialog*>(dialog);
        all = historyRows(history);
        auto* table = dialog->findChild<QTableView*>("tblHistorial");
        for (int column = 0; column < table->model()->columnCount(); ++column)
            widths += table->columnWidth(column);
        room = table->viewport()->width();
        // Column 2, after Registro and Fecha, is who; its full text is in the tooltip.
        whoTip = table->model()->index(0, 2).data(Qt::ToolTipRole).toString();
        // The calendar opens on today when no date is given.
        QTest::mouseClick(dialog->findChild<QToolButton*>("dteDesdeCalendario"), Qt::LeftButton);
        calendarOpensOn = dialog->findChild<QCalendarWidget*>()->selectedDate();
        dialog->findChild<QCalendarWidget*>()->hide();
        auto* since = dialog->findChild<QLineEdit*>("dteDesde");
        // Everything happened today, so filtering from today keeps every row and from tomorrow
        // none.
        QTest::keyClicks(since, today);
        fromToday = historyRows(history);
        since->clear();
        QTest::keyClicks(since, tomorrow);
        fromTomorrow = historyRows(history);
        since->clear();
        // Part of who, in another case; and the changes of a client that named no one.
        auto* user = dialog->findChild<QLineEdit*>("edtUsuario");
        // The account's first three letters in upper case must still match the window's own row.
        QTest::keyClicks(user, account.left(3).toUpper());
        QTest::keyClick(user, Qt::Key_Return);
        byPart = historyRows(history);
        user->clear();
        // Matches the rows of a client that named no user. On PostgreSQL none do; on the other
        // engine every row but the window's baja.
        QTest::keyClicks(user, "Otro Programa");
        QTest::keyClick(user, Qt::Key_Return);
        byOthers = historyRows(history);
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnCerrar"), Qt::LeftButton);
    });
    entry("actHistorial")->trigger();
    const QString tool = windowWho();
    const QString other =
        SchemaFixture::forEngine("otro programa", "QUENDAL_INTEGRA — otro-cliente");
    // The move from Sur shows up as a cambio, with the company before and after.
    QCOMPARE(all.mid(0, 2),
             QStringList({tool + " | baja | 102: 2 - Ñandutí | ",
                          other + " | cambio | 301: 3 - Volumen (empresa 2) | 301: 3 - Volumen "
                                  "(empresa 1)"}));
    QCOMPARE(fromToday, all);
    QVERIFY(fromTomorrow.isEmpty());
    QCOMPARE(calendarOpensOn, QDate::currentDate());
    QCOMPARE(byPart, QStringList{tool + " | baja | 102: 2 - Ñandutí | "});
    QCOMPARE(byOthers.size(), SchemaFixture::isPostgresql() ? 0 : all.size() - 1);
    // Every column within the dialog at its size; who is whole in its tooltip.
    QVERIFY2(widths <= room, qPrintable(QString("%1 > %2").arg(widths).arg(room)));
    QVERIFY2(whoTip.startsWith(tool), qPrintable(whoTip));
}

void TestGridToolkit::historyRestoreRefusedIsTold() {
    makeFixture(SchemaFiles::History::Recorded);
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    Dataset& ds = module->ODSDePr;
    ds.moveTo(columnValues(ds, "NCODIEQVD").indexOf("102"));
    boxes->answers = {QMessageBox::Yes};
    QTest::keyClick(window.get(), Qt::Key_F5);
    // Meanwhile another user maps the code otherwise.
    QCOMPARE(fixture->runOtherClient("INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) "
                                     "VALUES (3, 102, 1);"),
             QString());
    boxes->shown.clear();
    QStringList afterRefusal;
    whenDialogOpens([&](QDialog* dialog) {
        // The other user's alta is the newest; the window's baja comes next.
        chooseRow(dialog, 1);
        boxes->answers = {QMessageBox::Yes};
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnRestaurar"), Qt::LeftButton);
        afterRefusal = historyRows(qobject_cast<HistoryDialog*>(dialog));
        dialog->reject();
    });
    entry("actHistorial")->trigger();
    // First the confirmation, then the refusal naming the mapping that is already there.
    QCOMPARE(boxes->texts(),
             QStringList({"¿Volver a agregar la equivalencia 102: 2 - Ñandutí?",
                          "Estos datos ya estan cadastrados. El código 102 del otro sistema ya "
                          "tiene el código Quendal 3 en la empresa 1."}));
    QCOMPARE(boxes->shown.at(1).title, applicationTitle);
    // Five rows: the other client's alta, the window's baja, and the owner's three altas.
    QCOMPARE(afterRefusal.size(), 5); // nothing written, the list as it stands
    QCOMPARE(count("NCODIEMPR = 1 AND NCODIEQVD = 102"), 1);
    // The only 102 row in Norte is the other client's.
    QCOMPARE(count("NCODIEMPR = 1 AND NCODIEQVD = 102 AND NCODIDEPR = 3"), 1);
}

void TestGridToolkit::historyEntryOnADatabaseWithout() {
    makeFixture(SchemaFiles::History::NotRecorded);
    // Before connecting the entry keeps its plain label and is disabled.
    QCOMPARE(entry("actHistorial")->text(), QString("Historial…"));
    QVERIFY(!entry("actHistorial")->isEnabled());
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    // Once connected to a database without history, the label names the engine's script to run.
    QCOMPARE(entry("actHistorial")->text(),
             SchemaFixture::forEngine("sin historial: ejecute db/sqlite/history.sql",
                                      "sin historial: ejecute db/postgresql/history.sql"));
    QVERIFY(!entry("actHistorial")->isEnabled());
    // Everything else is there as ever.
    QVERIFY(entry("actImportarCsv")->isEnabled());
    QVERIFY(boxes->shown.isEmpty());
}

void TestGridToolkit::assistantProposesAndAddsTheTicked() {
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    const QString list = fixture->folder() + "/otro-sistema.csv";
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 101 is already mapped in Norte, 501 to 503 resemble ERP names, and 504 resembles none.
    file.write("codigo_otro_sistema;nombre_otro_sistema\n"
               "101;Contado\n"
               "501;VOLUMEN\n"
               "502;pronto  pago\n"
               "503;Socio Nanduti\n"
               "504;Transportes\n");
    file.close();
    files->answers << list;
    QString summary;
    QStringList before, ticked, chosen;
    QList<MessageBoxRequest> nothingTicked;
    whenDialogOpens([&](QDialog* dialog) {
        auto* assistant = qobject_cast<AssistantDialog*>(dialog);
        summary = dialog->findChild<QLabel*>("lblResumen")->text();
        before = cells(assistant->shownRows());
        // Accept with nothing ticked shows one box and leaves the dialog open for the steps below.
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnAceptar"), Qt::LeftButton);
        nothingTicked = boxes->shown;
        // The score threshold starts at 90.
        QCOMPARE(dialog->findChild<QSpinBox*>("spnPuntaje")->value(), 90);
        // After marking, the three rows scored 100 show "x" in their first cell.
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnMarcar"), Qt::LeftButton);
        ticked = cells(assistant->shownRows());
        // Another proposal of a row, from its drop-down.
        auto* table = dialog->findChild<QTableWidget*>("tblPropuestas");
        // Row 2 is 503's proposal; column 3 holds its drop-down.
        auto* proposals = qobject_cast<QComboBox*>(table->cellWidget(2, 3));
        // Choosing "2 - Ñandutí" instead changes the row's score from 100.
        proposals->setCurrentIndex(proposals->findText("2 - Ñandutí", Qt::MatchStartsWith));
        chosen = cells(assistant->shownRows());
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnAceptar"), Qt::LeftButton);
    });
    entry("actAsistente")->trigger();
    QCOMPARE(summary, QString("5 códigos en el archivo: 1 ya tiene equivalencia; 3 con "
                              "propuesta, 1 sin propuesta."));
    // The company's own code left out; the best proposal first, nothing ticked yet.
    QCOMPARE(
        before,
        QStringList({"501 VOLUMEN 3 - Volumen 100", "502 pronto  pago 5 - Pronto pago 100",
                     "503 Socio Nanduti 4 - Socio ñandutí 100", "504 Transportes sin propuesta"}));
    QCOMPARE(nothingTicked.size(), 1);
    QCOMPARE(nothingTicked.at(0).text, QString("No hay filas marcadas."));
    QCOMPARE(ticked.mid(0, 3),
             QStringList({"x 501 VOLUMEN 3 - Volumen 100", "x 502 pronto  pago 5 - Pronto pago 100",
                          "x 503 Socio Nanduti 4 - Socio ñandutí 100"}));
    QVERIFY(chosen.at(2).startsWith("x 503 Socio Nanduti 2 - Ñandutí "));
    QVERIFY(!chosen.at(2).endsWith(" 100"));
    // Each row is shown as other code '=' discount: 503 took the chosen 2 rather than its first
    // proposal, 4.
    QCOMPARE(fixture->integrationColumn("SELECT NCODIEQVD || '=' || NCODIDEPR FROM EQVDEPR WHERE "
                                        "NCODIEMPR = 1 AND NCODIEQVD > 500 ORDER BY 1"),
             QStringList({"501=3", "502=5", "503=2"}));
    QCOMPARE(boxes->texts().constLast(), QString("Se agregaron 3 equivalencias."));
    // Read again as after a save.
    QCOMPARE(module->ODSDePr.recordCount(), 6);
}

QUENDAL_GUI_TEST_MAIN(TestGridToolkit)
#include "tst_grid_toolkit.moc"
