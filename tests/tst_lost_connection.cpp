// A server stopped and started again under an open window and under quendal-eqv: the loss is
// told, nothing typed is lost, and the next action after the server is back goes on. The
// test runs a server of its own, since it stops it.
#include "dataset_values.h"
#include "dialog_watcher.h"
#include "errors.h"
#include "form_main.h"
#include "gui_test_main.h"
#include "history_dialog.h"
#include "logon_presets.h"
#include "modulo_dados.h"
#include "recording_file_dialogs.h"
#include "recording_message_boxes.h"
#include "reg_file_registry.h"
#include "schema_fixture.h"
#include "session.h"
#include "toolkit_dialogs.h"
#include "window_driver.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <csignal>

#include <sys/stat.h>

class TestLostConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void serverRestartedUnderTheWindow();
    void serverRestartedWhileTheWindowWaits();
    void serverDownUnderTheCommandLine();
    void sessionEndedByAnAdministrator();
    void dialogsGoOnAfterTheServerRestarts();
    void aKeyTypedWhileTheServerIsDownIsKept();
    void sessionEndedUnderTheCommandLine();
    void aSessionEndedInsideAWriteIsNeverAcknowledged_data();
    void aSessionEndedInsideAWriteIsNeverAcknowledged();

private:
    void server(const QString& command);
    // Ends every session of the tool's account but the fixture's own, as an administrator's
    // pg_terminate_backend does (the server then says 57P01).
    void endToolSessions();
    // How many rows of Norte map the other system's code.
    qlonglong mappingsOf(int other) const {
        return fixture->integrationNumber(
            QStringLiteral("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = %1 AND NCODIEMPR = 1")
                .arg(other));
    }
    // Starts quendal-eqv with `arguments` on the fixture's database, as a user would: a
    // settings file naming it, the password in the environment.
    void startEqv(QProcess& eqv, const QStringList& arguments);
    void click(const QString& name) {
        QTest::mouseClick(window->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    // Every box shown so far has a text of its own words, never an empty line or "()".
    void expectBoxesSay(const QStringList& beginnings);

    QTemporaryDir serverDir;
    std::unique_ptr<SchemaFixture> fixture;
    std::unique_ptr<RecordingMessageBoxes> boxes;
    std::unique_ptr<RegFileRegistry> registry;
    std::unique_ptr<TModuloDados> module;
    std::unique_ptr<TFormMain> window;
    DialogWatcher dialogs;
};

void TestLostConnection::server(const QString& command) {
    QProcess script;
    script.start(QUENDAL_SERVER_SCRIPT, {command, serverDir.path()});
    QVERIFY(script.waitForFinished(120000));
    QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());
}

void TestLostConnection::initTestCase() {
    if (!SchemaFixture::isPostgresql())
        QSKIP("a server to stop and start; a SQLite folder has none");
    server("start");
    qputenv("QUENDAL_TEST_SERVER", QFile::encodeName(serverDir.filePath("server.env")));
    qputenv("ODBCSYSINI", QFile::encodeName(serverDir.path()));
}

void TestLostConnection::cleanupTestCase() {
    if (SchemaFixture::isPostgresql())
        server("stop");
}

void TestLostConnection::init() {
    fixture = std::make_unique<SchemaFixture>();
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Uno'), (2, 'Dos'), (3, 'Tres')");
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Norte');"
                         "INSERT INTO EQVDEPR VALUES (1, 101, 1), (2, 102, 1)");
    boxes = std::make_unique<RecordingMessageBoxes>();
    registry = std::make_unique<RegFileRegistry>(fixture->folder() + "/none.reg");
    module = std::make_unique<TModuloDados>(*registry);
    window = std::make_unique<TFormMain>(*module);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    connectAndSelectCompany(*window, *module, fixture->connectIdentifier(), "Norte");
    QCOMPARE(module->ODSDePr.recordCount(), 2);
}

void TestLostConnection::cleanup() {
    window.reset();
    module.reset();
    registry.reset();
    boxes.reset();
    fixture.reset();
}

void TestLostConnection::expectBoxesSay(const QStringList& beginnings) {
    QVERIFY2(boxes->shown.size() == beginnings.size(), qPrintable(boxes->texts().join(" / ")));
    for (int i = 0; i < beginnings.size(); ++i) {
        const QString text = boxes->shown.at(i).text;
        QVERIFY2(text.startsWith(beginnings.at(i)), qPrintable(text));
        QVERIFY2(!text.contains("()") && !text.contains("\n\n"), qPrintable(text));
    }
    boxes->shown.clear();
}

