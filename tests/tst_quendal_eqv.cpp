// quendal-eqv run as a user runs it: arguments, settings file, password from the
// environment, output formats and exit status.
#include "guarded_test.h"
#include "logon_presets.h"
#include "schema_fixture.h"
#include "system_identity.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

namespace {

// The text in UTF-16, in the byte order asked for, without a byte-order mark.
QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1}
                           : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

struct Run {
    int status = -1;
    QString out;
    QString err;
};

} // namespace

class TestQuendalEqv : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void helpForEveryCommand_data();
    void helpForEveryCommand();
    void settingsFileAndFormats();
    void coverageTellsCountsAndUnmappedCodes();
    void exitStatus_data();
    void exitStatus();
    void copyThenImportAndExport();
    void tableLockOnAServerIsToldNotWaitedFor();
    void anImportCaughtInADeadlockWritesNothing();
    void spreadsheetFiles_data();
    void spreadsheetFiles();
    void oneLanguage_data();
    void oneLanguage();
    void quietUnlessVerbose();
    void unknownCompanyIsAnError_data();
    void unknownCompanyIsAnError();
    void exportForASpanishSpreadsheet();
    void everyCommandTakesTheFormat();
    void historyAndRestore();
    void suggestWritesWhatImportTakes();
    void historyOnADatabaseWithout();
    void failedWritesAreFailures_data();
    void failedWritesAreFailures();
    void fullDiskKeepsThePreviousFile();
    void filesAsShellsHandThemOver_data();
    void filesAsShellsHandThemOver();
    void passwordsNeverPrinted_data();
    void passwordsNeverPrinted();
    void argumentsAndFormatsForScripts();
    void suggestsWhatImportsAsItStands();
    void coverageOfEveryCompany();
    void workbooksMadeByAnotherProgram();
    void workbookRoundTrip();
    void damagedWorkbooksAreRefused_data();
    void damagedWorkbooksAreRefused();
    void suggestWritesAWorkbookImportTakes();

private:
    Run run(const QStringList& arguments, const QByteArray& input = {},
            const QString& password = LogonPresets::password) const;
    // A bash command line, as a script would write it: "$Q" is quendal-eqv, "$F" the
    // test's folder.
    Run shell(const QString& commandLine, const QByteArray& input = {}) const;
    // Fresh schemas with the fixture rows, with the history or without it, and their settings.
    void makeFixture(SchemaFiles::History history);
    // Runs a Python script in the test's folder (workbooks made by another program's library);
    // fails the test when it fails.
    void python(const QByteArray& script) const;
    // The cells of a workbook's first sheet as another program reads them: one line a row,
    // "type:value" cells joined by '|' (type s text, n number), then "bold:…" and "frozen:…".
    QString cellsOf(const QString& path) const;
    // A file of the test's own, byte for byte; its path.
    QString file(const QString& name, const QByteArray& bytes) const;
    std::unique_ptr<SchemaFixture> fixture;
    QString settings;
    QString language = "C.UTF-8";
};

void TestQuendalEqv::init() {
    makeFixture(SchemaFixture::defaultHistory());
}

void TestQuendalEqv::makeFixture(SchemaFiles::History history) {
    fixture = std::make_unique<SchemaFixture>(history);
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Uno'), (2, 'Dos'), (3, 'Tres')");
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Norte'), (2, 'Sur');"
                         "INSERT INTO EQVDEPR VALUES (1, 101, 1), (2, 102, 1), (9, 109, 1);"
                         "INSERT INTO EQVDEPR VALUES (3, 102, 2);"
                         "INSERT INTO CFGPLFI VALUES (10, 'DIEZ'), (11, 'ONCE');");
    settings = fixture->folder() + "/quendal.reg";
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(("Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Virelto S.R.L\\Quendal]\r\n"
                "\"DatabaseConection\"=\"" +
                fixture->connectIdentifier() + "\"\r\n\"BaseDados\"=\"ERPDB\"\r\n")
                   .toUtf8());
}

void TestQuendalEqv::cleanup() {
    fixture.reset();
    language = "C.UTF-8";
}

QString TestQuendalEqv::file(const QString& name, const QByteArray& bytes) const {
    const QString path = fixture->folder() + "/" + name;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

Run TestQuendalEqv::run(const QStringList& arguments, const QByteArray& input,
                        const QString& password) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUENDAL_REGISTRY_FILE", settings);
    environment.insert("QUENDAL_PASSWORD", password);
    environment.insert("XDG_STATE_HOME", fixture->folder());
    environment.insert("LANG", language);
    environment.insert("LC_ALL", language);
    process.setProcessEnvironment(environment);
    process.start(QUENDAL_EQV_PROGRAM, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

Run TestQuendalEqv::shell(const QString& commandLine, const QByteArray& input) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUENDAL_REGISTRY_FILE", settings);
    environment.insert("QUENDAL_PASSWORD", LogonPresets::password);
    environment.insert("XDG_STATE_HOME", fixture->folder());
    environment.insert("LANG", language);
    environment.insert("LC_ALL", language);
    environment.insert("Q", QUENDAL_EQV_PROGRAM);
    environment.insert("F", fixture->folder());
    process.setProcessEnvironment(environment);
    process.start("/bin/bash", {"-c", commandLine});
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void TestQuendalEqv::helpForEveryCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("companies") << "companies" << QStringList{"--database", "--format"};
    QTest::newRow("kinds") << "kinds" << QStringList{"--format"};
    QTest::newRow("list") << "list" << QStringList{"--kind", "--company"};
    QTest::newRow("coverage") << "coverage" << QStringList{"--kind", "--company"};
    QTest::newRow("orphans") << "orphans" << QStringList{"--kind", "--company"};
    QTest::newRow("compare") << "compare" << QStringList{"--kind", "empresa1 empresa2"};
    QTest::newRow("copy") << "copy" << QStringList{"--from", "--to", "--dry-run"};
    QTest::newRow("export") << "export" << QStringList{"--output", "--separator"};
    QTest::newRow("import") << "import" << QStringList{"--dry-run", "archivo"};
    QTest::newRow("history") << "history" << QStringList{"--kind",  "--company",    "--since",
                                                         "--until", "--changed-by", "--format"};
    QTest::newRow("restore") << "restore" << QStringList{"registro"};
    QTest::newRow("suggest") << "suggest"
                             << QStringList{"--kind", "--company", "--min-score", "--encoding",
                                            "archivo"};
}

void TestQuendalEqv::helpForEveryCommand() {
    QFETCH(QString, command);
    QFETCH(QStringList, options);
    // No database is needed for help.
    const Run result = run({command, "--help", "--database", "sqlite:/nonexistent"});
    QCOMPARE(result.status, 0);
    for (const QString& option : options)
        QVERIFY2(result.out.contains(option), qPrintable(result.out));
}

void TestQuendalEqv::settingsFileAndFormats() {
    Run result = run({"companies"});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QString("empresa  nombre\n      1  Norte\n      2  Sur\n"));
    result = run({"companies", "--format", "csv"});
    QCOMPARE(result.out, QString("empresa,nombre\r\n1,Norte\r\n2,Sur\r\n"));
    result = run({"list", "--kind", "descuentos", "--company", "1", "--format", "json"});
    const QJsonArray rows = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).toObject().value("codigo_quendal").toInt(), 1);
    QCOMPARE(rows.at(0).toObject().value("nombre_quendal").toString(), QString("Uno"));
    QCOMPARE(rows.at(2).toObject().value("nombre_quendal").toString(), QString());
    // Options take the place of the settings, before the command as after it.
    result = run({"companies", "--settings", "/nonexistent.reg", "--database",
                  fixture->connectIdentifier(), "--erp-schema", "ERPDB"});
    QCOMPARE(result.status, 0);
    result = run({"--settings", "/nonexistent.reg", "--database", fixture->connectIdentifier(),
                  "--erp-schema", "ERPDB", "companies", "--format", "csv"});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QString("empresa,nombre\r\n1,Norte\r\n2,Sur\r\n"));
    // Every command that prints rows takes the format, kinds too.
    result = run({"kinds", "--format", "csv"});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.startsWith("tipo,pagina,tabla,origen\r\n"
                                   "descuentos,Descuento sobre Productos,EQVDEPR,BALDEPR\r\n"),
             qPrintable(result.out));
}

