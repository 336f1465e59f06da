// The diagnostic log: every message to one file of bounded size, the newest kept.
#include "diagnostic_log.h"
#include "guarded_test.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

Q_LOGGING_CATEGORY(lcTest, "quendal.test")

class TestDiagnosticLog : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { DiagnosticLog::uninstall(); }
    void linesGoToTheFileWithTheirCategory();
    void theFileStaysWithinItsLimit();
    void theStateFolderIsTheUsersOwn();
};

void TestDiagnosticLog::linesGoToTheFileWithTheirCategory() {
    QTemporaryDir dir;
    const QString path = dir.filePath("nueva/carpeta/diagnostics.log");
    DiagnosticLog::install(path);
    qCWarning(lcTest) << "la conexión falló";
    DiagnosticLog::uninstall();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(" warning quendal.test: la conexión falló\n"), qPrintable(text));
}

void TestDiagnosticLog::theFileStaysWithinItsLimit() {
    QTemporaryDir dir;
    const QString path = dir.filePath("diagnostics.log");
    // A file left over from before that is already too big is cut at start-up.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(10000, 'x') + "\n");
    old.close();
    DiagnosticLog::install(path, 2000);
    QVERIFY(QFile(path).size() <= 2000);
    for (int i = 0; i < 300; ++i)
        qCInfo(lcTest) << "mensaje" << i;
    DiagnosticLog::uninstall();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.size() <= 2000, qPrintable(QString::number(text.size())));
    QVERIFY(text.contains("mensaje 299\n"));
    QVERIFY(!text.contains("mensaje 0\n"));
    QVERIFY(!text.contains("xxxx"));
    // Whole lines only.
    QVERIFY(text.startsWith(QByteArray::number(QDate::currentDate().year())));
}

void TestDiagnosticLog::theStateFolderIsTheUsersOwn() {
    qputenv("XDG_STATE_HOME", "/tmp/estado");
    QCOMPARE(DiagnosticLog::defaultPath(),
             QString("/tmp/estado/quendal-equivalencias/diagnostics.log"));
    qunsetenv("XDG_STATE_HOME");
    QVERIFY(DiagnosticLog::defaultPath().endsWith(
        "/.local/state/quendal-equivalencias/diagnostics.log"));
}

QUENDAL_GUILESS_TEST_MAIN(TestDiagnosticLog)
#include "tst_diagnostic_log.moc"