void TestLostConnection::serverRestartedUnderTheWindow() {
    Dataset& ds = module->ODSDePr;
    click("btnNovo");
    QTest::keyClicks(window->findChild<QWidget*>("dbedtNCODIEQVD"), "500");
    QTest::keyClicks(window->findChild<QWidget*>("dbedtNCODIDEPR"), "3");
    server("pause");

    // The save fails and says why; what was typed stays.
    click("btnGravar");
    expectBoxesSay({"Se perdió la conexión con la base de datos"});
    QCOMPARE(ds.state(), DatasetState::Insert);
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 500);
    // The server is still down: the next action tries again and says so.
    click("btnGravar");
    expectBoxesSay({"Se perdió la conexión con la base de datos y todavía no se pudo volver"});
    QCOMPARE(ds.state(), DatasetState::Insert);

    // Back: the same save goes on, on a new connection, with the company kept.
    server("resume");
    click("btnGravar");
    expectBoxesSay({});
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(mappingsOf(500), 1);
    QCOMPARE(module->CodigoEmpresa(), 1);
    QVERIFY(module->isConectado());
    QCOMPARE(ds.recordCount(), 3);
    QVERIFY(columnValues(ds, "DESC_QUENDAL").contains("Tres"));
}

void TestLostConnection::serverRestartedWhileTheWindowWaits() {
    Dataset& ds = module->ODSDePr;
    server("pause");
    server("resume");
    // The user comes back a moment later. (Through ODBC, whose drivers do not tell a closed
    // connection, only a connection left alone for a while is asked first; a restart can be
    // quicker than that.)
    QTest::qWait(400);
    // The first action after the restart reconnects by itself and goes on.
    const QString chosen = ds.fieldByName("NCODIEQVD").asString();
    boxes->answers = {QMessageBox::Yes};
    click("btnRemover");
    expectBoxesSay({"Desea realmente eliminar este registro?"});
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = " + chosen),
             0);
    // The page is read again on the new connection.
    QCoreApplication::processEvents();
    QCOMPARE(ds.recordCount(), 1);
    click("btnNovo");
    expectBoxesSay({});
    QCOMPARE(ds.state(), DatasetState::Insert);
}

void TestLostConnection::startEqv(QProcess& eqv, const QStringList& arguments) {
    const QString settings = fixture->folder() + "/quendal.reg";
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(settings));
    file.write(("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Virelto S.R.L\\Quendal]\n"
                "\"DatabaseConection\"=\"" +
                fixture->connectIdentifier() + "\"\n\"BaseDados\"=\"ERPDB\"\n")
                   .toUtf8());
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUENDAL_REGISTRY_FILE", settings);
    environment.insert("QUENDAL_PASSWORD", fixture->password());
    environment.insert("XDG_STATE_HOME", fixture->folder());
    eqv.setProcessEnvironment(environment);
    eqv.start(QUENDAL_EQV_PROGRAM, arguments);
}

