// quendal-eqv run as a user runs it: arguments, settings file, password from the
// environment, output formats and exit status.
#include "guarded_test.h"
#include "logon_presets.h"
#include "schema_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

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

private:
    Run run(const QStringList& arguments, const QByteArray& input = {},
            const QString& password = LogonPresets::password) const;
    std::unique_ptr<SchemaFixture> fixture;
    QString settings;
};

void TestQuendalEqv::init() {
    fixture = std::make_unique<SchemaFixture>();
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Uno'), (2, 'Dos'), (3, 'Tres')");
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Norte'), (2, 'Sur');"
                         "INSERT INTO EQVDEPR VALUES (1, 101, 1), (2, 102, 1), (9, 109, 1);"
                         "INSERT INTO EQVDEPR VALUES (3, 102, 2);");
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
}

Run TestQuendalEqv::run(const QStringList& arguments, const QByteArray& input,
                        const QString& password) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUENDAL_REGISTRY_FILE", settings);
    environment.insert("QUENDAL_PASSWORD", password);
    environment.insert("XDG_STATE_HOME", fixture->folder());
    environment.insert("QT_LOGGING_RULES", "quendal.*=false");
    process.setProcessEnvironment(environment);
    process.start(QUENDAL_EQV_PROGRAM, arguments);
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
        << "No fue posible conectar en la base de datos sqlite:/nonexistent: ORA-12154";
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
}

void TestQuendalEqv::copyThenImportAndExport() {
    // A wrong password: refused on a server (a SQLite folder checks none).
    if (SchemaFixture::isPostgresql()) {
        const Run refused = run({"companies"}, {}, "OTRA");
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains("ORA-01017"), qPrintable(refused.err));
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
    QCOMPARE(result.out.count('\n'), 3);
    QVERIFY(result.out.contains("3,el código otro sistema 'x' no es un número entero"));
    QVERIFY(result.out.contains("4,el código Quendal 77 no existe en BALDEPR"));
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

QUENDAL_GUILESS_TEST_MAIN(TestQuendalEqv)
#include "tst_quendal_eqv.moc"
