// The main window and its connection panel, driven as a user would on real schemas.
#include "action.h"
#include "diagnostic_log.h"
#include "form_main.h"
#include "gui_test_main.h"
#include "lookup_combo_box.h"
#include "modulo_dados.h"
#include "recording_message_boxes.h"
#include "reg_file_registry.h"
#include "schema_fixture.h"
#include "system_identity.h"
#include "window_driver.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTableView>

namespace {

// The one text the user sees for any failed logon, whatever the cause; whyAConnectionFailed finds
// the cause in the box's detailed text.
const QString failedLogon =
    "No fue posible conectar en la base de datos. Por favor llamar Virelto S.A";

} // namespace

// init gives each test a fresh schema fixture, settings file, module and window, and cleanup drops
// them again.
class TestFormMain : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowAtStartUp();
    void exitCloses_data();
    void exitCloses();
    void enterMovesToNextTabStop();
    void requiredConnectionFields_data();
    void requiredConnectionFields();
    void failedLogonIsReportedAndLogged();
    void connectSelectChangeDisconnect();
    void companyListDropsDownItsColumns();
    void repeatedCyclesAddUpInTheLog();
    void reconnectKeepsComboAndCompanyListTogether();
    void logDateInTheRegionalShortFormat_data();
    void logDateInTheRegionalShortFormat();
    void hourglassWhileConnecting();
    void failingOpenTablesGoesToTheDefaultHandler();
    void settingOfWrongTypeAtStartUp();
    void whyAConnectionFailed_data();
    void whyAConnectionFailed();
    void missingSettingsFileIsToldOnTheLog();
    void memberRoleWritesAsItselfOnPostgresql();