void TestQuendalEqv::coverageTellsCountsAndUnmappedCodes() {
    Run result = run({"coverage", "--company", "2", "--kind", "descuentos"});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QString("tipo        codigos_quendal  con_equivalencia  sin_equivalencia\n"
                                 "descuentos                3                 1                 2\n"
                                 "\nCódigos sin equivalencia:\n"
                                 "tipo        codigo_quendal  nombre_quendal\n"
                                 "descuentos               1  Uno\n"
                                 "descuentos               2  Dos\n"));
}

void TestQuendalEqv::exitStatus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList{} << 2 << "Falta el comando.";
    QTest::newRow("unknown command") << QStringList{"borrar"} << 2 << "No hay un comando 'borrar'.";
    QTest::newRow("missing kind") << QStringList{"copy", "--from", "1", "--to", "2"} << 2
                                  << "Falta --kind.";
    QTest::newRow("unknown kind") << QStringList{"list", "--kind", "granos"} << 2
                                  << "No hay un tipo 'granos'";
    QTest::newRow("unknown company")
        << QStringList{"coverage", "--company", "7"} << 2 << "La empresa 7 no existe.";
    QTest::newRow("database not reached")
        << QStringList{"companies", "--database", "sqlite:/nonexistent"} << 2
        << "No fue posible conectar en la base de datos sqlite:/nonexistent: La carpeta "
           "/nonexistent no existe.\n";
    QTest::newRow("an argument a command does not take")
        << QStringList{"list", "--kind", "planes", "extra"} << 2
        << "quendal-eqv: list no lleva argumentos; sobra 'extra'.\n";
    QTest::newRow("an argument to kinds") << QStringList{"kinds", "foo"} << 2
                                          << "quendal-eqv: kinds no lleva argumentos; sobra 'foo'.";
    QTest::newRow("an empty output file") << QStringList{"export", "--output", ""} << 2
                                          << "--output espera el nombre de un archivo.\n";
    QTest::newRow("orphans found") << QStringList{"orphans", "--kind", "descuentos"} << 1 << "";
    QTest::newRow("a company compared with itself")
        << QStringList{"compare", "--kind", "descuentos", "2", "2"} << 0 << "";
    QTest::newRow("companies differ")
        << QStringList{"compare", "--kind", "descuentos", "1", "2"} << 1 << "";
    QTest::newRow("copy with conflicts")
        << QStringList{"copy", "--kind", "descuentos", "--from", "1", "--to", "2", "--dry-run"} << 1
        << "";
    QTest::newRow("coverage") << QStringList{"coverage", "--company", "1"} << 0 << "";
}

void TestQuendalEqv::exitStatus() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const Run result = run(arguments);
    QCOMPARE(result.status, status);
    if (message.isEmpty())
        QCOMPARE(result.err, QString());
    else
        QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
    // One language: the driver's words and escaped line breaks stay out of the message.
    QVERIFY2(!result.err.contains("ORA-") && !result.err.contains("\\u000A"),
             qPrintable(result.err));
}

void TestQuendalEqv::copyThenImportAndExport() {
    // A wrong password: refused on a server (a SQLite folder checks none).
    if (SchemaFixture::isPostgresql()) {
        const Run refused = run({"companies"}, {}, "OTRA");
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains("rechazó el usuario QUENDAL_INTEGRA o su contraseña.\n") &&
                     !refused.err.contains("ORA-"),
                 qPrintable(refused.err));
    }
    Run result = run({"copy", "--kind", "descuentos", "--from", "1", "--to", "2"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.out.contains("agregada   101"), qPrintable(result.out));
    QVERIFY(result.out.contains("Agregadas: 1; rechazadas: 2; ya estaban: 0"));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 2"), 2);

    // A file with a bad line: every line told, nothing written.
    const QByteArray csv = "codigo_otro_sistema;codigo_quendal\n300;1\nx;2\n301;77\n";
    result = run({"import", "--kind", "descuentos", "--company", "2", "-", "--format", "csv"}, csv);
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString("lineas,correctas,ya_estaban,de_otro_tipo,rechazadas,resultado"
                                 "\r\n3,1,0,0,2,no_grabadas\r\n"));
    QVERIFY(result.err.contains("Línea 3: el código otro sistema 'x' no es un número entero"));
    QVERIFY(result.err.contains("Línea 4: el código Quendal 77 no existe en BALDEPR"));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 2"), 2);

    result = run({"import", "--kind", "descuentos", "--company", "2", "-"},
                 "codigo_otro_sistema;codigo_quendal\n300;1\n");
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains("grabadas en una transacción"), qPrintable(result.out));
    const QString file = fixture->folder() + "/salida.csv";
    result = run({"export", "--kind", "descuentos", "--company", "2", "--output", file});
    QCOMPARE(result.status, 0);
    QFile exported(file);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(),
             QByteArray("tipo,empresa,codigo_otro_sistema,codigo_quendal,nombre_quendal\r\n"
                        "descuentos,2,101,1,Uno\r\n"
                        "descuentos,2,102,3,Tres\r\n"
                        "descuentos,2,300,1,Uno\r\n"));
}

void TestQuendalEqv::tableLockOnAServerIsToldNotWaitedFor() {
    if (!SchemaFixture::isPostgresql())
        QSKIP("a SQLite reader never waits for a writer");
    auto lock = fixture->holdUncommitted("LOCK TABLE EQVDEPR IN ACCESS EXCLUSIVE MODE");
    QElapsedTimer waited;
    waited.start();
    const Run result = run({"list", "--kind", "descuentos", "--company", "1"});
    QVERIFY2(waited.elapsed() < 20000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.startsWith("Otra sesión tiene bloqueado lo que se necesita"),
             qPrintable(result.err));
}

void TestQuendalEqv::anImportCaughtInADeadlockWritesNothing() {
    if (!SchemaFixture::isPostgresql())
        QSKIP("two sessions waiting for each other: a server's; SQLite lets one writer in");
    // Another program adds 602, then, once the import waits for it, 601, in one transaction;
    // the import adds 601, then 602. Each waits for the other's uncommitted row. The import
    // waited first, so its own check finds the deadlock first and the server ends its
    // statement.
    const std::unique_ptr<QProcess> other = fixture->startOtherClient("otro programa");
    other->write("BEGIN;\nINSERT INTO EQVDEPR VALUES (2, 602, 1);\nSELECT 'listo';\n"
                 "DO $$ BEGIN WHILE NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE "
                 "wait_event_type = 'Lock' AND datname = current_database()) LOOP PERFORM "
                 "pg_sleep(0.02); PERFORM pg_stat_clear_snapshot(); END LOOP; END $$;\n"
                 "INSERT INTO EQVDEPR VALUES (2, 601, 1);\nCOMMIT;\n");
    other->closeWriteChannel();
    // 602 held from here on.
    while (!other->readAllStandardOutput().contains("listo"))
        QVERIFY2(other->waitForReadyRead(30000), other->readAllStandardError().constData());
    const QString csv = file("cruzado.csv", "codigo_otro_sistema,codigo_quendal\n601,3\n602,3\n");
    const Run result = run({"import", "--kind", "descuentos", "--company", "1", csv});
    QVERIFY(other->waitForFinished(30000));
    QCOMPARE(other->exitCode(), 0);
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.startsWith("Otra sesión tiene bloqueado lo que se necesita") &&
                 result.err.contains("no se grabó nada"),
             qPrintable(result.err));
    // The other program's rows, and nothing of the import's.
    QCOMPARE(fixture->integrationNumber(
                 "SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD IN (601, 602) AND NCODIDEPR = 2"),
             2);
    QCOMPARE(fixture->integrationNumber(
                 "SELECT COUNT(*) FROM EQVDEPR WHERE NCODIDEPR = 3 AND NCODIEMPR = 1"),
             0);
}

