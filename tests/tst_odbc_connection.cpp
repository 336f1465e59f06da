// Reaching a database through ODBC: the dialect told by the DBMS name, Oracle's errors
// mapped by their native numbers, PostgreSQL's texts as its ODBC driver gives them, and a
// data source that is neither refused at logon. (The whole suite runs again through ODBC
// against the PostgreSQL test server: the <test>_odbc runs.)
#include "connection_identifier.h"
#include "database_connection.h"
#include "diagnostic_log.h"
#include "diagnostics.h"
#include "errors.h"
#include "form_main.h"
#include "gui_test_main.h"
#include "messages.h"
#include "modulo_dados.h"
#include "odbc_connection.h"
#include "recording_message_boxes.h"
#include "reg_file_registry.h"
#include "schema_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

class TestOdbcConnection : public QObject {
    Q_OBJECT
private slots:
    void dialects_data();
    void dialects();
    void oracleErrors_data();
    void oracleErrors();
    void postgresqlTexts_data();
    void postgresqlTexts();
    void dataSourcesRefusedAtLogon_data();
    void dataSourcesRefusedAtLogon();
    void windowReportsARefusedDataSource();
    void connectionStrings_data();
    void connectionStrings();
    void passwordsHiddenInTexts_data();
    void passwordsHiddenInTexts();
    void identifiersShownWithoutPasswords_data();
    void identifiersShownWithoutPasswords();
    void passwordThatHoldsSeparatorsLogsOnServer();
};

void TestOdbcConnection::dialects_data() {
    QTest::addColumn<QString>("dbms");
    QTest::addColumn<int>("dialect"); // -1: refused
    QTest::newRow("Oracle") << "Oracle" << int(OdbcDialect::Oracle);
    QTest::newRow("Oracle with a version") << "Oracle Database 19c" << int(OdbcDialect::Oracle);
    QTest::newRow("PostgreSQL") << "PostgreSQL" << int(OdbcDialect::Postgresql);
    QTest::newRow("SQLite") << "SQLite" << -1;
    QTest::newRow("SQL Server") << "Microsoft SQL Server" << -1;
    QTest::newRow("nothing") << "" << -1;
}

void TestOdbcConnection::dialects() {
    QFETCH(QString, dbms);
    QFETCH(int, dialect);
    const std::optional<OdbcDialect> found = odbcDialectOf(dbms);
    QCOMPARE(found ? int(*found) : -1, dialect);
}

void TestOdbcConnection::oracleErrors_data() {
    QTest::addColumn<int>("native");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString locked = "Record is locked by another user";
    QTest::newRow("ORA-00054 row locked")
        << 54
        << "[Oracle][ODBC][Ora]ORA-00054: resource busy and acquire with NOWAIT specified or "
           "timeout expired\n"
        << locked;
    QTest::newRow("ORA-30006 lock wait timed out")
        << 30006 << "[Oracle][ODBC][Ora]ORA-30006: resource busy; acquire with WAIT timeout expired"
        << locked;
    QTest::newRow("ORA-00001 unique")
        << 1
        << "[Oracle][ODBC][Ora]ORA-00001: unique constraint (QUENDAL_INTEGRA.EQVDEPR_UK_OTRO) "
           "violated\n"
        << "ORA-00001: unique constraint (QUENDAL_INTEGRA.EQVDEPR_UK_OTRO) violated";
    QTest::newRow("ORA-01400 not null")
        << 1400
        << "[Oracle][ODBC][Ora]ORA-01400: cannot insert NULL into "
           "(\"QUENDAL_INTEGRA\".\"EQVPLFI\".\"NCODIEQVP\")\n"
        << "ORA-01400: cannot insert NULL into (\"QUENDAL_INTEGRA\".\"EQVPLFI\".\"NCODIEQVP\")";
    QTest::newRow("ORA-01017 logon")
        << 1017 << "[Oracle][ODBC][Ora]ORA-01017: invalid username/password; logon denied"
        << "ORA-01017: invalid username/password; logon denied";
    QTest::newRow("another error keeps its text")
        << 942 << "[Oracle][ODBC][Ora]ORA-00942: table or view does not exist"
        << "ORA-00942: table or view does not exist";
    QTest::newRow("text without its code") << 904 << "[Oracle][ODBC]invalid identifier"
                                           << "ORA-00904: invalid identifier";
    QTest::newRow("the driver manager's own") << 0
                                              << "[unixODBC][Driver Manager]Data source name not "
                                                 "found and no default driver specified"
                                              << "Data source name not found and no default "
                                                 "driver specified";
}

