// The record-button controller over real datasets: caption matching, the record cycle
// through the actions' shortcuts and the window's buttons, and the company stamp.
#include "action.h"
#include "dataset.h"
#include "dataset_values.h"
#include "equivalence_datasets.h"
#include "errors.h"
#include "form_main.h"
#include "gui_test_main.h"
#include "lookup_combo_box.h"
#include "modulo_dados.h"
#include "recording_message_boxes.h"
#include "reg_file_registry.h"
#include "schema_fixture.h"
#include "session.h"
#include "trata_botoes_de_cadastro.h"
#include "window_driver.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// Texts the controller must show word for word: the refusal for empty codes, the refusal for a
// duplicate, and the question before a delete. The tests compare the recorded boxes against these
// strings, so any change in the controller's wording breaks them.
const QString emptyFields = "No se puede grabar datos vazios.";
const QString duplicate = "Estos datos ya estan cadastrados.";
const QString confirm = "Desea realmente eliminar este registro?";

// A window with the five record actions, three fields to watch the focus (so that forward
// and backward lead to different ones), and the product-discount dataset of company 1.
struct Harness {
    // The actions are built in the order Nuevo, Grabar, Cancelar, Eliminar, Salir, so the tests
    // use actions.at(0) as new and actions.at(1) as save. The window is shown before the logon,
    // and the dataset stays closed until open() is called.
    explicit Harness(const SchemaFixture& fixture)
        : session("OSCadaSession")
        , dataset(session, EquivalenceDatasets::ODSDePr()) {
        // Each action has an empty key sequence and is parented to the window, which deletes it.
        // The controller finds an action only by its caption.
        for (const char* caption : {"Nuevo", "Grabar", "Cancelar", "Eliminar", "Salir"})
            actions << new Action(QString("Action%1").arg(caption), caption, QKeySequence(),
                                  &window);
        // The three line edits are stacked 30 pixels apart. Focus can then be seen to move forward
        // to the third or back to the second.
        first = new QLineEdit(&window);
        second = new QLineEdit(&window);
        second->move(0, 30);
        third = new QLineEdit(&window);
        third->move(0, 60);
        window.show();
        fixture.logOn(session);
    }
    // Opens the dataset for company 1 on "ERPDB". A test that wants the dataset still closed when
    // the controller is built simply does not call it.
    void open() { abrirComUsuarioEEmpresa(dataset, "ERPDB", 1); }
    // Returns the captions of the enabled actions in list order, joined by single blanks. After a
    // record is saved this is "Nuevo Eliminar Salir".
    QString enabled() const {
        QStringList names;
        for (const Action* action : actions)
            if (action->isEnabled())
                names << action->text();
        return names.join(' ');
    }
    QWidget window;
    QList<Action*> actions;
    QLineEdit* first;
    QLineEdit* second;
    QLineEdit* third;
    // The session is declared before the dataset because the initializer list builds the dataset
    // from it, and members start in declaration order.
    Session session;
    Dataset dataset;
};

} // namespace

// Each slot builds its own harness or main window on a fresh schema and checks three things: which
// actions or buttons end up enabled, which message boxes were asked for, and what reached the
// EQVDEPR table.
class TestRecordController : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionMatching_data();
    void captionMatching();
    void firstOfTwoActionsOfOneCaption();
    void closedDatasetAtCreationLeavesActions();
    void saveStampsTheCompany_data();
    void saveStampsTheCompany();
    void duplicateDetection_data();
    void duplicateDetection();
    void recordCycleThroughTheWindow();
    void failedSavesKeepTheRecord();
    void giveUpCompanyOrDisconnectClosesTheActions();

private:
    // Rebuilt in init() for every test, so each test starts from the same two EQVDEPR rows.
    std::unique_ptr<SchemaFixture> fixture;
    // Records each message box request in shown instead of opening it. Replies are taken from
    // answers.
    std::unique_ptr<RecordingMessageBoxes> boxes;
    // Counts EQVDEPR rows in the integration database under a condition. For example, count("1 =
    // 1") counts every row.
    qlonglong count(const QString& where) const {
        return fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE " + where);
    }
};