void TestQuendalEqv::spreadsheetFiles_data() {
    QTest::addColumn<QStringList>("arguments"); // FILE: the file's path
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");    // begins standard error, or is in standard output
    QTest::addColumn<QString>("counted"); // a count that must be 1 afterwards
    const QStringList planes{"import", "--kind", "planes", "--company", "1", "FILE"};
    const QByteArray latin1 =
        "tipo;empresa;codigo_otro_sistema;codigo_quendal\r\nplanes;4;A\xd1O1;10\r\n";
    QTest::newRow("Windows-1252, not said so: refused, nothing stored")
        << planes << latin1 << 2
        << "La línea 2 del archivo no es texto UTF-8: el archivo parece de una planilla de "
           "Windows. Léalo como Windows-1252 (en la línea de comandos, --encoding windows-1252)."
        << "SELECT 1 - COUNT(*) FROM EQVPLFI";
    QTest::newRow("Windows-1252, said so")
        << (QStringList(planes) << "--encoding"
                                << "windows-1252")
        << latin1 << 0 << "correctas: 1"
        << "SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEQVP = 'AÑO1'";
    QTest::newRow("an exported file with a line added")
        << QStringList{"import", "--kind", "descuentos", "--company", "1", "FILE"}
        << QByteArray("tipo,empresa,codigo_otro_sistema,codigo_quendal,nombre_quendal\r\n"
                      "descuentos,1,101,1,Uno\r\ndescuentos,1,102,2,Dos\r\n"
                      "descuentos,1,109,9,\r\ndescuentos,1,300,3,\r\n")
        << 0 << "Líneas: 4; correctas: 1; ya estaban: 3; de otro tipo: 0; rechazadas: 0"
        << "SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = 300";
    QTest::newRow("a file of several kinds, one asked for")
        << QStringList{"import", "--kind", "descuentos", "--company", "1", "FILE"}
        << QByteArray("tipo,empresa,codigo_otro_sistema,codigo_quendal\r\n"
                      "planes,1,X1,10\r\ndescuentos,1,300,3\r\n")
        << 0 << "correctas: 1; ya estaban: 0; de otro tipo: 1"
        << "SELECT 1 - COUNT(*) FROM EQVPLFI WHERE NCODIEQVP = 'X1'";
    QTest::newRow("a file of several kinds, each row to its own")
        << QStringList{"import", "--company", "1", "FILE"}
        << QByteArray("tipo,empresa,codigo_otro_sistema,codigo_quendal\r\n"
                      "planes,1,X1,10\r\ndescuentos,1,300,3\r\n")
        << 0 << "correctas: 2"
        << "SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEQVP = 'X1'";
    QTest::newRow("a blank line before an error")
        << QStringList{"import", "--kind", "descuentos", "--company", "1", "FILE"}
        << QByteArray("codigo_otro_sistema,codigo_quendal\n300,3\n\n\n301,77\n") << 1
        << "5      el código Quendal 77 no existe en BALDEPR"
        << "SELECT 1 - COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = 300";
    QTest::newRow("a quoted code with a leading blank")
        << planes << QByteArray("codigo_otro_sistema,codigo_quendal\n\" AB\",10\n") << 0
        << "correctas: 1"
        << "SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEQVP = ' AB'";
    QTest::newRow("a blank line before the titles")
        << planes << QByteArray("\r\ncodigo_otro_sistema;codigo_quendal\r\nA1;10\r\n") << 0
        << "correctas: 1"
        << "SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEQVP = 'A1'";
    QTest::newRow("a field more than the titles: refused with its line")
        << planes
        << QByteArray("codigo_quendal,nombre_quendal,codigo_otro_sistema\n10,Cosecha, soja,CS27\n")
        << 1 << "2      la línea tiene 4 columnas y la línea de títulos 3"
        << "SELECT 1 - COUNT(*) FROM EQVPLFI WHERE NCODIPLFI = 10";
    QTest::newRow("a column named twice: refused")
        << planes << QByteArray("codigo_otro_sistema,codigo_quendal,CODIGO_QUENDAL\nA1,10,11\n")
        << 2 << "La línea de títulos nombra dos veces la columna 'codigo_quendal'.\n"
        << "SELECT 1 - COUNT(*) FROM EQVPLFI WHERE NCODIPLFI = 10";
    QTest::newRow("an unknown column: told, the rest taken")
        << planes << QByteArray("codigo_otro_sistema,observacion,codigo_quendal\nA1,ver,10\n") << 0
        << "Aviso: la columna 'observacion' no es de las que se leen: sus valores no se leen.\n"
        << "SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEQVP = 'A1' AND NCODIEMPR = 1";
    QTest::newRow("another company in the file: told per line, taken into the one asked")
        << planes << QByteArray("empresa,codigo_otro_sistema,codigo_quendal\n7,A1,10\n1,A2,11\n")
        << 0 << "2      aviso: la línea es de la empresa '7': se toma en la empresa 1\n\nLíneas: 2"
        << "SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEQVP = 'A1' AND NCODIEMPR = 1";
    QTest::newRow("text after a closing quote: refused with its line")
        << planes << QByteArray("codigo_otro_sistema,codigo_quendal\n\"H\"x\"y\",10\n") << 2
        << "No se pudo leer el CSV en la línea 2: un campo entre comillas sigue después de "
           "cerrarlas"
        << "SELECT 1 - COUNT(*) FROM EQVPLFI WHERE NCODIPLFI = 10";
    QTest::newRow("UTF-8 said to be Windows-1252: refused, nothing stored")
        << (QStringList(planes) << "--encoding"
                                << "windows-1252")
        << QByteArray("codigo_otro_sistema,codigo_quendal\nB1,11\nA\xC3\x91O,10\n") << 2
        << "El archivo es texto UTF-8 (la línea 3 tiene letras que en UTF-8 se leen bien"
        << "SELECT 1 - COUNT(*) FROM EQVPLFI";
    QTest::newRow("UTF-8 said to be Windows-1252, and insisted on")
        << (QStringList(planes) << "--encoding"
                                << "windows-1252"
                                << "--force-encoding")
        << QByteArray("codigo_otro_sistema,codigo_quendal\nA\xC3\x91O,10\n") << 0 << "correctas: 1"
        << "SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEQVP = 'A\u00C3\u2018O'";
    QTest::newRow("UTF-16, little-endian, told by its mark")
        << planes
        << QByteArray("\xFF\xFE") +
               utf16("codigo_otro_sistema;codigo_quendal\r\nAÑO1;10\r\n", false)
        << 0 << "correctas: 1"
        << "SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEQVP = 'AÑO1'";
    QTest::newRow("UTF-16, big-endian, said to be Windows-1252")
        << (QStringList(planes) << "--encoding"
                                << "windows-1252")
        << QByteArray("\xFE\xFF") + utf16("codigo_otro_sistema,codigo_quendal\nAÑO2,10\n", true)
        << 0 << "correctas: 1"
        << "SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEQVP = 'AÑO2'";
    QTest::newRow("a NUL in a code: a control character, shown by its code")
        << planes << QByteArray("codigo_otro_sistema,codigo_quendal\nA\0B,10\n", 42) << 1
        << "2      el código otro sistema 'A\\u0000B' tiene un carácter de control (U+0000)"
        << "SELECT 1 - COUNT(*) FROM EQVPLFI WHERE NCODIPLFI = 10";
    QTest::newRow("a code that would steer the terminal")
        << planes << QByteArray("codigo_otro_sistema,codigo_quendal\nA\x1b[2J,10\n") << 1
        << "2      el código otro sistema 'A\\u001B[2J' tiene un carácter de control (U+001B)"
        << "SELECT 1 - COUNT(*) FROM EQVPLFI WHERE NCODIPLFI = 10";
}

void TestQuendalEqv::spreadsheetFiles() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QString, counted);
    arguments.replace(arguments.indexOf("FILE"), file("entrada.csv", bytes));
    const Run result = run(arguments);
    QCOMPARE(result.status, status);
    QVERIFY2(result.err.startsWith(said) || result.out.contains(said),
             qPrintable(result.out + result.err));
    QVERIFY(!result.out.contains('\x1b') && !result.err.contains('\x1b'));
    QCOMPARE(fixture->integrationNumber(counted), 1);
}