private:
    void makeWindow();
    // qFatal stops the whole run at once rather than crash on a null pointer later, so a renamed
    // control is reported by its name.
    template <class T> T* child(const QString& name) const {
        T* found = window->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    QPushButton* button(const QString& name) const { return child<QPushButton>(name); }
    QLineEdit* edit(const QString& name) const { return child<QLineEdit>(name); }
    // Splitting empty text would give one empty line, so empty text gives an empty list instead,
    // and isEmpty means nothing was logged.
    QStringList log() const {
        const QString text = child<QPlainTextEdit>("cxMemoLog")->toPlainText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    // The enabled flags of the panel's controls and of the five actions.
    QString panelState() const;
    void click(const QString& name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void chooseCompany(const QString& name);
    // Always sets the schema name to ERPDB first. The engine check runs only when the logon
    // succeeded, so tests whose logon fails can call this too.
    void connect() {
        edit("edtBaseQuendal")->setText("ERPDB");
        click("btConectar");
        if (module->isConectado())
            SchemaFixture::expectEngine(module->OSCadaSession.connection());
    }

    // The module holds the registry by reference, and the window holds the module. Each must go
    // before what it refers to, which is why cleanup resets them in order.
    std::unique_ptr<SchemaFixture> fixture;
    std::unique_ptr<RecordingMessageBoxes> boxes;
    std::unique_ptr<RegFileRegistry> registry;
    std::unique_ptr<TModuloDados> module;
    std::unique_ptr<TFormMain> window;
};

// Loads two companies, codes 10 and 20, and writes a settings file holding the fixture's
// connection identifier and schema ERPDB. The module reads that file in DataModuleCreate before
// the window is made.
void TestFormMain::init() {
    fixture = std::make_unique<SchemaFixture>();
    fixture->integration("INSERT INTO EQVEMPR VALUES (10, 'Zafra S.A.'), (20, 'Agro Este');");
    QFile settings(fixture->folder() + "/quendal.reg");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(("Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Virelto S.R.L\\Quendal]\n"
                    "\"DatabaseConection\"=\"" +
                    fixture->connectIdentifier() + "\"\n\"BaseDados\"=\"ERPDB\"\n")
                       .toUtf8());
    settings.close();
    // Made before the module, so a message raised while the module starts is recorded too, as
    // settingOfWrongTypeAtStartUp relies on.
    boxes = std::make_unique<RecordingMessageBoxes>();
    registry = std::make_unique<RegFileRegistry>(settings.fileName());
    module = std::make_unique<TModuloDados>(*registry);
    module->DataModuleCreate();
    makeWindow();
}

// Waits until the window is exposed, so later clicks, keys and focus checks reach shown widgets.
void TestFormMain::makeWindow() {
    window = std::make_unique<TFormMain>(*module);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// Reverse order of creation: the window before the module it uses, and the module before the
// registry it reads.
void TestFormMain::cleanup() {
    window.reset();
    module.reset();
    registry.reset();
    boxes.reset();
    fixture.reset();
}

// Lists the names of enabled controls: first the nine panel controls in fixed order, then the
// actions in the order findChildren returns them. One string comparison then checks both what is
// enabled and what is not.
QString TestFormMain::panelState() const {
    QStringList enabled;
    for (const char* name :
         {"edDatabase", "edUsername", "edPassword", "edtBaseQuendal", "btConectar",
          "cxBtnDesconectar", "comboEmpresa", "btnSelEmpresa", "btnAlterarEmpresa"}) {
        if (window->findChild<QWidget*>(name)->isEnabled())
            enabled << name;
    }
    for (Action* action : window->findChildren<Action*>()) {
        if (action->isEnabled())
            enabled << action->objectName();
    }
    return enabled.join(' ');
}

// Emits activated as a user's pick would. A failed QVERIFY2 here returns only from this helper,
// but the test is still reported as failed.
void TestFormMain::chooseCompany(const QString& name) {
    auto* combo = child<LookupComboBox>("comboEmpresa");
    const int row = combo->findText(name);
    QVERIFY2(row >= 0, qPrintable(name));
    emit combo->activated(row);
}

// Start-up state: a fixed-size window with no minimize or maximize, fields filled from the
// settings file, the password shown in plain text, and only the connection fields, Conectar and
// ActionSalir enabled.
void TestFormMain::windowAtStartUp() {
    saveScreenshot(window.get(), "form-main-start-up");
    QCOMPARE(window->objectName(), QString("FormMain"));
    QCOMPARE(window->windowTitle(),
             QString("Integración Dazezevivizas Otros Sistemas x Quendal - 1.2.2 - [Req. Quendal "
                     "18.11.6]"));
    // The heights add up: 209 for the group box, 342 for the pages and 34 for the buttons make the
    // window's 585.
    QCOMPARE(window->size(), QSize(759, 585));
    QList<QSize> iconSizes;
    for (int side : {16, 24, 32, 48, 256})
        iconSizes << QSize(side, side);
    QCOMPARE(window->windowIcon().availableSizes(), iconSizes);
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(window->font().family(), QString("Tahoma"));
    QCOMPARE(child<QGroupBox>("gbConectar")->title(), QString("Datos para la Conección "));
    QCOMPARE(child<QGroupBox>("gbConectar")->geometry(), QRect(0, 0, 759, 209));
    QCOMPARE(child<QWidget>("pgDados")->geometry(), QRect(0, 209, 759, 342));
    QCOMPARE(child<QWidget>("pnBotoes")->geometry(), QRect(0, 551, 759, 34));
    QCOMPARE(edit("edDatabase")->text(), fixture->connectIdentifier());
    QCOMPARE(edit("edtBaseQuendal")->text(), QString("ERPDB"));
    QCOMPARE(edit("edUsername")->text(), QString("QUENDAL_INTEGRA"));
    QCOMPARE(edit("edPassword")->text().size(), 7);
    QCOMPARE(edit("edPassword")->echoMode(), QLineEdit::Normal);
    for (const char* name : {"edDatabase", "edUsername", "edPassword", "edtBaseQuendal"})
        QCOMPARE(edit(name)->maxLength(), 100);
    QCOMPARE(panelState(),
             QString("edDatabase edUsername edPassword edtBaseQuendal btConectar ActionSalir"));
    for (const char* name : {"btnNovo", "btnGravar", "btnCancelar", "btnRemover"})
        QVERIFY2(!button(name)->isEnabled(), name);
    QCOMPARE(button("btnSair")->text(), QString("Salir"));

    // Every action but ActionSalir gets a counter. None may run from F3, F5, F6 or F7 while no
    // connection is open, since those actions are disabled.
    int executed = 0;
    for (Action* action : window->findChildren<Action*>())
        if (action->objectName() != "ActionSalir")
            action->setOnExecute([&] { ++executed; });
    for (Qt::Key key : {Qt::Key_F3, Qt::Key_F5, Qt::Key_F6, Qt::Key_F7})
        QTest::keyClick(window.get(), key);
    QCOMPARE(executed, 0);
    QVERIFY(window->isVisible());
    QVERIFY(log().isEmpty());

    // Typing turns letters into capitals.
    QLineEdit* schema = edit("edtBaseQuendal");
    schema->clear();
    QTest::keyClicks(schema, "erpdb");
    QCOMPARE(schema->text(), QString("ERPDB"));
}

// Both ways of leaving must close the window without asking anything, also once a company has been
// selected.
void TestFormMain::exitCloses_data() {
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<bool>("connected");
    QTest::newRow("F10") << true << false;
    QTest::newRow("Salir") << false << false;
    QTest::newRow("F10 with a company") << true << true;
}

void TestFormMain::exitCloses() {
    QFETCH(bool, byKey);
    QFETCH(bool, connected);
    if (connected) {
        connect();
        chooseCompany("Agro Este");
        click("btnSelEmpresa");
    }
    if (byKey)
        QTest::keyClick(window.get(), Qt::Key_F10);
    else
        click("btnSair");
    QVERIFY(!window->isVisible());
    QVERIFY(boxes->shown.isEmpty());
}

// Only key releases are sent, so the window must move focus on release.
void TestFormMain::enterMovesToNextTabStop() {
    QLineEdit* database = edit("edDatabase");
    QTest::mouseClick(database, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), database);
    QTest::keyRelease(database, Qt::Key_Return);
    // Neither another connection field nor "Conectar": wrapping round to the pages.
    QCOMPARE(QApplication::focusWidget(), child<QTabBar>("pgDadosTabs"));

    // Once connected the connection fields are disabled, so Enter cycles from the combo to the
    // select button, then the page tabs, and back to the combo.
    connect();
    auto* combo = child<QWidget>("comboEmpresa");
    combo->setFocus();
    QTest::keyRelease(combo, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), button("btnSelEmpresa"));
    QTest::keyRelease(button("btnSelEmpresa"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), child<QTabBar>("pgDadosTabs"));
    QTest::keyRelease(child<QTabBar>("pgDadosTabs"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), combo);
    // Other keys are left alone.
    QTest::keyRelease(combo, Qt::Key_A);
    QCOMPARE(QApplication::focusWidget(), combo);
}

// The fields are checked in order: database, user, password. The first empty one is named in the
// warning and gets the focus.
void TestFormMain::requiredConnectionFields_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("focus");
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << "Informe el DATABASE !"
                               << "edDatabase";
    QTest::newRow("user empty") << "X"
                                << ""
                                << ""
                                << "Informe el USUARIO DE LA INTEGRACIÓN !"
                                << "edUsername";
    QTest::newRow("password empty") << "X"
                                    << "U"
                                    << ""
                                    << "Informe la CONTRASENA DE LA INTEGRACIÓN !"
                                    << "edPassword";
    // A single blank counts as content, so every check passes and the logon itself is what fails.
    QTest::newRow("blanks are content") << " "
                                        << " "
                                        << " "
                                        << ""
                                        << "";
}