void TestRecordController::init() {
    fixture = std::make_unique<SchemaFixture>();
    // Code 3 is 'Socio', the description the record cycle later finds in DESC_QUENDAL. The EQVDEPR
    // rows use codes 101 and 102, so a new record with 101 is a duplicate.
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Pronto pago'), (2, 'Volumen'), (3, 'Socio')");
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Uno'), (2, 'Dos');"
                         "INSERT INTO EQVDEPR VALUES (1, 101, 1), (2, 102, 1);");
    // Built after the fixture and released before it in cleanup(), the reverse order.
    boxes = std::make_unique<RecordingMessageBoxes>();
}

void TestRecordController::cleanup() {
    boxes.reset();
    fixture.reset();
}

// Blanks and control characters at either end are ignored. Unaccented letters match in any case,
// but an accented letter must be in the same case: "Acción" against "ACCIÓN" fails, while "acción"
// against "ACCIóN" matches.
void TestRecordController::captionMatching_data() {
    QTest::addColumn<QString>("actionCaption");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("matches");
    QTest::newRow("blanks and lower case") << " nuevo "
                                           << "Nuevo" << true;
    QTest::newRow("capitals") << "ELIMINAR"
                              << "Eliminar" << true;
    QTest::newRow("control characters") << "\tGrabar\r\n"
                                        << "grabar" << true;
    QTest::newRow("accented letter in another case") << "Acción"
                                                     << "ACCIÓN" << false;
    QTest::newRow("accented letter in the same case") << "acción"
                                                      << "ACCIóN" << true;
    // A blank inside the caption is kept, and a longer caption never matches as a prefix.
    QTest::newRow("blank inside") << "Nue vo"
                                  << "Nuevo" << false;
    QTest::newRow("longer") << "Nuevos"
                            << "Nuevo" << false;
}

void TestRecordController::captionMatching() {
    QFETCH(QString, actionCaption);
    QFETCH(QString, caption);
    QFETCH(bool, matches);
    // The action has no parent, and the static check is called without any controller.
    Action action("ActionPrueba", actionCaption, QKeySequence(), nullptr);
    QCOMPARE(TTrataBotoesDeCadastro::acaoTemCaption(&action, caption), matches);
}

// A second action captioned " NUEVO" sits at index 1, ahead of Grabar. Only the first action whose
// caption matches is driven by the controller.
void TestRecordController::firstOfTwoActionsOfOneCaption() {
    Harness harness(*fixture);
    auto* second = new Action("ActionNuevo2", " NUEVO", QKeySequence(), &harness.window);
    harness.actions.insert(1, second);
    // Disabled before the controller exists, to show that the controller does not enable it.
    second->setEnabled(false);
    harness.open();
    TTrataBotoesDeCadastro controller(&harness.dataset, harness.actions, &harness.window);
    QVERIFY(harness.actions.at(0)->isEnabled());
    QVERIFY(!second->isEnabled());
    // Re-enabled by hand so that execute() can run. The dataset staying in Browse shows that
    // nothing handles this action.
    second->setEnabled(true);
    second->execute();
    QCOMPARE(harness.dataset.state(), DatasetState::Browse);
    harness.actions.at(0)->execute();
    QCOMPARE(harness.dataset.state(), DatasetState::Insert);
}

// The actions start with every one enabled except Salir. Building the controller on a closed
// dataset leaves them as they were.
void TestRecordController::closedDatasetAtCreationLeavesActions() {
    Harness harness(*fixture);
    for (Action* action : harness.actions)
        action->setEnabled(action->text() != "Salir");
    TTrataBotoesDeCadastro controller(&harness.dataset, harness.actions, &harness.window);
    QCOMPARE(harness.enabled(), QString("Nuevo Grabar Cancelar Eliminar"));
    // Asked again while the dataset is closed, no record action stays enabled.
    controller.verificaStatusDoDataSet();
    // Salir, disabled beforehand, is enabled by the check even while the dataset is closed.
    QCOMPARE(harness.enabled(), QString("Salir"));
    harness.open();
    // Handing over the now-open dataset checks the state again: in Browse only new, delete and
    // exit are enabled.
    controller.trocarDeDataSet(&harness.dataset);
    QCOMPARE(harness.enabled(), QString("Nuevo Eliminar Salir"));
}