void TestQuendalEqv::oneLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said"); // what standard output or error begins with
    for (const char* language : {"C.UTF-8", "es_ES.UTF-8"}) {
        QTest::addRow("%s: an unknown option", language)
            << language << QStringList{"list", "--nope"}
            << "quendal-eqv: Opción desconocida «nope».";
        QTest::addRow("%s: the general help", language)
            << language << QStringList{"--help"} << "Uso: quendal-eqv [opciones] COMANDO";
        QTest::addRow("%s: a command's help", language)
            << language << QStringList{"list", "--help"} << "Uso: quendal-eqv list [opciones]";
        QTest::addRow("%s: a file that is not there", language)
            << language << QStringList{"import", "--company", "1", "/no/existe.csv"}
            << "No se puede leer /no/existe.csv: el archivo no existe.";
        QTest::addRow("%s: a folder to write into that is not there", language)
            << language << QStringList{"export", "--output", "/no/existe/salida.csv"}
            << "No se puede escribir /no/existe/salida.csv: la carpeta /no/existe no existe.";
    }
}

void TestQuendalEqv::oneLanguage() {
    QFETCH(QString, language);
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    this->language = language;
    const Run result = run(arguments);
    QVERIFY2(result.out.startsWith(said) || result.err.startsWith(said),
             qPrintable(result.out + result.err));
    // Qt's own texts of the help, in Spanish too.
    if (arguments.contains("--help")) {
        QVERIFY2(!result.out.contains("Displays") && !result.out.contains("Options:"),
                 qPrintable(result.out));
        QVERIFY(result.out.contains("Muestra esta ayuda."));
    }
}

void TestQuendalEqv::quietUnlessVerbose() {
    Run result = run({"companies", "--database", fixture->connectIdentifier()});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QString());
    result = run({"companies", "--database", fixture->connectIdentifier(), "-v"});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.contains("quendal.settings: "), qPrintable(result.err));
}

void TestQuendalEqv::unknownCompanyIsAnError_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("list") << QStringList{"list", "--kind", "descuentos", "--company", "999"};
    QTest::newRow("orphans") << QStringList{"orphans", "--company", "999"};
    QTest::newRow("export") << QStringList{"export", "--company", "999"};
    QTest::newRow("coverage") << QStringList{"coverage", "--company", "999"};
    QTest::newRow("copy") << QStringList{"copy", "--kind", "silos", "--from", "999", "--to", "1"};
    QTest::newRow("compare") << QStringList{"compare", "--kind", "silos", "1", "999"};
    QTest::newRow("import") << QStringList{"import", "--company", "999", "-"};
}

void TestQuendalEqv::unknownCompanyIsAnError() {
    QFETCH(QStringList, arguments);
    const Run result = run(arguments, "codigo_otro_sistema,codigo_quendal\n1,1\n");
    QCOMPARE(result.status, 2);
    QCOMPARE(result.err, QString("La empresa 999 no existe.\n"));
    QCOMPARE(result.out, QString());
}

void TestQuendalEqv::exportForASpanishSpreadsheet() {
    language = "es_ES.UTF-8";
    const QStringList exportArguments{"export", "--kind", "descuentos", "--company", "2"};
    Run result = run(exportArguments);
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QString("\uFEFFtipo;empresa;codigo_otro_sistema;codigo_quendal;"
                                 "nombre_quendal\r\ndescuentos;2;102;3;Tres\r\n"));
    result = run(QStringList(exportArguments) << "--no-bom");
    QVERIFY(result.out.startsWith("tipo;empresa;"));
    result = run(QStringList(exportArguments) << "--separator"
                                              << ",");
    QVERIFY(result.out.startsWith("tipo,empresa,"));
    language = "C.UTF-8";
    result = run(exportArguments);
    QVERIFY(result.out.startsWith("tipo,empresa,"));
    result = run(QStringList(exportArguments) << "--format"
                                              << "json");
    QCOMPARE(QJsonDocument::fromJson(result.out.toUtf8())
                 .array()
                 .at(0)
                 .toObject()
                 .value("nombre_quendal")
                 .toString(),
             QString("Tres"));
}

void TestQuendalEqv::everyCommandTakesTheFormat() {
    Run result = run({"kinds", "--format", "json"});
    QCOMPARE(QJsonDocument::fromJson(result.out.toUtf8()).array().size(), 9);
    result = run({"coverage", "--company", "2", "--kind", "descuentos", "--format", "json"});
    const QJsonObject coverage = QJsonDocument::fromJson(result.out.toUtf8()).object();
    const QJsonObject counts = coverage.value("resumen").toArray().at(0).toObject();
    QCOMPARE(counts.value("codigos_quendal").toInt(), 3);
    QCOMPARE(counts.value("con_equivalencia").toInt(), 1);
    QCOMPARE(coverage.value("sin_equivalencia").toArray().size(), 2);
    result = run({"orphans", "--format", "csv"});
    QVERIFY(result.out.startsWith("tipo,empresa,codigo_otro_sistema,codigo_quendal,origen\r\n"));
}

void TestQuendalEqv::historyAndRestore() {
    makeFixture(SchemaFiles::History::Recorded);
    // Who, asked of the system's own commands: the account and the machine.
    const QString account = accountName();
    const QString user = SchemaFixture::forEngine(account, LogonPresets::userName);
    const QString program = QStringLiteral("quendal-eqv (%1@%2)").arg(account, machineName());
    // Where the session came from, on a server: this machine, over the loopback.
    const QString address = SchemaFixture::forEngine("", "127.0.0.1");
    Run result = run({"import", "--kind", "descuentos", "--company", "2", "-"},
                     "codigo_otro_sistema,codigo_quendal\n201,1\n202,2\n");
    QCOMPARE(result.status, 0);
    QCOMPARE(fixture->runOtherClient("DELETE FROM EQVDEPR WHERE NCODIEQVD = 201;"), QString());

    result = run({"history", "--kind", "descuentos", "--company", "2", "--format", "csv"});
    QCOMPARE(result.status, 0);
    QStringList lines = result.out.split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.takeFirst(),
             QString("registro,fecha,tipo,empresa,operacion,usuario,programa,"
                     "codigo_otro_sistema_antes,codigo_quendal_antes,nombre_quendal_antes,"
                     "codigo_otro_sistema_despues,codigo_quendal_despues,"
                     "nombre_quendal_despues,empresa_antes,direccion_cliente"));
    for (const QString& line : std::as_const(lines))
        QCOMPARE(line.section(',', 13), "," + address);
    for (QString& line : lines)
        line = line.section(',', 0, 12);
    // Newest first; the import's two rows in one write, the other client's delete after them.
    QCOMPARE(lines.size(), 4);
    const QString other =
        SchemaFixture::forEngine(",", QString(LogonPresets::userName) + ",otro-cliente");
    QCOMPARE(lines.at(0).section(',', 2), "descuentos,2,baja," + other + ",201,1,Uno,,,");
    QCOMPARE(lines.at(1).section(',', 2),
             QString("descuentos,2,alta,%1,%2,,,,202,2,Dos").arg(user, program));
    QCOMPARE(lines.at(2).section(',', 2),
             QString("descuentos,2,alta,%1,%2,,,,201,1,Uno").arg(user, program));
    // The fixture's rows, written by their owner.
    QCOMPARE(lines.at(3).section(',', 2), QString("descuentos,2,alta,%1,,,,,102,3,Tres")
                                              .arg(SchemaFixture::forEngine("", "quendal_admin")));
    const QString baja = lines.at(0).section(',', 0, 0);
    // The times are the server's, in local time with the offset.
    QVERIFY(QDateTime::fromString(lines.at(0).section(',', 1, 1), Qt::ISODateWithMs).isValid());

    // Who: the operating-system user the program named.
    result = run({"history", "--changed-by", account, "--format", "json"});
    const QJsonArray mine = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(mine.size(), 2);
    QCOMPARE(mine.at(0).toObject().value("programa").toString(), program);
    QCOMPARE(mine.at(0).toObject().value("codigo_quendal_despues").toInt(), 2);
    result = run({"history", "--since", "2000-01-01", "--until", "01/01/2000"});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out.count('\n'), 1); // the titles alone
    result = run({"history", "--since", "mañana"});
    QCOMPARE(result.status, 2);
    QVERIFY(result.err.startsWith("--since espera una fecha"));

    result = run({"restore", baja});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out.split('\n').at(1).simplified(),
             QString("%1 descuentos 2 baja 201 1 Uno").arg(baja));
    QCOMPARE(fixture->integrationNumber(
                 "SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 2 AND NCODIEQVD = 201"),
             1);
    // Once is enough: the row is there now.
    result = run({"restore", baja});
    QCOMPARE(result.status, 1);
    QCOMPARE(result.err, QString("No se restauró el registro %1: Estos datos ya estan cadastrados. "
                                 "El código 201 del otro sistema ya tiene el código Quendal 1 en "
                                 "la empresa 2.\n")
                             .arg(baja));
    result = run({"restore", "99999"});
    QCOMPARE(result.status, 1);
    QCOMPARE(
        result.err,
        QString("No se restauró el registro 99999: No hay un registro 99999 en el historial.\n"));
    result = run({"restore", "uno"});
    QCOMPARE(result.status, 2);
}