void TestOdbcConnection::oracleErrors() {
    QFETCH(int, native);
    QFETCH(QString, text);
    QFETCH(QString, message);
    bool locked = false;
    try {
        throwOracleError(native, text);
    } catch (const RowLockedError& error) {
        locked = true;
        QCOMPARE(error.message(), message);
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(locked, message == "Record is locked by another user");
}

void TestOdbcConnection::postgresqlTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("an error") << "ERROR: relation \"nope.baldepr\" does not exist;\nError while "
                                 "executing the query "
                              << "ERROR: relation \"nope.baldepr\" does not exist";
    QTest::newRow("with detail")
        << "ERROR: duplicate key value violates unique constraint \"eqvdepr_uk_otro\"\nDETAIL: "
           "Key (ncodiempr, ncodieqvd)=(3, 2) already exists.;\nError while executing the query"
        << "ERROR: duplicate key value violates unique constraint \"eqvdepr_uk_otro\"\nDETAIL: "
           "Key (ncodiempr, ncodieqvd)=(3, 2) already exists.";
}

void TestOdbcConnection::postgresqlTexts() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(postgresqlTextThroughOdbc(text), message);
}

void TestOdbcConnection::dataSourcesRefusedAtLogon_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("message");
    QTest::newRow("neither Oracle nor PostgreSQL")
        << "odbc:DRIVER={SQLite3};DATABASE=%1/otra.sqlite"
        << "The ODBC data source reaches SQLite; the tool works with Oracle and PostgreSQL only";
    QTest::newRow("no such data source") << "ODBC:NO_EXISTE"
                                         << "Data source name not found";
    QTest::newRow("no data source named") << "odbc:"
                                          << "The connect identifier 'odbc:' names no ODBC "
                                             "data source";
}

void TestOdbcConnection::dataSourcesRefusedAtLogon() {
    QFETCH(QString, identifier);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString actual = messageOf(
        [&] { openDatabaseConnection(identifier.arg(dir.path()), "QUENDAL_INTEGRA", "QNDLINT"); });
    QVERIFY2(actual.startsWith(message), qPrintable(actual));
}

void TestOdbcConnection::windowReportsARefusedDataSource() {
    QTemporaryDir dir;
    RecordingMessageBoxes boxes;
    RegFileRegistry registry(dir.filePath("none.reg"));
    TModuloDados module(registry);
    TFormMain window(module);
    window.show();
    const QString identifier = "odbc:DRIVER={SQLite3};DATABASE=" + dir.filePath("otra.sqlite");
    window.findChild<QLineEdit*>("edDatabase")->setText(identifier);
    DiagnosticLog::install(dir.filePath("diagnostics.log"));
    QTest::mouseClick(window.findChild<QPushButton*>("btConectar"), Qt::LeftButton);
    DiagnosticLog::uninstall();
    QCOMPARE(boxes.texts(), QStringList{"No fue posible conectar en la base de datos. Por favor "
                                        "llamar Virelto S.A"});
    const QStringList log =
        window.findChild<QPlainTextEdit*>("cxMemoLog")->toPlainText().split('\n');
    QCOMPARE(log, QStringList({"ERROR : No fue posible conectar en la base de datos", identifier,
                               "QUENDAL_INTEGRA", "********"}));
    QFile diagnostics(dir.filePath("diagnostics.log"));
    QVERIFY(diagnostics.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(diagnostics.readAll()).contains("llega a SQLite"));
    QVERIFY(!module.isConectado());
}