void TestFormMain::requiredConnectionFields() {
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, warning);
    QFETCH(QString, focus);
    edit("edDatabase")->setText(database);
    edit("edUsername")->setText(user);
    edit("edPassword")->setText(password);
    // A schema other than ERPDB shows whether the name reaches the module even when a check stops
    // the logon.
    edit("edtBaseQuendal")->setText("OTRA");
    click("btConectar");
    // The schema name is handed over before the check, and stays.
    QCOMPARE(module->BaseDados(), QString("OTRA"));
    if (warning.isEmpty()) {
        // Blanks pass the check; the logon itself fails.
        QCOMPARE(boxes->texts(), QStringList{failedLogon});
        return;
    }
    QCOMPARE(boxes->texts(), QStringList{warning});
    // The warning is of the Warning kind and offers only OK.
    QCOMPARE(boxes->shown.at(0).kind, MessageKind::Warning);
    QCOMPARE(boxes->shown.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(QApplication::focusWidget(), edit(focus));
    QVERIFY(!module->isConectado());
    QVERIFY(log().isEmpty());
}

// The diagnostic log is installed just around the click, so it holds only this attempt's messages.
void TestFormMain::failedLogonIsReportedAndLogged() {
    edit("edUsername")->setText("NADIE");
    edit("edPassword")->setText("SECRETO");
    const QString before = panelState();
    const QString diagnostics = fixture->folder() + "/diagnostics.log";
    DiagnosticLog::install(diagnostics);
    click("btConectar");
    DiagnosticLog::uninstall();
    // Why it failed is for the diagnostic log, the password never.
    QFile file(diagnostics);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    QVERIFY2(written.contains("Conectar falló para " + fixture->connectIdentifier() +
                              " como NADIE : ORA-01017: invalid username/password; logon denied"),
             qPrintable(written));
    // The expected reason depends on the engine the fixture runs on, so forEngine picks the text
    // for it.
    QVERIFY2(written.contains(
                 SchemaFixture::forEngine("no hay archivo de esquema del usuario \"NADIE\"",
                                          "password authentication failed for user \"NADIE\"")),
             qPrintable(written));
    QVERIFY(!written.contains("SECRETO"));
    QCOMPARE(boxes->texts(), QStringList{failedLogon});
    QCOMPARE(boxes->shown.at(0).kind, MessageKind::Error);
    QCOMPARE(boxes->shown.at(0).owner, window.get());
    // The password is masked as eight asterisks whatever its length; SECRETO has seven letters.
    QCOMPARE(log(), QStringList({"ERROR : No fue posible conectar en la base de datos",
                                 fixture->connectIdentifier(), "NADIE", "********"}));
    // A failed logon leaves the panel as it was, with the connection fields still editable.
    QCOMPARE(panelState(), before);
    QVERIFY(!module->isConectado());
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The table is checked on both drop-downs. Only one QTableView child may exist, and names are
// ordered, so Agro Este is row 0 and Zafra S.A. row 1.
void TestFormMain::companyListDropsDownItsColumns() {
    connect();
    chooseCompany("Zafra S.A.");
    auto* combo = child<LookupComboBox>("comboEmpresa");
    // The table is made when the list first drops down, and again never.
    for (int time = 0; time < 2; ++time) {
        combo->showPopup();
        auto* table = qobject_cast<QTableView*>(combo->view());
        QVERIFY(table);
        QCOMPARE(combo->findChildren<QTableView*>().size(), 1);
        QCOMPARE(table->model()->columnCount(), 2);
        QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QString("Cód. Interno"));
        QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QString("Empresa"));
        QCOMPARE(table->model()->index(1, 1).data().toString(), QString("Zafra S.A."));
        QVERIFY(table->isVisible());
        combo->hidePopup();
        // The box still shows the company's name, not its code.
        QCOMPARE(combo->currentText(), QString("Zafra S.A."));
        QCOMPARE(combo->value(), QVariant(10));
    }
}

