// The settings: a registry export file read by the data module at creation.
#include "errors.h"
#include "guarded_test.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first key path is preferred. The second one is read only when the first key does not exist.
const QString header = "Windows Registry Editor Version 5.00\r\n\r\n";
const QString mainKey = "[HKEY_LOCAL_MACHINE\\Software\\Virelto S.R.L\\Quendal]\r\n";
const QString wowKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Virelto S.R.L\\Quendal]\r\n";

// What the module read, plus the message of any Error thrown while reading; the message is empty
// when nothing was thrown.
struct Settings {
    QString databaseConection;
    QString baseDados;
    QString error;
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void dataModuleReadsTheKey_data();
    void dataModuleReadsTheKey();
    void utf16FileFromRegedit();
    void valueKinds_data();
    void valueKinds();
    void defaultPathFollowsTheVariable();
    void readAccessIsEnough();
    void filesThatAreRefused_data();
    void filesThatAreRefused();
    void oldMacLineEnds();

private:
    // Each call writes a new numbered file, so no two cases share a file. It stops the run if the
    // bytes cannot all be written.
    QString write(const QByteArray& bytes);
    Settings readWithModule(const QString& path);
    QTemporaryDir dir;
    int files = 0;
};

QString TestSettings::write(const QByteArray& bytes) {
    const QString path = dir.filePath(QString("quendal%1.reg").arg(++files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Both values are read even after an Error, so the tests can check what was read before the
// failure.
Settings TestSettings::readWithModule(const QString& path) {
    RegFileRegistry registry(path);
    TModuloDados module(registry);
    Settings settings;
    try {
        module.DataModuleCreate();
    } catch (const Error& error) {
        settings.error = error.message();
    }
    settings.databaseConection = module.DatabaseConection();
    settings.baseDados = module.BaseDados();
    return settings;
}

void TestSettings::dataModuleReadsTheKey_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("databaseConection");
    QTest::addColumn<QString>("baseDados");
    QTest::addColumn<QString>("error");

    const QString both = "\"DatabaseConection\"=\"sqlite:/srv/q\"\r\n\"BaseDados\"=\"ERPDB\"\r\n";
    // Null content stands for a settings file that does not exist: no values and no message.
    QTest::newRow("no file") << QString() << ""
                             << ""
                             << "";
    QTest::newRow("no key") << header + "[HKEY_LOCAL_MACHINE\\Software\\Otra]\r\n" + both << ""
                            << ""
                            << "";
    QTest::newRow("first path") << header + mainKey + both << "sqlite:/srv/q"
                                << "ERPDB"
                                << "";
    QTest::newRow("second path") << header + wowKey + both << "sqlite:/srv/q"
                                 << "ERPDB"
                                 << "";
    // Key paths and value names match in any case, and a trailing backslash on the key is
    // accepted.
    QTest::newRow("key names in any case")
        << header + "[hkey_local_machine\\SOFTWARE\\virelto s.r.l\\QUENDAL\\]\r\n"
                    "\"databaseconection\"=\"x\"\r\n"
        << "x"
        << ""
        << "";
    // The first path's key is used once it exists, even without BaseDados; the second key is then
    // never read.
    QTest::newRow("first path wins even without a value")
        << header + mainKey + "\"DatabaseConection\"=\"primera\"\r\n\r\n" + wowKey + both
        << "primera"
        << ""
        << "";
    QTest::newRow("an empty first key still wins") << header + wowKey + both + mainKey << ""
                                                   << ""
                                                   << "";
    QTest::newRow("a subkey means the key exists")
        << header + "[HKEY_LOCAL_MACHINE\\Software\\Virelto S.R.L\\Quendal\\Otra]\r\n" + wowKey +
               both
        << ""
        << ""
        << "";
    // A value that is not a string throws and stops the reading. Values read before it keep what
    // they got.
    QTest::newRow("number value stops the reading")
        << header + mainKey + "\"DatabaseConection\"=dword:00000001\r\n\"BaseDados\"=\"ERPDB\"\r\n"
        << ""
        << ""
        << "Invalid data type for 'DatabaseConection'";
    QTest::newRow("values read before the bad one stay")
        << header + mainKey + "\"DatabaseConection\"=\"x\"\r\n\"BaseDados\"=hex:41,00\r\n"
        << "x"
        << ""
        << "Invalid data type for 'BaseDados'";
    QTest::newRow("expandable string")
        << header + mainKey + "\"BaseDados\"=hex(2):45,00,52,00,50,00,00,00\r\n"
        << ""
        << "ERP"
        << "";
    // A key written with a leading "-" is a deletion, so the key counts as absent.
    QTest::newRow("deleted key is not there")
        << header + "[-HKEY_LOCAL_MACHINE\\Software\\Virelto S.R.L\\Quendal]\r\n" + both << ""
        << ""
        << "";
    QTest::newRow("malformed line") << header + mainKey + "DatabaseConection=x\r\n"
                                    << ""
                                    << ""
                                    << "line 4: cannot read \"DatabaseConection=x\"";
}

void TestSettings::dataModuleReadsTheKey() {
    QFETCH(QString, content);
    QFETCH(QString, databaseConection);
    QFETCH(QString, baseDados);
    QFETCH(QString, error);
    // Distinguishes a null content, which means no file, from a written file.
    const QString path = content.isNull() ? dir.filePath("missing.reg") : write(content.toUtf8());
    const Settings settings = readWithModule(path);
    QCOMPARE(settings.databaseConection, databaseConection);
    QCOMPARE(settings.baseDados, baseDados);
    // Only the end of the message is compared.
    if (error.isEmpty())
        QCOMPARE(settings.error, QString());
    else
        QVERIFY2(settings.error.endsWith(error), qPrintable(settings.error));
}

// The file is in UTF-16LE behind the FF FE byte order mark. It escapes backslashes and quotes
// inside a string, and continues a hex value onto the next line after a trailing backslash.
void TestSettings::utf16FileFromRegedit() {
    const QString text = header + mainKey +
                         "\"DatabaseConection\"=\"sqlite:C:\\\\Datos\\\\Año \\\"2026\\\"\"\r\n"
                         "\"BaseDados\"=hex(2):45,00,52,00,50,00,\\\r\n  44,00,42,00,00,00\r\n";
    QByteArray bytes("\xFF\xFE");
    bytes += QStringEncoder(QStringEncoder::Utf16LE).encode(text);
    const Settings settings = readWithModule(write(bytes));
    QCOMPARE(settings.error, QString());
    QCOMPARE(settings.databaseConection, QString("sqlite:C:\\Datos\\Año \"2026\""));
    QCOMPARE(settings.baseDados, QString("ERPDB"));
}

// Only a quoted value is text. A line with "=-" removes a value written before it.
void TestSettings::valueKinds_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("isText");
    QTest::newRow("string") << "\"V\"=\"x\"" << true << true;
    QTest::newRow("empty string") << "\"V\"=\"\"" << true << true;
    QTest::newRow("dword") << "\"V\"=dword:0000002a" << true << false;
    QTest::newRow("binary") << "\"V\"=hex:01,02" << true << false;
    QTest::newRow("multi-string") << "\"V\"=hex(7):41,00,00,00,00,00" << true << false;
    QTest::newRow("qword") << "\"V\"=hex(b):01,00,00,00,00,00,00,00" << true << false;
    QTest::newRow("removed") << "\"V\"=\"x\"\r\n\"V\"=-" << false << false;
}

void TestSettings::valueKinds() {
    QFETCH(QString, line);
    QFETCH(bool, exists);
    QFETCH(bool, isText);
    RegFileRegistry registry(write((header + mainKey + line + "\r\n").toUtf8()));
    QVERIFY(registry.openKey("\\Software\\Virelto S.R.L\\Quendal"));
    // Looked up as "v", so value names match in any case. Reading a non-text value as a string
    // throws, and after closeKey() no value is found.
    QCOMPARE(registry.valueExists("v"), exists);
    if (exists && !isText)
        QVERIFY_THROWS_EXCEPTION(Error, registry.readString("V"));
    registry.closeKey();
    QVERIFY(!registry.valueExists("V"));
}

void TestSettings::defaultPathFollowsTheVariable() {
    // The variable overrides the default path; once it is unset, the fixed path applies again.
    qputenv(RegFileRegistry::pathVariable, "/tmp/otra.reg");
    QCOMPARE(RegFileRegistry::defaultPath(), QString("/tmp/otra.reg"));
    qunsetenv(RegFileRegistry::pathVariable);
    QCOMPARE(RegFileRegistry::defaultPath(), QString("/etc/quendal/quendal.reg"));
}

void TestSettings::readAccessIsEnough() {
    // The unreadable case below is only meaningful for a user without root rights.
    if (geteuid() == 0)
        QSKIP("root may read any file; this case runs again as an unprivileged user");
    const QString path = write((header + mainKey + "\"DatabaseConection\"=\"x\"\r\n").toUtf8());
    // Read-only, as a system-wide file is for users: read all the same.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(readWithModule(path).databaseConection, QString("x"));
    // Unreadable: no key, no message.
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    const Settings settings = readWithModule(path);
    QCOMPARE(settings.databaseConection, QString());
    QCOMPARE(settings.error, QString());
}

// Refused files: anything that is not a regular file, anything over 1048576 bytes, and a malformed
// line, which is quoted cut short and ended with an ellipsis.
void TestSettings::filesThatAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("named pipe") << "fifo"
                                << "is not a regular file";
    QTest::newRow("device") << "/dev/zero"
                            << "is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "is not a regular file";
    QTest::newRow("over a megabyte") << "huge"
                                     << "is larger than 1048576 bytes";
    QTest::newRow("long bad line")
        << "long line"
        << "line 4: cannot read \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…\"";
}