void TestQuendalEqv::suggestWritesWhatImportTakes() {
    const QString list = file("otro.csv", "codigo_otro_sistema,nombre_otro_sistema\n"
                                          "101,Uno\n"
                                          "201,TRES\n"
                                          "202,Dós\n"
                                          "203,Nada que ver\n"
                                          "abc,Malo\n");
    Run result = run({"suggest", "--kind", "descuentos", "--company", "1", "--min-score", "60",
                      "--format", "csv", list});
    // A line it could not read: told on standard error, the rest proposed.
    QCOMPARE(result.status, 1);
    QCOMPARE(result.err, QString("Línea 6: el código otro sistema 'abc' no es un número entero "
                                 "entre -2147483648 y 2147483647\n"));
    // A code with nothing alike is listed without a Quendal code, and says why.
    QCOMPARE(result.out, QString("tipo,empresa,codigo_otro_sistema,codigo_quendal,nombre_quendal,"
                                 "nombre_otro_sistema,puntaje,otras_propuestas,motivo\r\n"
                                 "descuentos,1,201,3,Tres,TRES,100,,\r\n"
                                 "descuentos,1,202,2,Dos,Dós,100,,\r\n"
                                 "descuentos,1,203,,,Nada que ver,,,ningún nombre se parece\r\n"));
    // As it stands, the file imports; the line without a code is left, and told.
    const QString proposals = file("propuestas.csv", result.out.toUtf8());
    result = run({"import", "--kind", "descuentos", "--company", "1", proposals});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains(
                 QRegularExpression("\n4 +aviso: sin código Quendal \\(ningún nombre se parece\\): "
                                    "no se importa\n")),
             qPrintable(result.out));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 1 AND "
                                        "((NCODIEQVD = 201 AND NCODIDEPR = 3) OR (NCODIEQVD = 202 "
                                        "AND NCODIDEPR = 2))"),
             2);
    // Text shows every code not mapped yet, proposal or not, and how many of each.
    result = run({"suggest", "--kind", "descuentos", "--company", "1", list});
    QVERIFY(result.out.contains("203"));
    QVERIFY2(result.out.contains("\nCódigos en el archivo: 4; ya con equivalencia: 3; "),
             qPrintable(result.out));
    QVERIFY(result.out.endsWith("; rechazados: 1.\n"));
    result = run({"suggest", "--kind", "descuentos", "--company", "1", "--min-score", "101", list});
    QCOMPARE(result.status, 2);
    // A proposal scored exactly the least asked for is kept.
    const QString exact = file("exacto.csv", "codigo_otro_sistema,nombre_otro_sistema\n204,Uno\n");
    result = run({"suggest", "--kind", "descuentos", "--company", "1", "--min-score", "100",
                  "--format", "csv", exact});
    QVERIFY2(result.out.endsWith("\r\ndescuentos,1,204,1,Uno,Uno,100,,\r\n"),
             qPrintable(result.out));
}

void TestQuendalEqv::historyOnADatabaseWithout() {
    makeFixture(SchemaFiles::History::NotRecorded);
    const QString message =
        SchemaFixture::forEngine("sin historial: ejecute db/sqlite/history.sql\n",
                                 "sin historial: ejecute db/postgresql/history.sql\n");
    for (const QStringList& arguments : {QStringList{"history"}, QStringList{"restore", "1"}}) {
        const Run result = run(arguments);
        QCOMPARE(result.status, 2);
        QCOMPARE(result.err, message);
    }
    // The rest works as ever.
    QCOMPARE(run({"list", "--kind", "descuentos"}).status, 0);
}

void TestQuendalEqv::failedWritesAreFailures_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("said"); // all of standard error
    const QString full = "No se pudo escribir la salida estándar: no queda espacio en el disco.\n";
    const QString closed = "No se pudo escribir la salida estándar: la salida está cerrada.\n";
    QTest::newRow("CSV export to a full device") << "\"$Q\" export > /dev/full" << full;
    QTest::newRow("JSON export to a full device")
        << "\"$Q\" export --format json > /dev/full" << full;
    QTest::newRow("list to a full device") << "\"$Q\" list --kind descuentos > /dev/full" << full;
    QTest::newRow("companies with standard output closed") << "\"$Q\" companies >&-" << closed;
    QTest::newRow("list with standard output closed")
        << "\"$Q\" list --kind descuentos --format json >&-" << closed;
    QTest::newRow("export --output to a full device")
        << "\"$Q\" export --output /dev/full"
        << "No se pudo escribir /dev/full: no queda espacio en el disco.\n";
}

void TestQuendalEqv::failedWritesAreFailures() {
    QFETCH(QString, commandLine);
    QFETCH(QString, said);
    const Run result = shell(commandLine);
    QCOMPARE(result.status, 2);
    QCOMPARE(result.err, said);
    // Standard output closed while a file is written is no failure.
    const Run written = shell("\"$Q\" export --output \"$F/salida.csv\" >&-");
    QCOMPARE(written.status, 0);
    QCOMPARE(written.err, QString("Filas exportadas: 4\n"));
}

void TestQuendalEqv::fullDiskKeepsThePreviousFile() {
    // A small file system of the test's own, in a mount namespace of its own.
    const QString small = fixture->folder() + "/pequeno";
    QVERIFY(QDir().mkpath(small));
    const Run probe = shell("unshare --mount --map-root-user true");
    if (probe.status != 0)
        QSKIP("no mount namespace here for a file system of the test's own");
    const QByteArray previous = "lo que había\n";
    const Run result = shell("unshare --mount --map-root-user bash -c '"
                             "mount -t tmpfs -o size=8k tmpfs \"$F/pequeno\" && "
                             "printf \"lo que había\\n\" > \"$F/pequeno/salida.csv\" && "
                             "head -c 4096 /dev/zero > \"$F/pequeno/relleno\"; "
                             "\"$Q\" export --output \"$F/pequeno/salida.csv\"; status=$?; "
                             "ls \"$F/pequeno\"; cat \"$F/pequeno/salida.csv\"; exit $status'");
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.endsWith(": no queda espacio en el disco.\n"), qPrintable(result.err));
    QVERIFY(!result.err.contains("Filas exportadas"));
    // Nothing half-written beside it, and the previous file as it was.
    QCOMPARE(result.out, QString("relleno\nsalida.csv\n") + QString::fromUtf8(previous));
}

void TestQuendalEqv::filesAsShellsHandThemOver_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QByteArray>("input");
    const QString import = "\"$Q\" import --kind descuentos --company 2 ";
    // A FIFO, written by another process while the tool reads it by its name.
    QTest::newRow("a named pipe") << "cat > \"$F/origen.csv\" && mkfifo \"$F/tubo\" && "
                                     "{ cat \"$F/origen.csv\" > \"$F/tubo\" & } && " +
                                         import + "\"$F/tubo\""
                                  << QByteArray();
    QTest::newRow("/dev/stdin") << import + "/dev/stdin" << QByteArray();
    QTest::newRow("process substitution") << import + "<(cat)" << QByteArray();
    QTest::newRow("standard input") << import + "-" << QByteArray();
}