// Walks a whole session. The combo starts with no current row, so selecting without a choice warns
// and gives the combo the focus back.
void TestFormMain::connectSelectChangeDisconnect() {
    connect();
    QVERIFY(boxes->shown.isEmpty());
    QVERIFY(module->isConectado());
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(panelState(), QString("cxBtnDesconectar comboEmpresa btnSelEmpresa ActionSalir"));
    QVERIFY(log().isEmpty());
    auto* combo = child<LookupComboBox>("comboEmpresa");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QString("Agro Este"));
    QCOMPARE(combo->currentIndex(), -1);

    click("btnSelEmpresa");
    QCOMPARE(boxes->texts(), QStringList{"Seleccione la empresa!"});
    QCOMPARE(QApplication::focusWidget(), combo);
    QCOMPARE(module->CodigoEmpresa(), 0);

    chooseCompany("Zafra S.A.");
    QCOMPARE(combo->value(), QVariant(10));
    // The company dataset's current row follows the combo: Zafra S.A. is row 1 by name.
    QCOMPARE(module->odsEmpresa.currentIndex(), 1);
    click("btnSelEmpresa");
    QCOMPARE(module->CodigoEmpresa(), 10);
    QVERIFY(module->ODSDePr.isActive());
    const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    // Selecting a company writes three lines: the opening marker, the date in the short format and
    // the chosen company.
    QCOMPARE(log(), QStringList({"--> Iniando conección <--", today,
                                 "    Empresa seleccionada --> Zafra S.A."}));
    QCOMPARE(panelState(), QString("cxBtnDesconectar btnAlterarEmpresa ActionNuevo "
                                   "ActionEliminar ActionSalir"));
    saveScreenshot(window.get(), "form-main-company-selected");

    click("btnAlterarEmpresa");
    // Changing company adds one closing line, making 3 + 1 = 4. Selecting again adds three more,
    // making 7, and disconnecting adds none.
    QCOMPARE(log().size(), 4);
    QCOMPARE(log().last(), QString("--> Cerrando conección con Zafra S.A."));
    QCOMPARE(module->CodigoEmpresa(), 0);
    QVERIFY(!module->ODSDePr.isActive());
    QVERIFY(module->odsEmpresa.isActive());
    QCOMPARE(panelState(), QString("cxBtnDesconectar comboEmpresa btnSelEmpresa ActionSalir"));
    // The combo still shows the company given up, so it can be selected again at once.
    QCOMPARE(combo->currentText(), QString("Zafra S.A."));
    click("btnSelEmpresa");
    QCOMPARE(module->CodigoEmpresa(), 10);
    QCOMPARE(log().size(), 7);

    click("cxBtnDesconectar");
    QCOMPARE(log().size(), 7);
    QVERIFY(!module->isConectado());
    QCOMPARE(module->CodigoEmpresa(), 0);
    QCOMPARE(panelState(), QString("edDatabase edUsername edPassword edtBaseQuendal btConectar "
                                   "ActionSalir"));
    // The one box is the warning from selecting with nothing chosen.
    QCOMPARE(boxes->shown.size(), 1);
}