// Without setCodigoEmpresa the row is stored with company 0. With 2 given during the insert, 2 is
// stored even though the dataset was opened for company 1.
void TestRecordController::saveStampsTheCompany_data() {
    QTest::addColumn<bool>("giveCompany");
    QTest::addColumn<int>("stamped");
    QTest::newRow("no company given") << false << 0;
    QTest::newRow("given while inserting") << true << 2;
}

void TestRecordController::saveStampsTheCompany() {
    QFETCH(bool, giveCompany);
    QFETCH(int, stamped);
    Harness harness(*fixture);
    harness.open();
    TTrataBotoesDeCadastro controller(&harness.dataset, harness.actions, &harness.window);
    // From the middle field: New moves forward to the third, Save back to the second.
    harness.second->setFocus();
    // Called directly with no sender, the way an action's handler would call it.
    controller.novoRegistro(nullptr);
    QCOMPARE(harness.window.focusWidget(), harness.third);
    harness.dataset.fieldByName("NCODIEQVD").setValue(500);
    harness.dataset.fieldByName("NCODIDEPR").setValue(3);
    if (giveCompany)
        controller.setCodigoEmpresa(2);
    controller.gravarRegistro(nullptr);
    // No message box at all: the save passed the empty-field check.
    QVERIFY(boxes->shown.isEmpty());
    // With a company given, the check reads "NCODIEQVD = 500 AND NCODIEMPR = 2" and must find
    // exactly one row.
    QCOMPARE(count(QString("NCODIEQVD = 500 AND NCODIEMPR = %1").arg(stamped)), 1);
    QCOMPARE(harness.window.focusWidget(), harness.second);
    QCOMPARE(harness.enabled(), QString("Nuevo Eliminar Salir"));
}

// A message containing "ORA-00001" in capitals, anywhere in it, is replaced by the duplicate text.
// In lower case it is not recognised and is shown unchanged.
void TestRecordController::duplicateDetection_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("in the middle") << "clave ORA-00001 repetida" << duplicate;
    QTest::newRow("lower case") << "clave ora-00001 repetida"
                                << "clave ora-00001 repetida";
}

void TestRecordController::duplicateDetection() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // Installs a trigger that refuses every insert into EQVDEPR with the row's message. forEngine
    // picks the SQLite or the PostgreSQL form, and arg() then puts the message into the chosen
    // form.
    fixture->integration(
        SchemaFixture::forEngine("CREATE TRIGGER REFUSE BEFORE INSERT ON EQVDEPR BEGIN "
                                 "SELECT RAISE(ABORT, '%1'); END;",
                                 "CREATE FUNCTION REFUSE() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$ BEGIN RAISE '%1'; END $$;"
                                 "CREATE TRIGGER REFUSE BEFORE INSERT ON EQVDEPR FOR EACH ROW "
                                 "EXECUTE FUNCTION REFUSE();")
            .arg(message));
    Harness harness(*fixture);
    harness.open();
    TTrataBotoesDeCadastro controller(&harness.dataset, harness.actions, &harness.window);
    harness.actions.at(0)->execute();
    harness.dataset.fieldByName("NCODIEQVD").setValue(600);
    harness.dataset.fieldByName("NCODIDEPR").setValue(3);
    // Save goes through the Grabar action, the second in the list.
    harness.actions.at(1)->execute();
    QCOMPARE(boxes->texts(), QStringList{displayedMessage(shown)});
    // After the refusal the record stays in Insert, with only save, cancel and exit enabled.
    QCOMPARE(harness.dataset.state(), DatasetState::Insert);
    QCOMPARE(harness.enabled(), QString("Grabar Cancelar Salir"));
}

