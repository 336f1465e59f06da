// The diagnostic log: every message to one file of bounded size, the newest kept.
#include "diagnostic_log.h"
#include "guarded_test.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <functional>

// The expected log lines show this category name right after the level word.
Q_LOGGING_CATEGORY(lcTest, "quendal.test")

class TestDiagnosticLog : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so a test that fails before its own uninstall does not leave
    // the log installed for the next one.
    void cleanup() { DiagnosticLog::uninstall(); }
    void linesGoToTheFileWithTheirCategory();
    void theFileStaysWithinItsLimit();
    void theStateFolderIsTheUsersOwn();
    void whatGoesWhere_data();
    void whatGoesWhere();
};

namespace {

// What one message leaves on standard error and in the file.
QPair<QString, QString> written(const QString& path, const std::function<void()>& emitIt) {
    QTemporaryFile captured;
    if (!captured.open())
        qFatal("no temporary file");
    // Earlier buffered stderr output is flushed first so that it does not end up in the capture.
    std::fflush(stderr);
    // The real stderr descriptor is saved, then descriptor 2 is pointed at the temporary file, so
    // anything written to stderr, through stdio or directly, lands in the file.
    const int saved = dup(STDERR_FILENO);
    dup2(captured.handle(), STDERR_FILENO);
    emitIt();
    // Flushed again before restoring, so the message's buffered bytes reach the capture and not
    // the terminal.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The capture is rewound before reading, since writing left its position at the end.
    captured.seek(0);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return {QString::fromUtf8(captured.readAll()), QString::fromUtf8(file.readAll())};
}

} // namespace

void TestDiagnosticLog::linesGoToTheFileWithTheirCategory() {
    QTemporaryDir dir;
    // Both folders are missing, so install has to create them, or opening the file below fails.
    const QString path = dir.filePath("nueva/carpeta/diagnostics.log");
    DiagnosticLog::install(path);
    // Expected in the file as the level word in Spanish, the category and the message, after a
    // leading date.
    qCWarning(lcTest) << "la conexión falló";
    // The file is read only after uninstall.
    DiagnosticLog::uninstall();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(" aviso quendal.test: la conexión falló\n"), qPrintable(text));
}

void TestDiagnosticLog::theFileStaysWithinItsLimit() {
    QTemporaryDir dir;
    const QString path = dir.filePath("diagnostics.log");
    // A file left over from before that is already too big is cut at start-up.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // 10001 bytes, five times the 2000-byte limit passed to install.
    old.write(QByteArray(10000, 'x') + "\n");
    old.close();
    DiagnosticLog::install(path, 2000);
    // The old file is cut at install, before anything new is logged.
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
    // With XDG_STATE_HOME set, the path goes under it; without it, under .local/state in the home
    // folder, as the XDG base directory rules give.
    qputenv("XDG_STATE_HOME", "/tmp/estado");
    QCOMPARE(DiagnosticLog::defaultPath(),
             QString("/tmp/estado/quendal-equivalencias/diagnostics.log"));
    qunsetenv("XDG_STATE_HOME");
    QVERIFY(DiagnosticLog::defaultPath().endsWith(
        "/.local/state/quendal-equivalencias/diagnostics.log"));
}

void TestDiagnosticLog::whatGoesWhere_data() {
    // Category and message split at the first '|'.
    QTest::addColumn<QString>("said"); // "category|message"
    QTest::addColumn<int>("level");
    // Lowest level that is also echoed to stderr. A warning with echoFrom at debug is echoed, info
    // below a warning threshold is not, and critical above it is.
    QTest::addColumn<int>("echoFrom");
    QTest::addColumn<QString>("inFile");
    QTest::addColumn<bool>("onStderr");
    QTest::newRow("the tool's warning")
        << "quendal.test|la conexión falló" << int(QtWarningMsg) << int(QtDebugMsg)
        << "aviso quendal.test: la conexión falló" << true;
    QTest::newRow("below the level echoed")
        << "quendal.test|leído" << int(QtInfoMsg) << int(QtWarningMsg)
        << "información quendal.test: leído" << false;
    QTest::newRow("worse than the level echoed")
        << "quendal.test|falló" << int(QtCriticalMsg) << int(QtWarningMsg)
        << "crítico quendal.test: falló" << true;
    // Messages from Qt's SQL and ODBC layers in the default category, and from qt.sql.postgresql,
    // are filed under quendal.database and are not echoed, even at warning level with echoing from
    // debug.
    QTest::newRow("Qt's SQL layer")
        << "default|QSqlQuery::exec: database not open" << int(QtWarningMsg) << int(QtDebugMsg)
        << "aviso quendal.database: QSqlQuery::exec: database not open" << false;
    QTest::newRow("an ODBC driver's warning")
        << "default|QODBCResult::exec: Unable to execute statement" << int(QtWarningMsg)
        << int(QtDebugMsg)
        << "aviso quendal.database: QODBCResult::exec: Unable to execute statement" << false;
    QTest::newRow("Qt's PostgreSQL category")
        << "qt.sql.postgresql|WARNING:  nonstandard use of \\\\" << int(QtWarningMsg)
        << int(QtDebugMsg) << "aviso quendal.database: WARNING:  nonstandard use of \\\\" << false;
    // What logs an identifier shows it without its passwords; the log garbles no message.
    QTest::newRow("a message that names a setting")
        << "quendal.test|the identifier holds PWD=: refused" << int(QtWarningMsg) << int(QtDebugMsg)
        << "quendal.test: the identifier holds PWD=: refused" << true;
}

void TestDiagnosticLog::whatGoesWhere() {
    QFETCH(QString, said);
    QFETCH(int, level);
    QFETCH(int, echoFrom);
    QFETCH(QString, inFile);
    QFETCH(bool, onStderr);
    QTemporaryDir dir;
    const QString path = dir.filePath("diagnostics.log");
    // A 1 MiB limit, so no row's file is trimmed.
    DiagnosticLog::install(path, 1024 * 1024, QtMsgType(echoFrom));
    // section(1) keeps everything after the first '|', even if the message holds another one.
    const QByteArray category = said.section('|', 0, 0).toUtf8();
    const QString message = said.section('|', 1);
    const auto [err, file] = written(path, [&] {
        // A logger with no file, line or function, but with the row's category, so the message
        // reaches the handler as if logged under that category.
        QMessageLogger logger(nullptr, 0, nullptr, category.constData());
        const QByteArray text = message.toUtf8();
        // Any level other than warning or critical is sent as info.
        if (level == QtWarningMsg)
            logger.warning("%s", text.constData());
        else if (level == QtCriticalMsg)
            logger.critical("%s", text.constData());
        else
            logger.info("%s", text.constData());
    });
    DiagnosticLog::uninstall();
    // Matching inFile plus a newline also accepts a line that has more in front of it, as in the
    // row whose inFile leaves out the level word.
    QVERIFY2(file.contains(inFile + "\n"), qPrintable(file));
    // Only the message's first two space-separated words are looked for on stderr: "la conexión"
    // for the first row, or the single word "leído" for the second.
    QCOMPARE(err.contains(message.section(' ', 0, 1)), onStderr);
    QVERIFY(!err.contains("TopSecret") && !file.contains("TopSecret"));
}

QUENDAL_GUILESS_TEST_MAIN(TestDiagnosticLog)
#include "tst_diagnostic_log.moc"