// After a disconnect and a new connection, the combo and the company dataset are both still on
// Zafra S.A., row 1.
void TestFormMain::reconnectKeepsComboAndCompanyListTogether() {
    connect();
    chooseCompany("Zafra S.A."); // the second of the list, ordered by name
    click("btnSelEmpresa");
    click("cxBtnDesconectar");
    connect();
    auto* combo = child<LookupComboBox>("comboEmpresa");
    QCOMPARE(combo->currentText(), QString("Zafra S.A."));
    QCOMPARE(module->odsEmpresa.currentIndex(), 1);
    click("btnSelEmpresa");
    QCOMPARE(module->CodigoEmpresa(), 10);
    QCOMPARE(log().last(), QString("    Empresa seleccionada --> Zafra S.A."));
    click("btnAlterarEmpresa");
    QCOMPARE(log().last(), QString("--> Cerrando conección con Zafra S.A."));

    // A company gone from the list leaves the box empty: nothing is selected unseen.
    click("cxBtnDesconectar");
    // With code 10 deleted the company is gone from the list, so after reconnecting the combo must
    // have no current row.
    fixture->integration("DELETE FROM EQVEMPR WHERE NCODIEMPR = 10");
    connect();
    QCOMPARE(combo->currentIndex(), -1);
    click("btnSelEmpresa");
    QCOMPARE(boxes->texts(), QStringList{"Seleccione la empresa!"});
    QCOMPARE(module->CodigoEmpresa(), 0);
}

// Builds the expected short date for two regions from today's date.
void TestFormMain::logDateInTheRegionalShortFormat_data() {
    QTest::addColumn<QLocale>("region");
    QTest::addColumn<QString>("format");
    const QDate today = QDate::currentDate();
    // Keeps the last two digits, zero-padded: 123 gives 23 and 7 gives 07.
    const auto two = [](int number) {
        return QString("%1").arg(number % 100, 2, 10, QChar('0'));
    };
    QTest::newRow("Germany: day.month.year")
        << QLocale(QLocale::German, QLocale::Germany)
        << QString("%1.%2.%3").arg(two(today.day()), two(today.month()), two(today.year()));
    // The US form pads neither month nor day; only the year is cut to two digits.
    QTest::newRow("United States: month/day/year")
        << QLocale(QLocale::English, QLocale::UnitedStates)
        << QString("%1/%2/%3").arg(today.month()).arg(today.day()).arg(two(today.year()));
}