void TestQuendalEqv::filesAsShellsHandThemOver() {
    QFETCH(QString, commandLine);
    const QByteArray csv = "codigo_otro_sistema;codigo_quendal\n300;1\n301;2\n";
    const Run result = shell(commandLine, csv);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains("Líneas: 2; correctas: 2;"), qPrintable(result.out));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 2 AND "
                                        "((NCODIEQVD = 300 AND NCODIDEPR = 1) OR "
                                        "(NCODIEQVD = 301 AND NCODIDEPR = 2))"),
             2);
}

void TestQuendalEqv::passwordsNeverPrinted_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("said"); // what standard error begins with
    QTest::newRow("a URL's user part") << "postgresql://admin:S3cret@127.0.0.1:1/db"
                                       << "S3cret"
                                       << "No fue posible conectar en la base de datos "
                                          "postgresql://admin:********@127.0.0.1:1/db: El "
                                          "identificador de conexión";
    QTest::newRow("a percent-encoded key") << "postgresql://127.0.0.1:1/db?pass%77ord=S3cret"
                                           << "S3cret"
                                           << "No fue posible conectar en la base de datos "
                                              "postgresql://127.0.0.1:1/db?pass%77ord=********: ";
    QTest::newRow("sslpassword") << "postgresql://127.0.0.1:1/db?sslpassword=S3cret"
                                 << "S3cret"
                                 << "No fue posible conectar en la base de datos "
                                    "postgresql://127.0.0.1:1/db?sslpassword=********: ";
    QTest::newRow("an ODBC password with a blank") << "odbc:DSN=qdb;PWD=my secret"
                                                   << "secret"
                                                   << "No fue posible conectar en la base de "
                                                      "datos odbc:DSN=qdb;PWD=********: El "
                                                      "identificador de conexión no puede "
                                                      "llevar PWD=";
    QTest::newRow("an ODBC key that would change the session")
        << "odbc:DSN=qdb;ConnSettings={SET search_path TO otro}"
        << "S3cret"
        << "No fue posible conectar en la base de datos odbc:DSN=qdb;ConnSettings={SET "
           "search_path TO otro}: El identificador de conexión no puede llevar CONNSETTINGS=: "
           "solo se toman DSN, DRIVER, SERVER, SERVERNAME, PORT, DATABASE, DBQ, SSLMODE.\n";
}

void TestQuendalEqv::passwordsNeverPrinted() {
    QFETCH(QString, identifier);
    QFETCH(QString, secret);
    QFETCH(QString, said);
    const Run result = run({"companies", "--database", identifier, "-v"});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(said), qPrintable(result.err));
    QVERIFY2(!result.err.contains(secret), qPrintable(result.err));
    QFile log(fixture->folder() + "/quendal-equivalencias/diagnostics.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    QVERIFY2(!logged.contains(secret), qPrintable(logged));
}

void TestQuendalEqv::argumentsAndFormatsForScripts() {
    // -vv is -v twice.
    Run result = run({"companies", "-vv"});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.contains("quendal.settings: "), qPrintable(result.err));
    // The driver's words go to -v, after the Spanish line.
    result = run({"companies", "--database", "sqlite:/nonexistent", "-v"});
    QVERIFY2(result.err.contains("conexión a sqlite:/nonexistent como QUENDAL_INTEGRA "
                                 "rechazada: ORA-12154"),
             qPrintable(result.err));
    // A number that is not there is null in JSON, never "".
    result = run({"compare", "--kind", "descuentos", "1", "2", "--format", "json"});
    const QJsonArray differences = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QJsonObject onlyInFirst;
    for (const QJsonValue& row : differences) {
        if (row.toObject().value("diferencia") == "solo_en_1" &&
            row.toObject().value("codigo_otro_sistema") == "101")
            onlyInFirst = row.toObject();
    }
    QCOMPARE(onlyInFirst.value("codigo_otro_sistema").toString(), QString("101"));
    QCOMPARE(onlyInFirst.value("quendal_en_1").toInt(), 1);
    QVERIFY(onlyInFirst.value("quendal_en_2").isNull());
    // suggest's other proposals: an array of objects.
    fixture->erp("INSERT INTO BALDEPR VALUES (4, 'Dos Mil')");
    const QString list = file("otro.csv", "codigo_otro_sistema,nombre_otro_sistema\n201,Dos\n");
    result = run({"suggest", "--kind", "descuentos", "--company", "2", "--format", "json", list});
    const QJsonObject suggestion =
        QJsonDocument::fromJson(result.out.toUtf8()).array().at(0).toObject();
    QCOMPARE(suggestion.value("codigo_quendal").toInt(), 2);
    const QJsonArray others = suggestion.value("otras_propuestas").toArray();
    QVERIFY(!others.isEmpty());
    QVERIFY(others.at(0).toObject().value("codigo_quendal").toInt() != 2);
    QVERIFY(others.at(0).toObject().value("puntaje").isDouble());
    QVERIFY(others.at(0).toObject().value("nombre_quendal").isString());
    // import writes its summary in JSON and CSV.
    const QString csv = file("entrada.csv", "codigo_otro_sistema,codigo_quendal,empresa\n"
                                            "300,1,9\n101,1,1\n301,77,1\n");
    result = run({"import", "--kind", "descuentos", "--company", "1", "--format", "json", csv});
    QCOMPARE(result.status, 1);
    const QJsonObject summary = QJsonDocument::fromJson(result.out.toUtf8()).object();
    QCOMPARE(summary.value("lineas").toInt(), 3);
    QCOMPARE(summary.value("correctas").toInt(), 1);
    QCOMPARE(summary.value("ya_estaban").toInt(), 1);
    QCOMPARE(summary.value("rechazadas").toInt(), 1);
    QCOMPARE(summary.value("grabadas").toBool(), false);
    QCOMPARE(summary.value("lineas_rechazadas").toArray().at(0).toObject().value("linea").toInt(),
             4);
    QCOMPARE(summary.value("avisos_por_linea").toArray().at(0).toObject().value("linea").toInt(),
             2);
    result = run({"import", "--kind", "descuentos", "--company", "1", "--format", "csv", csv});
    QCOMPARE(result.out, QString("lineas,correctas,ya_estaban,de_otro_tipo,rechazadas,resultado\r\n"
                                 "3,1,1,0,1,no_grabadas\r\n"));
    QCOMPARE(result.err,
             QString("Línea 2: aviso: la línea es de la empresa '9': se toma en la empresa 1\n"
                     "Línea 4: el código Quendal 77 no existe en BALDEPR\n"));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = 300"), 0);
}

void TestQuendalEqv::suggestsWhatImportsAsItStands() {
    // Financing plans map a Quendal code once: two outside names alike name one plan.
    fixture->integration("INSERT INTO CFGPLFI VALUES (20, 'Contado'), (21, 'Treinta Dias')");
    const QString list = file("planes.csv", "codigo_otro_sistema,nombre_otro_sistema\n"
                                            "C1,Contado\n"
                                            "C2,Contado!\n"
                                            "T30,Treinta dias\n");
    language = "es_ES.UTF-8";
    Run result = run({"suggest", "--kind", "planes", "--company", "1", "--format", "csv", list});
    // As export writes for a Spanish spreadsheet: ';' and a byte-order mark.
    QVERIFY2(result.out.startsWith("\uFEFFtipo;empresa;codigo_otro_sistema;codigo_quendal;"),
             qPrintable(result.out));
    // Each plan proposed once, for the first of the outside codes that suit it as well.
    QVERIFY2(result.out.contains("\r\nplanes;1;C1;20;Contado;Contado;100;"),
             qPrintable(result.out));
    // The other listed without a code, its proposal kept for the reviewer, and why.
    QVERIFY2(result.out.contains("\r\nplanes;1;C2;;;Contado!;;20 Contado (100);el código Quendal "
                                 "20 se propone para el código otro sistema C1 (se asigna una "
                                 "sola vez)\r\n"),
             qPrintable(result.out));
    QVERIFY2(result.out.contains("\r\nplanes;1;T30;21;"), qPrintable(result.out));
    const QString proposals = file("propuestas.csv", result.out.toUtf8());
    result = run({"import", "--kind", "planes", "--company", "1", proposals});
    QCOMPARE(result.status, 0);
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEMPR = 1 AND "
                                        "((NCODIEQVP = 'C1' AND NCODIPLFI = 20) OR "
                                        "(NCODIEQVP = 'T30' AND NCODIPLFI = 21))"),
             2);
    // The separator asked for wins.
    result = run({"suggest", "--kind", "planes", "--company", "2", "--format", "csv", "--separator",
                  ",", "--no-bom", list});
    QVERIFY2(result.out.startsWith("tipo,empresa,"), qPrintable(result.out));
}