void TestRecordController::recordCycleThroughTheWindow() {
    // The settings file does not exist, so the module starts with no stored settings. The
    // connection comes only from connectAndSelectCompany.
    RegFileRegistry registry(fixture->folder() + "/none.reg");
    TModuloDados module(registry);
    TFormMain window(module);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connectAndSelectCompany(window, module, fixture->connectIdentifier(), "Uno");
    Dataset& ds = module.ODSDePr;
    // The two rows seeded for company 1, selected as "Uno".
    QCOMPARE(ds.recordCount(), 2);
    const auto enabled = [&window] {
        QStringList names;
        // Button object names in a fixed order, so the joined string can be compared whole.
        for (const char* name : {"btnNovo", "btnGravar", "btnCancelar", "btnRemover", "btnSair"})
            if (window.findChild<QPushButton*>(name)->isEnabled())
                names << name;
        return names.join(' ');
    };
    QCOMPARE(enabled(), QString("btnNovo btnRemover btnSair"));

    // F3: insert; F6 with the codes empty: refused, the company already stamped.
    QTest::keyClick(&window, Qt::Key_F3);
    QCOMPARE(ds.state(), DatasetState::Insert);
    QCOMPARE(enabled(), QString("btnGravar btnCancelar btnSair"));
    // Kept so the test can show that the refusal leaves the focus where it was.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(&window, Qt::Key_F6);
    QCOMPARE(boxes->texts(), QStringList{emptyFields});
    const MessageBoxRequest& refusal = boxes->shown.at(0);
    QCOMPARE(refusal.title, QString("Error"));
    QCOMPARE(refusal.kind, MessageKind::Warning);
    QCOMPARE(refusal.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(refusal.owner, &window);
    QCOMPARE(ds.state(), DatasetState::Insert);
    // The company of "Uno", 1, is already written into the new record when the insert starts,
    // before any save.
    QCOMPARE(ds.fieldByName("NCODIEMPR").asInteger(), 1);
    QCOMPARE(QApplication::focusWidget(), focused);

    // F7: the blank record goes.
    QTest::keyClick(&window, Qt::Key_F7);
    QCOMPARE(ds.state(), DatasetState::Browse);
    // Still two rows: the cancelled blank record was never stored.
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(enabled(), QString("btnNovo btnRemover btnSair"));

    // Insert and save: stored for the company, read again with its description.
    QTest::keyClick(&window, Qt::Key_F3);
    ds.fieldByName("NCODIEQVD").setValue(300);
    ds.fieldByName("NCODIDEPR").setValue(3);
    QTest::keyClick(&window, Qt::Key_F6);
    // Still only the one box from the earlier refusal, so this save raised no message.
    QCOMPARE(boxes->shown.size(), 1);
    QCOMPARE(count("NCODIEQVD = 300 AND NCODIDEPR = 3 AND NCODIEMPR = 1"), 1);
    // The dataset was read again: three rows, and the lookup gives the description of code 3.
    QCOMPARE(ds.recordCount(), 3);
    QVERIFY(columnValues(ds, "DESC_QUENDAL").contains("Socio"));
    QCOMPARE(enabled(), QString("btnNovo btnRemover btnSair"));

    // Delete: No (the default) keeps the row, Yes deletes it.
    const qlonglong before = count("1 = 1");
    // Answers are consumed in order. The confirmation takes No, so the row count must not change.
    boxes->answers = {QMessageBox::No};
    // Delete is reached by clicking the button here and by F5 below; both paths ask the same
    // question.
    QTest::mouseClick(window.findChild<QPushButton*>("btnRemover"), Qt::LeftButton);
    const MessageBoxRequest& question = boxes->shown.last();
    QCOMPARE(question.text, confirm);
    QCOMPARE(question.title, QString("Confirmación"));
    QCOMPARE(question.kind, MessageKind::Question);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QCOMPARE(count("1 = 1"), before);
    boxes->answers = {QMessageBox::Yes};
    // With Yes queued, F5 deletes the current row from the table and from the dataset.
    QTest::keyClick(&window, Qt::Key_F5);
    QCOMPARE(count("1 = 1"), before - 1);
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(enabled(), QString("btnNovo btnRemover btnSair"));
}

// One inserted record is refused twice, for two different reasons, and finally saved, without ever
// leaving Insert.
void TestRecordController::failedSavesKeepTheRecord() {
    Harness harness(*fixture);
    harness.open();
    TTrataBotoesDeCadastro controller(&harness.dataset, harness.actions, &harness.window);
    controller.setCodigoEmpresa(1);
    Dataset& ds = harness.dataset;

    // A duplicate: the controller's own message; what was typed stays, unrefreshed.
    harness.actions.at(0)->execute();
    // Code 101 already exists in the seeded rows, so this save is a duplicate.
    ds.fieldByName("NCODIEQVD").setValue(101);
    ds.fieldByName("NCODIDEPR").setValue(3);
    harness.actions.at(1)->execute();
    QCOMPARE(boxes->texts(), QStringList{duplicate});
    // This refusal uses the application title, unlike the empty-field refusal, which is titled
    // "Error".
    QCOMPARE(boxes->shown.at(0).title, applicationTitle);
    QCOMPARE(ds.state(), DatasetState::Insert);
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 101);
    QCOMPARE(harness.enabled(), QString("Grabar Cancelar Salir"));

    // Any other database error is reported too, and the record still waits: here another
    // session that inserted the same mapping and has not committed yet.
    {
        // The other session's uncommitted insert lasts only until the end of this block.
        // Afterwards its row is gone, as the count of 700 being 0 shows.
        auto pending = fixture->holdUncommitted("INSERT INTO EQVDEPR VALUES (3, 700, 1)");
        ds.fieldByName("NCODIEQVD").setValue(700);
        harness.actions.at(1)->execute();
    }
    // The text of the database error is shown as it is.
    QCOMPARE(boxes->texts().last(), QString("Record is locked by another user."));
    QCOMPARE(ds.state(), DatasetState::Insert);
    QCOMPARE(harness.enabled(), QString("Grabar Cancelar Salir"));
    QCOMPARE(count("NCODIEQVD = 700"), 0);

    // Corrected, the same record saves.
    harness.actions.at(1)->execute();
    QCOMPARE(count("NCODIEQVD = 700"), 1);
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(boxes->shown.size(), 2);
}