void TestFormMain::logDateInTheRegionalShortFormat() {
    QFETCH(QLocale, region);
    QFETCH(QString, format);
    // The scope guard restores the default locale even when a QCOMPARE returns early, so later
    // tests keep their own locale.
    const QLocale before;
    QLocale::setDefault(region);
    const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
    connect();
    chooseCompany("Agro Este");
    click("btnSelEmpresa");
    // The date is the second line of the log, right after the opening marker.
    QCOMPARE(log().at(1), format);
}

// Records the override cursor each time the company dataset resets its rows; -1 stands for no
// override.
void TestFormMain::hourglassWhileConnecting() {
    // The company list is read while the hourglass shows.
    QList<int> cursorsWhileReading;
    QObject::connect(&module->odsEmpresa, &Dataset::rowsReset, [&cursorsWhileReading] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursorsWhileReading << (cursor ? int(cursor->shape()) : -1);
    });
    connect();
    // Exactly one reset happens while connecting, and it happens under the wait cursor.
    QCOMPARE(cursorsWhileReading, QList<int>{int(Qt::WaitCursor)});
    QVERIFY(!QGuiApplication::overrideCursor());

    // A failure: the box is shown, and the work ends, with the default cursor again.
    click("cxBtnDesconectar");
    edit("edUsername")->setText("NADIE");
    click("btConectar");
    QCOMPARE(boxes->texts(), QStringList{failedLogon});
    // The box was shown under the arrow cursor, so the wait cursor is removed before the failure
    // is reported.
    QCOMPARE(boxes->cursors, QList<Qt::CursorShape>{Qt::ArrowCursor});
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Each cycle writes four lines: marker, date, company and closing line. Three cycles make 12, the
// third starting at index 8 and ending at 11.
void TestFormMain::repeatedCyclesAddUpInTheLog() {
    for (int cycle = 0; cycle < 3; ++cycle) {
        connect();
        chooseCompany("Agro Este");
        click("btnSelEmpresa");
        click("btnAlterarEmpresa");
        click("cxBtnDesconectar");
    }
    QCOMPARE(log().size(), 12);
    QCOMPARE(log().at(8), QString("--> Iniando conección <--"));
    QCOMPARE(log().at(11), QString("--> Cerrando conección con Agro Este"));
}

// With schema NOPE the logon succeeds, and the failure comes only when selecting opens the tables.
// It reaches the default handler as one Error box titled with the application title.
void TestFormMain::failingOpenTablesGoesToTheDefaultHandler() {
    edit("edtBaseQuendal")->setText("NOPE");
    click("btConectar");
    chooseCompany("Agro Este");
    click("btnSelEmpresa");
    QCOMPARE(boxes->texts(),
             QStringList{SchemaFixture::forEngine("no such table: NOPE.BALDEPR.",
                                                  "relation \"nope.baldepr\" does not exist.")});
    QCOMPARE(boxes->shown.at(0).title, applicationTitle);
    QCOMPARE(boxes->shown.at(0).kind, MessageKind::Error);
    QVERIFY(window->isVisible());
    QVERIFY(log().isEmpty());
    // The company code is already set to 20 although its tables failed to open, and the panel
    // stays ready for another selection.
    QCOMPARE(module->CodigoEmpresa(), 20);
    QCOMPARE(panelState(), QString("cxBtnDesconectar comboEmpresa btnSelEmpresa ActionSalir"));
    // Fixing the schema name takes a new connection; the sequence then runs again.
    click("cxBtnDesconectar");
    // connect() puts ERPDB back, and the combo still holds Agro Este, so selecting works at once
    // and writes its three lines.
    connect();
    click("btnSelEmpresa");
    QCOMPARE(log().size(), 3);
}

