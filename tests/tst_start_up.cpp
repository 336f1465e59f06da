// Start-up beyond the window itself: the command line, answered without a display, and
// Qt's own texts in the system's language.
#include "action.h"
#include "command_line.h"
#include "dataset.h"
#include "equivalence_datasets.h"
#include "gui_test_main.h"
#include "session.h"
#include "spanish_text.h"
#include "trata_botoes_de_cadastro.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

// Qt Test runs each private slot as a test; a slot ending in _data fills a table whose rows drive
// the slot of the same name, once per row, read back with QFETCH.
class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void helpAndVersionWithoutADisplay_data();
    void helpAndVersionWithoutADisplay();
    void deleteConfirmationInSpanish();
};

void TestStartUp::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status"); // -1: start the window
    QTest::addColumn<QString>("settings");
    QTest::newRow("nothing") << QStringList{} << -1 << "";
    QTest::newRow("settings file") << QStringList{"--settings", "/srv/q.reg"} << -1 << "/srv/q.reg";
    QTest::newRow("short settings") << QStringList{"-s", "/srv/q.reg"} << -1 << "/srv/q.reg";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "";
    QTest::newRow("unknown option") << QStringList{"--borrar"} << 2 << "";
    QTest::newRow("stray argument") << QStringList{"archivo"} << 2 << "";
}

// The program name is put first, as argv[0] would be, because readCommandLine reads the whole
// list. An empty optional means the window should start, and value_or turns it into -1 to match
// the status column: "--version" gives 0, "--borrar" gives 2, and in both cases settingsFile stays
// empty.
void TestStartUp::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, settings);
    StartOptions options;
    const std::optional<int> result =
        readCommandLine(QStringList{"quendal-equivalencias"} + arguments, options);
    QCOMPARE(result.value_or(-1), status);
    QCOMPARE(options.settingsFile, settings);
}

// Each row runs one built program, whose path comes from a compile-time macro. Standard output is
// compared only as a prefix, so the help text may go on after its first line; standard error must
// match whole.
void TestStartUp::helpAndVersionWithoutADisplay_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString window = QStringLiteral(QUENDAL_WINDOW_PROGRAM);
    const QString eqv = QStringLiteral(QUENDAL_EQV_PROGRAM);
    const QString demo = QStringLiteral(QUENDAL_DEMO_PROGRAM);
    QTest::newRow("version") << window << "--version" << 0 << "quendal-equivalencias 1.2.2\n"
                             << "";
    QTest::newRow("help") << window << "--help" << 0 << "Uso: quendal-equivalencias [opciones]\n"
                          << "";
    // Run with no argument and no display, the window program must end with status 1 and write
    // only this line to standard error.
    QTest::newRow("no display") << window << "" << 1 << ""
                                << "quendal-equivalencias: no hay una pantalla donde mostrar la "
                                   "ventana (DISPLAY no está definido).\n";
    QTest::newRow("toolkit version") << eqv << "--version" << 0 << "quendal-eqv 1.2.2\n"
                                     << "";
    QTest::newRow("demo version") << demo << "--version" << 0 << "quendal-demo-db 1.2.2\n"
                                  << "";
    QTest::newRow("demo help") << demo << "--help" << 0
                               << "Uso: quendal-demo-db [opciones] destino\n"
                               << "";
}

void TestStartUp::helpAndVersionWithoutADisplay() {
    QFETCH(QString, program);
    QFETCH(QString, argument);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed along with the display variables, so an inherited platform
    // setting such as offscreen cannot give the child a display.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(variable);
    process.setProcessEnvironment(environment);
    // An empty argument starts the program with no arguments at all, not with one empty string.
    process.start(program, argument.isEmpty() ? QStringList() : QStringList{argument});
    // Waits at most 30 seconds, so a child that hangs fails the test instead of blocking it.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()).left(out.size()), out);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), err);
}

// The controller is given five actions parented to the window, so they are destroyed with it.
// removerRegistro shows a modal box and blocks in that box's own event loop; the zero-delay timer
// fires inside that loop, reads the real Spanish buttons and presses No so the call returns.
void TestStartUp::deleteConfirmationInSpanish() {
    SpanishText::install(*QCoreApplication::instance());
    QWidget window;
    QList<Action*> actions;
    for (const char* caption : {"Nuevo", "Grabar", "Cancelar", "Eliminar", "Salir"})
        actions << new Action(QString("Action%1").arg(caption), caption, QKeySequence(), &window);
    Session session("OSCadaSession");
    Dataset dataset(session, EquivalenceDatasets::ODSDePr());
    TTrataBotoesDeCadastro controller(&dataset, actions, &window);
    // The real box, read and answered from the event loop while it waits.
    QStringList buttons;
    QString defaultButton;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If no modal box is showing, the lambda does nothing, the lists stay empty and the
        // comparisons below fail.
        if (!box)
            return;
        for (QAbstractButton* button : box->buttons())
            buttons << button->text().remove('&');
        defaultButton = box->defaultButton()->text().remove('&');
        box->button(QMessageBox::No)->click();
    });
    controller.removerRegistro(nullptr);
    // The order of buttons in a QMessageBox follows the platform's style, so they are sorted
    // before comparing.
    buttons.sort();
    QCOMPARE(buttons, QStringList({"No", "Sí"}));
    QCOMPARE(defaultButton, QString("No"));
}

QUENDAL_GUI_TEST_MAIN(TestStartUp)
#include "tst_start_up.moc"