// Both ways of giving up are tried in turn. Each one first reconnects if needed and selects "Uno"
// again, so both start from the same open dataset.
void TestRecordController::giveUpCompanyOrDisconnectClosesTheActions() {
    RegFileRegistry registry(fixture->folder() + "/none.reg");
    TModuloDados module(registry);
    TFormMain window(module);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QLineEdit*>("edDatabase")->setText(fixture->connectIdentifier());
    window.findChild<QLineEdit*>("edtBaseQuendal")->setText("ERPDB");
    auto* combo = window.findChild<LookupComboBox*>("comboEmpresa");
    const auto recordActions = [&window] {
        QStringList names;
        for (Action* action : window.findChildren<Action*>())
            if (action->isEnabled())
                names << action->objectName();
        return names.join(' ');
    };
    for (const char* giveUp : {"btnAlterarEmpresa", "cxBtnDesconectar"}) {
        if (!module.isConectado())
            QTest::mouseClick(window.findChild<QPushButton*>("btConectar"), Qt::LeftButton);
        // Emitting activated stands for picking "Uno" in the combo box.
        emit combo->activated(combo->findText("Uno"));
        QTest::mouseClick(window.findChild<QPushButton*>("btnSelEmpresa"), Qt::LeftButton);
        QCOMPARE(recordActions(), QString("ActionNuevo ActionEliminar ActionSalir"));
        QTest::mouseClick(window.findChild<QPushButton*>(giveUp), Qt::LeftButton);
        QCOMPARE(recordActions(), QString("ActionSalir"));
        // With ActionNuevo disabled, F3 does nothing: the dataset stays Inactive and no message
        // box is asked for.
        QTest::keyClick(&window, Qt::Key_F3);
        QCOMPARE(module.ODSDePr.state(), DatasetState::Inactive);
        QVERIFY(boxes->shown.isEmpty());
    }
}

QUENDAL_GUI_TEST_MAIN(TestRecordController)
#include "tst_record_controller.moc"