// The connection setting is stored as a number where text is read. The resulting error shows as
// one box, and the window then starts with both fields empty.
void TestFormMain::settingOfWrongTypeAtStartUp() {
    // The window and module from init go first, since the window holds the module being replaced.
    window.reset();
    module.reset();
    QFile settings(fixture->folder() + "/bad.reg");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Virelto S.R.L\\Quendal]\n"
                   "\"DatabaseConection\"=dword:00000010\n\"BaseDados\"=\"ERPDB\"\n");
    settings.close();
    RegFileRegistry bad(settings.fileName());
    module = std::make_unique<TModuloDados>(bad);
    // The error raised here must end up as the box checked below, leaving the test still running.
    runGuarded([this] { module->DataModuleCreate(); });
    // The message ends in a quote, whose code is below the full stop's: none is added.
    QCOMPARE(boxes->texts(), QStringList{"Invalid data type for 'DatabaseConection'"});
    QCOMPARE(boxes->shown.at(0).title, applicationTitle);
    makeWindow();
    QCOMPARE(edit("edDatabase")->text(), QString());
    QCOMPARE(edit("edtBaseQuendal")->text(), QString());
    // Dropped here, while the local registry they refer to still exists.
    window.reset();
    module.reset();
}

void TestFormMain::whyAConnectionFailed_data() {
    // "%1" in an identifier is replaced by the fixture's identifier; other identifiers are used as
    // they stand.
    QTest::addColumn<QString>("identifier"); // %1: the fixture's own
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("reason");
    QTest::newRow("user refused")
        << "%1"
        << "NADIE"
        << SchemaFixture::forEngine(
               "no tiene el archivo NADIE.sqlite del esquema del usuario NADIE.",
               "rechazó el usuario NADIE o su contraseña.");
    QTest::newRow("no such database")
        << SchemaFixture::forEngine("%1/no-existe", "%1_no_existe") << "QUENDAL_INTEGRA"
        << SchemaFixture::forEngine("/no-existe no existe.", "_no_existe.");
    // Port 1 on the local address is where nothing is expected to listen.
    QTest::newRow("server unreachable") << "postgresql://127.0.0.1:1/quendal"
                                        << "QUENDAL_INTEGRA"
                                        << "No se pudo llegar al servidor 127.0.0.1:1: nada "
                                           "atiende en esa dirección y puerto.";
    QTest::newRow("not an identifier")
        << "ORACLE1"
        << "QUENDAL_INTEGRA"
        << "ORACLE1 no es un identificador de conexión: escriba sqlite:<carpeta>";
}

// The box always shows the same text; the cause must appear in its detailed text, and the password
// must not.
void TestFormMain::whyAConnectionFailed() {
    QFETCH(QString, identifier);
    QFETCH(QString, user);
    QFETCH(QString, reason);
    edit("edDatabase")->setText(identifier.arg(fixture->connectIdentifier()));
    edit("edUsername")->setText(user);
    // The right password, where it is the database that is missing.
    const QString password = user == "NADIE" ? "SECRETO" : fixture->password();
    edit("edPassword")->setText(password);
    click("btConectar");
    QCOMPARE(boxes->texts(), QStringList{failedLogon});
    const QString detail = boxes->shown.at(0).detailedText;
    QVERIFY2(detail.contains(reason), qPrintable(detail));
    QVERIFY(!detail.contains(password));
    // The settings were read: nothing more to tell.
    QCOMPARE(detail.count('\n'), 0);
    // The memo log opens with the same error header as in failedLogonIsReportedAndLogged.
    QCOMPARE(log().first(), QString("ERROR : No fue posible conectar en la base de datos"));
}

// An absent settings file is no reason for a box. It is written as the one log line, and the
// window starts anyway.
void TestFormMain::missingSettingsFileIsToldOnTheLog() {
    window.reset();
    module.reset();
    const QString missing = fixture->folder() + "/falta.reg";
    RegFileRegistry none(missing);
    module = std::make_unique<TModuloDados>(none);
    module->DataModuleCreate();
    makeWindow();
    const QString told = "No hay archivo de configuración en " + missing + ".";
    QCOMPARE(log(), QStringList{told});
    QVERIFY(boxes->shown.isEmpty());
    // A connection that then fails tells it too.
    edit("edDatabase")->setText("sqlite:" + fixture->folder() + "/no-existe");
    click("btConectar");
    // A later failed connection repeats that line as the last line of the box's detailed text.
    QCOMPARE(boxes->shown.at(0).detailedText.split('\n').last(), told);
    QCOMPARE(log().first(), told);
    window.reset();
    module.reset();
}