void TestQuendalEqv::coverageOfEveryCompany() {
    // Norte maps all three discounts (9 is no discount), Sur one; Sur's plans none of two.
    fixture->integration("INSERT INTO EQVDEPR VALUES (3, 103, 1)");
    Run result = run({"coverage", "--kind", "descuentos", "--format", "csv"});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, QString("empresa,nombre,tipo,codigos_quendal,con_equivalencia,"
                                 "porcentaje\r\n1,Norte,descuentos,3,3,100\r\n"
                                 "2,Sur,descuentos,3,1,33\r\n"));
    result = run({"coverage", "--format", "json"});
    const QJsonArray cells = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(cells.size(), 2 * 9);
    QJsonObject surPlans;
    for (const QJsonValue& cell : cells) {
        if (cell["empresa"].toInt() == 2 && cell["tipo"].toString() == "planes")
            surPlans = cell.toObject();
    }
    QCOMPARE(surPlans.value("codigos_quendal").toInt(), 2);
    QCOMPARE(surPlans.value("con_equivalencia").toInt(), 0);
    result = run({"coverage"});
    QVERIFY2(result.out.contains("descuentos") && result.out.contains("3/3 (100 %)") &&
                 result.out.contains("1/3 (33 %)"),
             qPrintable(result.out));

    // The picture names every company and kind, with the numbers in the cells.
    const QString svg = fixture->folder() + "/cobertura.svg";
    result = run({"coverage", "--format", "svg", "--output", svg});
    QCOMPARE(result.status, 0);
    QFile svgFile(svg);
    QVERIFY(svgFile.open(QIODevice::ReadOnly));
    const QString drawn = QString::fromUtf8(svgFile.readAll());
    for (const char* text : {"1 - Norte", "2 - Sur", "Ciudad", "3 / 3", "1 / 3", "0 / 2"})
        QVERIFY2(drawn.contains(QString(">") + text), text);
    // A full cell and an empty one, in the palette's two ends (ColorBrewer's Blues).
    const QString png = fixture->folder() + "/cobertura.png";
    result = run({"coverage", "--format", "png", "--output", png});
    QCOMPARE(result.status, 0);
    const QImage image(png);
    QVERIFY(image.width() > 600 && image.height() > 100);
    bool full = false;
    bool empty = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) & 0xffffff;
            full = full || pixel == 0x08306b;
            empty = empty || pixel == 0xf7fbff;
        }
    }
    QVERIFY(full);
    QVERIFY(empty);
    // Only coverage draws.
    QCOMPARE(run({"list", "--kind", "planes", "--format", "svg"}).status, 2);
}

QUENDAL_GUILESS_TEST_MAIN(TestQuendalEqv)
#include "tst_quendal_eqv.moc"

void TestQuendalEqv::python(const QByteArray& script) const {
    const Run result = shell("cd \"$F\" && /usr/bin/python3 -", script);
    QVERIFY2(result.status == 0, qPrintable(result.err));
}

QString TestQuendalEqv::cellsOf(const QString& path) const {
    const Run result = shell("/usr/bin/python3 - \"" + path + "\"", R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
for row in sheet.iter_rows():
    print("|".join("%s:%s" % (c.data_type, "" if c.value is None else c.value) for c in row))
print("bold:%s frozen:%s" % (all(c.font.b for c in sheet[1]), sheet.freeze_panes))
)");
    return result.status == 0 ? result.out : result.err;
}

void TestQuendalEqv::workbooksMadeByAnotherProgram() {
    // Made with another language's library, as a spreadsheet program keeps them: the second
    // sheet holds the mappings, a code typed as text, a whole number, a formula with its
    // value as last computed, an empty row, a hidden row and a merged cell.
    python(R"(
import xlsxwriter
def make(name, merged):
    book = xlsxwriter.Workbook(name)
    notes = book.add_worksheet("Notas")
    notes.write(0, 0, "nada que leer")
    sheet = book.add_worksheet("Equivalencias")
    text = book.add_format({"num_format": "@"})
    sheet.write_row(0, 0, ["tipo", "codigo_otro_sistema", "codigo_quendal", "nota"])
    sheet.write_string(1, 0, "planes")
    sheet.write_string(1, 1, "007", text)
    sheet.write_number(1, 2, 10)
    sheet.write_row(2, 0, ["descuentos", 201, 3.0])
    sheet.write_string(3, 0, "descuentos")
    sheet.write_number(3, 1, 202)
    sheet.write_formula(3, 2, "=1+1", None, 2)
    sheet.write_row(5, 0, ["descuentos", 203, 1])
    sheet.set_row(5, None, None, {"hidden": True})
    if merged:
        sheet.merge_range(6, 0, 6, 1, "descuentos")
        sheet.write_number(6, 2, 2)
    book.close()
make("libro.xlsx", True)
make("limpio.xlsx", False)
)");
    const QString book = fixture->folder() + "/libro.xlsx";
    // The first sheet has not the columns; the one named has.
    Run result = run({"import", "--company", "1", book});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains("La fila de títulos de la hoja 'Notas' no tiene la columna "
                                 "codigo_otro_sistema."),
             qPrintable(result.err));
    result = run({"import", "--company", "1", "--sheet", "Equivalencias", "--dry-run", book});
    // The merged row's code is in its first cell only: its other code is empty, told by cell.
    QCOMPARE(result.status, 1);
    QVERIFY2(result.out.contains("Equivalencias!B7") &&
                 result.out.contains("el código otro sistema está vacío"),
             qPrintable(result.out));
    QVERIFY2(result.out.contains("Líneas: 5; correctas: 4;"), qPrintable(result.out));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD > 200"), 0);
    // Without the merged row, everything is taken as typed.
    result = run({"import", "--company", "1", "--sheet", "Equivalencias",
                  fixture->folder() + "/limpio.xlsx"});
    QVERIFY2(result.status == 0, qPrintable(result.out + result.err));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEMPR = 1 AND "
                                        "NCODIEQVP = '007' AND NCODIPLFI = 10"),
             1);
    QCOMPARE(fixture->integrationNumber(
                 "SELECT SUM(NCODIEQVD * NCODIDEPR) FROM EQVDEPR WHERE NCODIEQVD > 200"),
             201 * 3 + 202 * 2 + 203 * 1);
    // The sheet asked for must be there.
    result = run({"import", "--company", "1", "--sheet", "Hoja9", book});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains("El libro no tiene una hoja 'Hoja9'; sus hojas: Notas, "
                                 "Equivalencias."),
             qPrintable(result.err));

    // The same through openpyxl, which keeps texts in their cells and names the package's
    // parts from its root: read all the same.
    python(R"(
import openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Datos"
sheet.append(["tipo", "codigo_otro_sistema", "codigo_quendal"])
sheet.append(["planes", "0011", 11])
sheet.append(["descuentos", 204, 3])
book.save("openpyxl.xlsx")
)");
    result = run({"import", "--company", "2", fixture->folder() + "/openpyxl.xlsx"});
    QVERIFY2(result.status == 0, qPrintable(result.out + result.err));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEMPR = 2 AND "
                                        "NCODIEQVP = '0011' AND NCODIPLFI = 11"),
             1);
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 2 AND "
                                        "NCODIEQVD = 204 AND NCODIDEPR = 3"),
             1);

    // An OpenDocument sheet, written by hand as its standard has it.
    python(R"(
import zipfile
cells = lambda *values: "".join(
    '<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p></table:table-cell>' % (v, v)
    if isinstance(v, int) else
    '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % v
    for v in values)
rows = [("codigo_otro_sistema", "codigo_quendal"), (301, 2), ("0302", 1)]
content = ('<?xml version="1.0" encoding="UTF-8"?>'
    '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
    '<office:body><office:spreadsheet><table:table table:name="Hoja1">'
    + "".join("<table:table-row>%s</table:table-row>" % cells(*r) for r in rows)
    + "</table:table></office:spreadsheet></office:body></office:document-content>")
with zipfile.ZipFile("lista.ods", "w") as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr("content.xml", content)
    z.writestr("META-INF/manifest.xml",
        '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
        'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
        '<manifest:file-entry manifest:full-path="/" '
        'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
        '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
        '</manifest:manifest>')
)");
    result =
        run({"import", "--kind", "descuentos", "--company", "2", fixture->folder() + "/lista.ods"});
    QVERIFY2(result.status == 0, qPrintable(result.out + result.err));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 2 AND "
                                        "((NCODIEQVD = 301 AND NCODIDEPR = 2) OR "
                                        "(NCODIEQVD = 302 AND NCODIDEPR = 1))"),
             2);
}