void TestSettings::filesThatAreRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString path;
    if (kind == "fifo") {
        path = dir.filePath("tuberia.reg");
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "folder") {
        path = dir.filePath("carpeta.reg");
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "huge") {
        // Valid settings followed by 2 MiB of ';', so only the size check can refuse this file.
        path = write((header + mainKey + "\"DatabaseConection\"=\"x\"\r\n").toUtf8() +
                     QByteArray(2 * 1024 * 1024, ';'));
    } else if (kind == "long line") {
        path = write((header + mainKey + QString(50 * 1024, 'x') + "\r\n").toUtf8());
    } else {
        path = kind;
    }
    // Each refusal must come within two seconds. A fifo with no writer or /dev/zero must not hold
    // the reading up.
    QElapsedTimer timer;
    timer.start();
    const Settings settings = readWithModule(path);
    QVERIFY2(settings.error.contains(message), qPrintable(settings.error.left(300)));
    // A message under 300 characters shows that the long line is not quoted whole.
    QVERIFY(settings.error.size() < 300);
    QCOMPARE(settings.databaseConection, QString());
    QVERIFY(timer.elapsed() < 2000);
}

// The replace turns the header's CRLF line ends into lone CRs as well, so the whole file ends its
// lines with CR only.
void TestSettings::oldMacLineEnds() {
    const Settings settings = readWithModule(
        write(QString(header + mainKey +
                      "\"DatabaseConection\"=\"sqlite:/srv/q\"\r\"BaseDados\"=\"ERPDB\"\r")
                  .replace("\r\n", "\r")
                  .toUtf8()));
    QCOMPARE(settings.error, QString());
    QCOMPARE(settings.databaseConection, QString("sqlite:/srv/q"));
    QCOMPARE(settings.baseDados, QString("ERPDB"));
}

QUENDAL_GUILESS_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