void TestOdbcConnection::connectionStrings_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("connection"); // empty: refused
    QTest::newRow("a data source's name") << "MiOracle"
                                          << "QUENDAL_INTEGRA"
                                          << "QNDLINT"
                                          << "DSN={MiOracle};UID=QUENDAL_INTEGRA;PWD={QNDLINT}";
    QTest::newRow("a password holding separators")
        << "DRIVER={Oracle 19};DBQ=db:1521/q"
        << "ANA"
        << "p;w}x"
        << "DRIVER={Oracle 19};DBQ=db:1521/q;UID=ANA;PWD={p;w}}x}";
    QTest::newRow("a password naming another database")
        << "MiOracle"
        << "ANA"
        << "x;DATABASE=postgres"
        << "DSN={MiOracle};UID=ANA;PWD={x;DATABASE=postgres}";
    QTest::newRow("a user holding a separator") << "MiOracle"
                                                << "A;B"
                                                << "x"
                                                << "DSN={MiOracle};UID={A;B};PWD={x}";
    QTest::newRow("a password in the identifier") << "DRIVER={X};SERVER=h;PWD=TopSecret"
                                                  << "ANA"
                                                  << "x"
                                                  << "";
    QTest::newRow("a user in the identifier, any case") << "DRIVER={X};uid=otro"
                                                        << "ANA"
                                                        << "x"
                                                        << "";
    QTest::newRow("a braced password in the identifier") << "DRIVER={X};Password={a;b}"
                                                         << "ANA"
                                                         << "x"
                                                         << "";
    QTest::newRow("settings run at logon") << "DRIVER={X};ConnSettings={SET search_path TO x}"
                                           << "ANA"
                                           << "x"
                                           << "";
    QTest::newRow("libpq options through the driver") << "DRIVER={X};pqopt={options=-c role=x}"
                                                      << "ANA"
                                                      << "x"
                                                      << "";
    QTest::newRow("what the tool takes")
        << "DRIVER={X};SERVER=h;PORT=5432;DATABASE=d;SSLMODE=require"
        << "ANA"
        << "x"
        << "DRIVER={X};SERVER=h;PORT=5432;DATABASE=d;SSLMODE=require;UID=ANA;PWD={x}";
}

void TestOdbcConnection::connectionStrings() {
    QFETCH(QString, source);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, connection);
    try {
        QCOMPARE(odbcConnectionString(source, user, password), connection);
    } catch (const DatabaseError& error) {
        QVERIFY2(connection.isEmpty(), qPrintable(error.message()));
        QCOMPARE(error.kind(), DatabaseError::Kind::BadSetting);
        QVERIFY(!error.message().contains("TopSecret"));
    }
}

void TestOdbcConnection::passwordsHiddenInTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the password itself") << "FATAL: bad user CLAVE99 in CLAVE99"
                                         << "CLAVE99"
                                         << "FATAL: bad user ******** in ********";
    QTest::newRow("nothing to hide") << "connection refused"
                                     << "CLAVE99"
                                     << "connection refused";
    // A message that names a setting is no identifier: it stays as it was written.
    QTest::newRow("a message that names PWD=")
        << "the identifier holds PWD=: the user and password go in their own fields"
        << "CLAVE99"
        << "the identifier holds PWD=: the user and password go in their own fields";
}

void TestOdbcConnection::passwordsHiddenInTexts() {
    QFETCH(QString, text);
    QFETCH(QString, password);
    QFETCH(QString, shown);
    QCOMPARE(withoutPasswords(text, password), shown);
}