void TestQuendalEqv::workbookRoundTrip() {
    // Company 1's mappings out as a workbook, into company 2, and out again: the same cells
    // (all but the mapping of a code the ERP no longer has, which no import takes).
    fixture->integration("DELETE FROM EQVDEPR WHERE NCODIDEPR = 9");
    const QString first = fixture->folder() + "/norte.xlsx";
    Run result = run({"export", "--company", "1", "--output", first});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    const QString cells = cellsOf(first);
    // Codes are text cells, the company a number; the title row bold and frozen.
    QVERIFY2(cells.startsWith("s:tipo|s:empresa|s:codigo_otro_sistema|s:codigo_quendal|"
                              "s:nombre_quendal\n"),
             qPrintable(cells));
    QVERIFY2(cells.contains("s:descuentos|n:1|s:101|s:1|s:Uno\n"), qPrintable(cells));
    QVERIFY2(cells.contains("s:planes|") || !cells.contains("planes"), qPrintable(cells));
    QVERIFY2(cells.endsWith("bold:True frozen:A2\n"), qPrintable(cells));
    fixture->integration("DELETE FROM EQVDEPR WHERE NCODIEMPR = 2");
    result = run({"import", "--company", "2", first});
    QVERIFY2(result.status == 0, qPrintable(result.out + result.err));
    const QString second = fixture->folder() + "/sur.xlsx";
    result = run({"export", "--company", "2", "--format", "xlsx", "--output", second});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QCOMPARE(cellsOf(second), QString(cells).replace("|n:1|", "|n:2|"));
    // An .ods is read, not written.
    result = run({"export", "--company", "1", "--output", fixture->folder() + "/norte.ods"});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains("Los libros .ods se leen pero no se escriben"),
             qPrintable(result.err));
}

void TestQuendalEqv::damagedWorkbooksAreRefused_data() {
    QTest::addColumn<QString>("damage"); // Python making broken.xlsx from good.xlsx's bytes
    QTest::addColumn<QString>("message");
    QTest::newRow("not a zip") << "open('broken.xlsx', 'wb').write(b'tipo,empresa\\n')"
                               << "El archivo no es un libro .xlsx legible";
    QTest::newRow("cut short") << "open('broken.xlsx', 'wb').write(good[:len(good) // 2])"
                               << "El archivo no es un libro .xlsx legible";
    QTest::newRow("protected with a password")
        << "open('broken.xlsx', 'wb').write(bytes.fromhex('d0cf11e0a1b11ae1') + bytes(504))"
        << "El archivo no es un libro .xlsx legible: está protegido con contraseña";
    QTest::newRow("bad XML")
        << "import zipfile\n"
           "src = zipfile.ZipFile('good.xlsx')\n"
           "out = zipfile.ZipFile('broken.xlsx', 'w')\n"
           "for item in src.infolist():\n"
           "    data = src.read(item.filename)\n"
           "    if item.filename == 'xl/worksheets/sheet1.xml': data = data[:len(data) // 2]\n"
           "    out.writestr(item, data)\n"
           "out.close()"
        << "El archivo no es un libro .xlsx legible";
    QTest::newRow("a cell longer than a workbook holds")
        << "import xlsxwriter\n"
           "b = xlsxwriter.Workbook('broken.xlsx', {'strings_to_numbers': False})\n"
           "s = b.add_worksheet()\n"
           "s.write_row(0, 0, ['codigo_otro_sistema', 'codigo_quendal'])\n"
           "s.write_row(1, 0, ['1', '1'])\n"
           "b.close()\n"
           "import zipfile\n"
           "src = zipfile.ZipFile('broken.xlsx')\n"
           "parts = {i.filename: src.read(i.filename) for i in src.infolist()}\n"
           "src.close()\n"
           "parts['xl/sharedStrings.xml'] = parts['xl/sharedStrings.xml'].replace(b'<t>1</t>', "
           "b'<t>' + b'9' * 40000 + b'</t>', 1)\n"
           "out = zipfile.ZipFile('broken.xlsx', 'w')\n"
           "for name, data in parts.items(): out.writestr(name, data)\n"
           "out.close()"
        << "No se lee el libro: una celda tiene más de 32.767 caracteres.";
    // A shared strings table that says it unpacks to 2 GB: refused before it is unpacked.
    QTest::newRow("a shared strings table of gigabytes")
        << "import struct\n"
           "data = bytearray(good)\n"
           "name = b'xl/sharedStrings.xml'\n"
           "at = data.find(b'PK\\x01\\x02')\n"
           "while at >= 0:\n"
           "    size = struct.unpack_from('<H', data, at + 28)[0]\n"
           "    if bytes(data[at + 46:at + 46 + size]) == name:\n"
           "        struct.pack_into('<I', data, at + 24, 0x7FFFFFFF)\n"
           "    at = data.find(b'PK\\x01\\x02', at + 4)\n"
           "open('broken.xlsx', 'wb').write(bytes(data))"
        << "No se lee el libro: descomprimido ocuparía más de 1 GB.";
}

void TestQuendalEqv::damagedWorkbooksAreRefused() {
    QFETCH(QString, damage);
    QFETCH(QString, message);
    python(R"(
import xlsxwriter
b = xlsxwriter.Workbook("good.xlsx")
s = b.add_worksheet()
s.write_row(0, 0, ["codigo_otro_sistema", "codigo_quendal"])
for i in range(200): s.write_row(i + 1, 0, [500 + i, 1])
b.close()
good = open("good.xlsx", "rb").read()
)" + damage.toUtf8() +
           "\n");
    const Run result = run(
        {"import", "--kind", "descuentos", "--company", "2", fixture->folder() + "/broken.xlsx"});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD >= 500"), 0);
}

void TestQuendalEqv::suggestWritesAWorkbookImportTakes() {
    fixture->integration("INSERT INTO CFGPLFI VALUES (20, 'Contado'), (21, 'Treinta Dias')");
    // Written by openpyxl, which keeps texts in their cells and names parts from the root.
    python(R"(
import openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.append(["codigo_otro_sistema", "nombre_otro_sistema"])
for row in [["C1", "Contado"], ["C2", "Contado!"], ["T30", "Treinta dias"]]: sheet.append(row)
book.save("planes.xlsx")
)");
    const QString proposals = fixture->folder() + "/propuestas.xlsx";
    Run result = run({"suggest", "--kind", "planes", "--company", "1", "--output", proposals,
                      fixture->folder() + "/planes.xlsx"});
    QCOMPARE(result.status, 0);
    const QString cells = cellsOf(proposals);
    // As the CSV: the plan proposed once, the other line without a code and with why.
    QVERIFY2(cells.contains("s:planes|n:1|s:C1|s:20|s:Contado|s:Contado|n:100|"),
             qPrintable(cells));
    QVERIFY2(cells.contains("s:planes|n:1|s:C2|n:|n:|s:Contado!|n:|s:20 Contado (100)|s:el código "
                            "Quendal 20 se propone"),
             qPrintable(cells));
    result = run({"import", "--kind", "planes", "--company", "1", proposals});
    QVERIFY2(result.status == 0, qPrintable(result.out + result.err));
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVPLFI WHERE NCODIEMPR = 1 AND "
                                        "((NCODIEQVP = 'C1' AND NCODIPLFI = 20) OR "
                                        "(NCODIEQVP = 'T30' AND NCODIPLFI = 21))"),
             2);
}