void TestLostConnection::endToolSessions() {
    fixture->integration("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                         "datname = current_database() AND pid <> pg_backend_pid()");
}

void TestLostConnection::dialogsGoOnAfterTheServerRestarts() {
    fixture->integration("INSERT INTO EQVEMPR VALUES (2, 'Sur'); INSERT INTO EQVDEPR VALUES "
                         "(3, 301, 2)");
    QWidget& grid = *window->findChild<QWidget*>("dbgrdProd");
    const auto restart = [this] {
        server("pause");
        server("resume");
        QTest::qWait(400);
    };
    // The history, its filter kept, reads again on the new connection.
    QList<QStringList> before, after;
    QString filter;
    dialogs.whenDialogOpens([&](QDialog* dialog) {
        auto* text = dialog->findChild<QLineEdit*>("edtBuscar");
        QTest::keyClicks(text, "101");
        QTest::keyClick(text, Qt::Key_Return);
        before = qobject_cast<HistoryDialog*>(dialog)->shownRows();
        restart();
        QTest::keyClick(text, Qt::Key_Return);
        after = qobject_cast<HistoryDialog*>(dialog)->shownRows();
        filter = text->text();
        dialog->reject();
    });
    toolkitEntry(grid, "actHistorial")->trigger();
    expectBoxesSay({});
    QVERIFY(!before.isEmpty());
    QCOMPARE(after, before);
    QCOMPARE(filter, QString("101"));

    // A copy chosen before the restart is written after it, on the new connection.
    QString chosen;
    dialogs.whenDialogOpens([&](QDialog* dialog) {
        auto* companies = dialog->findChild<QComboBox*>("cmbElegir");
        companies->setCurrentIndex(0);
        chosen = companies->currentText();
        restart();
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnAceptar"), Qt::LeftButton);
    });
    toolkitEntry(grid, "actCopiarDesdeEmpresa")->trigger();
    expectBoxesSay({"Se copió 1 equivalencia desde la empresa 2 - Sur."});
    QVERIFY2(chosen.contains("Sur"), qPrintable(chosen));
    QCOMPARE(fixture->integrationNumber(
                 "SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 1 AND NCODIEQVD = 301"),
             1);

    // An import whose preview finds the server away offers nothing to accept; the next choice
    // reads it again on a new connection, and it is written.
    RecordingFileDialogs files;
    QFile list(fixture->folder() + "/nuevos.csv");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("codigo_otro_sistema,codigo_quendal\n700,3\n");
    list.close();
    files.answers << list.fileName();
    bool acceptableWhileDown = true, acceptableAfter = false;
    QString summaryWhileDown;
    // The menu opened, the server goes away, then the entry is chosen.
    QAction* import = toolkitEntry(grid, "actImportarCsv");
    QCoreApplication::processEvents(); // the page read again after the copy's reconnection
    server("pause");
    dialogs.whenDialogOpens([&](QDialog* dialog) {
        auto* accept = dialog->findChild<QPushButton*>("btnAceptar");
        acceptableWhileDown = accept->isEnabled();
        summaryWhileDown = qobject_cast<PreviewDialog*>(dialog)->summary();
        server("resume");
        QTest::qWait(400);
        auto* encodings = dialog->findChild<QComboBox*>("cmbElegir");
        encodings->setCurrentIndex(1);
        acceptableAfter = accept->isEnabled();
        QTest::mouseClick(accept, Qt::LeftButton);
    });
    import->trigger();
    expectBoxesSay({"Se perdió la conexión con la base de datos", "Se importó 1 equivalencia"});
    QVERIFY(!acceptableWhileDown);
    QVERIFY(acceptableAfter);
    QVERIFY2(summaryWhileDown.contains("vuelva a elegir la codificación"),
             qPrintable(summaryWhileDown));
    QCOMPARE(fixture->integrationNumber(
                 "SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 1 AND NCODIEQVD = 700"),
             1);
    const QStringList left = dialogs.finish();
    QVERIFY2(left.isEmpty(), qPrintable(left.join("; ")));
}

void TestLostConnection::aKeyTypedWhileTheServerIsDownIsKept() {
    Dataset& ds = module->ODSDePr;
    // A mapping saved with F6, which leaves the editors enabled on its row.
    click("btnNovo");
    QTest::keyClicks(window->findChild<QWidget*>("dbedtNCODIEQVD"), "500");
    QTest::keyClicks(window->findChild<QWidget*>("dbedtNCODIDEPR"), "3");
    QTest::keyClick(window.get(), Qt::Key_F6);
    expectBoxesSay({});
    auto* code = window->findChild<QLineEdit*>("dbedtNCODIEQVD");
    QVERIFY(code->isEnabled());
    const QString before = code->text();
    server("pause");
    QTest::qWait(400);
    code->setFocus();
    code->end(false);
    QTest::keyClick(code, Qt::Key_7);
    expectBoxesSay({"Se perdió la conexión con la base de datos"});
    QCOMPARE(code->text(), before + "7");
    QCOMPARE(ds.state(), DatasetState::Edit);
    server("resume");
    QTest::qWait(400);
    QTest::keyClick(window.get(), Qt::Key_F6);
    expectBoxesSay({});
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = " + before +
                                        "7"),
             1);
}

void TestLostConnection::sessionEndedByAnAdministrator() {
    Dataset& ds = module->ODSDePr;
    endToolSessions();
    QTest::qWait(400);
    // The next save reconnects by itself and goes on, with nothing to tell.
    click("btnNovo");
    QTest::keyClicks(window->findChild<QWidget*>("dbedtNCODIEQVD"), "500");
    QTest::keyClicks(window->findChild<QWidget*>("dbedtNCODIDEPR"), "3");
    click("btnGravar");
    expectBoxesSay({});
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(mappingsOf(500), 1);
    QCOMPARE(ds.recordCount(), 3);
}