void TestOdbcConnection::identifiersShownWithoutPasswords_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ODBC PWD") << "odbc:DRIVER={X};PWD=TopSecret;SERVER=h"
                              << "odbc:DRIVER={X};PWD=********;SERVER=h";
    QTest::newRow("ODBC value with a blank, read whole") << "odbc:DSN=qdb;PWD=my secret"
                                                         << "odbc:DSN=qdb;PWD=********";
    QTest::newRow("ODBC value with quotes, which ODBC does not take as quotes")
        << "odbc:DSN=qdb;PWD='ab'cdefgh"
        << "odbc:DSN=qdb;PWD=********";
    QTest::newRow("ODBC braced value holding ; and }}") << "odbc:pwd = {a;b}}c};SERVER=h"
                                                        << "odbc:pwd = ********;SERVER=h";
    QTest::newRow("ODBC Password in any case, brace left open")
        << "odbc:DRIVER={X};pAsSwOrD={a;b"
        << "odbc:DRIVER={X};pAsSwOrD=********";
    QTest::newRow("ODBC SSLPassword") << "odbc:DSN=q;SSLPassword=k1;Port=5"
                                      << "odbc:DSN=q;SSLPassword=********;Port=5";
    QTest::newRow("URL user part") << "postgresql://admin:S3cret@host/db"
                                   << "postgresql://admin:********@host/db";
    QTest::newRow("URL user part holding @")
        << "postgres://admin:S3@cret@host:5432/db?sslmode=require"
        << "postgres://admin:********@host:5432/db?sslmode=require";
    QTest::newRow("URL percent-encoded key") << "postgresql://h/db?pass%77ord=S3cret&sslmode=x"
                                             << "postgresql://h/db?pass%77ord=********&sslmode=x";
    QTest::newRow("URL sslpassword") << "postgresql://h/db?sslpassword=k1"
                                     << "postgresql://h/db?sslpassword=********";
    QTest::newRow("URL with a user and no password") << "postgresql://ana@h/db"
                                                     << "postgresql://ana@h/db";
    QTest::newRow("a SQLite folder") << "sqlite:/srv/pwd=x"
                                     << "sqlite:/srv/pwd=x";
}

void TestOdbcConnection::identifiersShownWithoutPasswords() {
    QFETCH(QString, identifier);
    QFETCH(QString, shown);
    QCOMPARE(shownIdentifier(identifier), shown);
    // Every refusal of such an identifier shows it so.
    try {
        openDatabaseConnection(identifier, "QUENDAL_INTEGRA", "x");
    } catch (const DatabaseError& error) {
        for (const char* secret :
             {"TopSecret", "my secret", "cdefgh", "S3cret", "S3@cret", "k1", "a;b"})
            QVERIFY2(!error.message().contains(secret) && !error.reason().contains(secret),
                     qPrintable(error.message() + " / " + error.reason()));
    }
}

void TestOdbcConnection::passwordThatHoldsSeparatorsLogsOnServer() {
    if (SchemaFixture::engine() != TestEngine::PostgresqlOdbc)
        QSKIP("needs the PostgreSQL test server through ODBC");
    SchemaFixture fixture;
    // A role of this test whose password ends one ODBC value and starts another.
    const QString password = "p;w}x;DATABASE=postgres";
    // Roles belong to the whole server: one left by a run cut short goes first.
    fixture.integration("DROP ROLE IF EXISTS \"ODBC_SEMI\";"
                        "CREATE ROLE \"ODBC_SEMI\" LOGIN PASSWORD 'p;w}x;DATABASE=postgres';"
                        "GRANT \"QUENDAL_INTEGRA\" TO \"ODBC_SEMI\"");
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), "ODBC_SEMI", password);
    SchemaFixture::expectEngine(*connection);
    // Logged on to the fixture's own database, not to the one the password names.
    const ResultSet database = connection->query("SELECT current_database()", {});
    QVERIFY(database.rows.front().value(0).toString().startsWith("quendal_test_"));
    connection.reset();
    fixture.integration("DROP OWNED BY \"ODBC_SEMI\"; DROP ROLE \"ODBC_SEMI\"");
}

QUENDAL_GUI_TEST_MAIN(TestOdbcConnection)
#include "tst_odbc_connection.moc"