// Runs only on PostgreSQL. The role name carries the process id so parallel runs do not clash.
void TestFormMain::memberRoleWritesAsItselfOnPostgresql() {
    if (!SchemaFixture::isPostgresql())
        QSKIP("a login role of a person's own, member of the integration role, is a server's");
    // A person's own role, whose defaults would make every save fail and hide the schema.
    const QString role = QStringLiteral("ANA_%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("clave-de-ana");
    // The role defaults to read-only transactions and a search path naming no schema. The saves
    // below must still succeed despite them.
    fixture->integration(QStringLiteral("DROP ROLE IF EXISTS \"%1\"; CREATE ROLE \"%1\" LOGIN "
                                        "PASSWORD '%2'; GRANT \"QUENDAL_INTEGRA\" TO \"%1\"; "
                                        "ALTER ROLE \"%1\" SET default_transaction_read_only = on; "
                                        "ALTER ROLE \"%1\" SET search_path = nada")
                             .arg(role, password));
    // The role and what it owns are dropped even when a check fails.
    const auto dropRole = qScopeGuard([&] {
        fixture->integration(QStringLiteral("DROP OWNED BY \"%1\"; DROP ROLE \"%1\"").arg(role));
    });
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Uno'), (2, 'Dos')");
    // Account and machine names, in parentheses, as the history is expected to record them.
    const QString who = QStringLiteral("(%1@%2)").arg(accountName(), machineName());
    // History rows are checked only when recording history is the default.
    const bool history = SchemaFixture::defaultHistory() == SchemaFiles::History::Recorded;
    // The newest history row's user, application and address, joined with " | ".
    const auto lastRecord = [&] {
        return fixture
            ->integrationColumn("SELECT cusuahist || ' | ' || caplihist || ' | ' || "
                                "cdirehist FROM eqvhist ORDER BY ncodihist DESC")
            .value(0);
    };

    // The window's logon takes the role's name, and its saves are the role's.
    edit("edUsername")->setText(role);
    edit("edPassword")->setText(password);
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Zafra S.A.");
    QVERIFY(boxes->shown.isEmpty());
    // Creates a record with codes 500 and 1 and saves it with F6. No box may show, and exactly one
    // row must exist for company 10.
    QTest::mouseClick(window->findChild<QPushButton*>("btnNovo"), Qt::LeftButton);
    QTest::keyClicks(window->findChild<QWidget*>("dbedtNCODIEQVD"), "500");
    QTest::keyClicks(window->findChild<QWidget*>("dbedtNCODIDEPR"), "1");
    QTest::keyClick(window.get(), Qt::Key_F6);
    QCOMPARE(boxes->texts(), QStringList());
    QCOMPARE(fixture->integrationNumber(
                 "SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 10 AND NCODIEQVD = 500"),
             1);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (history)
        QCOMPARE(lastRecord(), QString("%1 | %2 %3 | 127.0.0.1").arg(role, program, who));

    // So does the command line's.
    QProcess eqv;
    // Points the tool at the fixture's settings file and folder, and passes the role's password
    // through the environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUENDAL_REGISTRY_FILE", fixture->folder() + "/quendal.reg");
    environment.insert("QUENDAL_PASSWORD", password);
    environment.insert("XDG_STATE_HOME", fixture->folder());
    eqv.setProcessEnvironment(environment);
    // Imports descuentos for company 10 from standard input ("-"): a header line and one row
    // mapping 501 to 2. The tool has up to 60 seconds and must exit with 0.
    eqv.start(QUENDAL_EQV_PROGRAM,
              {"import", "--user", role, "--kind", "descuentos", "--company", "10", "-"});
    eqv.write("codigo_otro_sistema,codigo_quendal\n501,2\n");
    eqv.closeWriteChannel();
    QVERIFY(eqv.waitForFinished(60000));
    QCOMPARE(eqv.exitCode(), 0);
    QCOMPARE(fixture->integrationNumber(
                 "SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 10 AND NCODIEQVD = 501"),
             1);
    if (history)
        QCOMPARE(lastRecord(), QString("%1 | quendal-eqv %2 | 127.0.0.1").arg(role, who));
}

QUENDAL_GUI_TEST_MAIN(TestFormMain)
#include "tst_form_main.moc"