void TestLostConnection::sessionEndedUnderTheCommandLine() {
    // The command connects, then waits for its file: a FIFO the test writes once the
    // administrator has ended the command's session.
    const QString pipe = fixture->folder() + "/entrada.csv";
    QVERIFY(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QProcess eqv;
    startEqv(eqv, {"import", "--kind", "descuentos", "--company", "1", pipe});
    QFile input(pipe);
    QVERIFY(input.open(QIODevice::WriteOnly)); // once the command opens it, connected
    endToolSessions();
    // The command may find its session ended before it reads the file, and close it: the
    // write then fails, and must not end the test.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    input.write("codigo_otro_sistema,codigo_quendal\n600,3\n");
    input.close();
    std::signal(SIGPIPE, previous);
    QVERIFY(eqv.waitForFinished(60000));
    const QString said = QString::fromUtf8(eqv.readAllStandardError());
    QCOMPARE(eqv.exitCode(), 2);
    // One Spanish line (a sanitizer's report may follow it); the server's words not in it.
    QVERIFY2(said.section('\n', 0, 0).startsWith("Se perdió la conexión con la base de datos.") &&
                 !said.contains("terminating"),
             qPrintable(said));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = 600"), 0);
}

void TestLostConnection::serverDownUnderTheCommandLine() {
    const auto run = [&] {
        QProcess eqv;
        startEqv(eqv, {"list", "--kind", "descuentos", "--company", "1"});
        eqv.waitForFinished(60000);
        return std::make_pair(eqv.exitCode(), QString::fromUtf8(eqv.readAllStandardError()));
    };
    server("pause");
    const auto [down, said] = run();
    QCOMPARE(down, 2);
    // One Spanish line: libpq's own words are for the diagnostic log.
    const QString line = said.section('\n', 0, 0);
    QVERIFY2(line.startsWith("No fue posible conectar en la base de datos") &&
                 line.contains("No se pudo llegar al servidor 127.0.0.1:") &&
                 !said.contains("()") && !said.contains("timeout") && !said.contains("Cannot"),
             qPrintable(said));
    server("resume");
    QCOMPARE(run().first, 0);
}

QUENDAL_GUI_TEST_MAIN(TestLostConnection)
#include "tst_lost_connection.moc"

void TestLostConnection::aSessionEndedInsideAWriteIsNeverAcknowledged_data() {
    QTest::addColumn<QString>("write");
    QTest::addColumn<bool>("afterTheStatement"); // else between the row's lock and the write
    for (const char* write : {"insert", "update", "delete"}) {
        QTest::addRow("%s, ended before the commit", write) << QString(write) << true;
        if (QByteArray(write) != "insert")
            QTest::addRow("%s, ended after the row's lock", write) << QString(write) << false;
    }
}

void TestLostConnection::aSessionEndedInsideAWriteIsNeverAcknowledged() {
    // An administrator ends the session while a write's transaction is open: the server rolls
    // it back, so the tool must say the connection was lost and never that it saved.
    QFETCH(QString, write);
    QFETCH(bool, afterTheStatement);
    Session session(QStringLiteral("OSEscritura"));
    session.setLogonDatabase(fixture->connectIdentifier());
    session.setLogonUsername(LogonPresets::userName);
    session.setLogonPassword(LogonPresets::password);
    session.logOn();
    DatabaseConnection& connection = session.connection();
    const QVariant rowOf101 = fixture->integrationNumber(
        "SELECT ROWID FROM EQVDEPR WHERE NCODIEQVD = 101 AND NCODIEMPR = 1");
    bool acknowledged = false;
    try {
        WriteTransaction transaction(connection);
        const auto statement = [&] {
            if (write == "insert")
                connection.insertRow("EQVDEPR", {"NCODIEQVD", "NCODIDEPR", "NCODIEMPR"},
                                     {600, 3, 1});
            else if (write == "update")
                connection.updateRow("EQVDEPR", rowOf101, {"NCODIDEPR"}, {3});
            else
                connection.deleteRow("EQVDEPR", rowOf101);
        };
        if (write != "insert")
            connection.readRow("EQVDEPR", rowOf101, true);
        if (afterTheStatement)
            statement();
        endToolSessions();
        QTest::qWait(300);
        if (!afterTheStatement)
            statement();
        transaction.commit();
        acknowledged = true;
    } catch (const DatabaseError& error) {
        QCOMPARE(error.kind(), DatabaseError::Kind::ConnectionLost);
    }
    QVERIFY2(!acknowledged, "a write whose session had ended was said to be saved");
    QCOMPARE(mappingsOf(600), 0);
    QCOMPARE(fixture->integrationNumber("SELECT NCODIDEPR FROM EQVDEPR WHERE NCODIEQVD = 101"), 1);
    // The next use of the session logs on again and writes.
    DatabaseConnection& again = session.connection();
    {
        WriteTransaction transaction(again);
        again.insertRow("EQVDEPR", {"NCODIEQVD", "NCODIDEPR", "NCODIEMPR"}, {601, 2, 1});
        transaction.commit();
    }
    QCOMPARE(mappingsOf(601), 1);
}
