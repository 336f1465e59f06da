// Logging on to a PostgreSQL server, its identifiers, types, messages and row locks: what
// only a server does. Runs against the test server of scripts/pg-test-server.
#include "database_connection.h"
#include "dataset.h"
#include "diagnostic_log.h"
#include "equivalence_datasets.h"
#include "errors.h"
#include "guarded_test.h"
#include "logon_presets.h"
#include "messages.h"
#include "modulo_dados.h"
#include "postgresql_connection.h"
#include "schema_fixture.h"
#include "schema_target.h"
#include "session.h"
#include "system_identity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString denied = "ORA-01017: invalid username/password; logon denied";
const QString locked = "Record is locked by another user";

// The fixture's identifier with the database name replaced.
QString withDatabase(const SchemaFixture& fixture, const QString& database) {
    QString identifier = fixture.connectIdentifier();
    return identifier.left(identifier.lastIndexOf('/') + 1) + database;
}

} // namespace

class TestPostgresqlConnection : public QObject {
    Q_OBJECT
private slots:
    void identifiers_data();
    void identifiers();
    void refusedIdentifiers_data();
    void refusedIdentifiers();
    void sessionSettingsAndTheIdentifiersApplicationName();
    void logonRefusals_data();
    void logonRefusals();
    void identifierTypedInCapitals();
    void serverThatCannotBeReached();
    void settingOfAWrongValue_data();
    void settingOfAWrongValue();
    void lpad_data();
    void lpad();
    void integrationAccountWritesOnlyEquivalences();
    void masterTableWithTwoRowsForACodeFailsTheOpen();
    void rowIdentityStaysWhenTheRowIsUpdated();
    void otherSessionsRowLocksBlockOnlyTheirRows();
    void serverNoticesGoToTheDiagnosticLog();
    void readsRowsFetchAfterFetch_data();
    void readsRowsFetchAfterFetch();
};

void TestPostgresqlConnection::identifiers_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("parameters");
    QTest::newRow("plain") << "postgresql://db.example.com/quendal"
                           << "db.example.com" << -1 << "quendal"
                           << "";
    QTest::newRow("capitals") << " POSTGRESQL://DB.EXAMPLE.COM:5433/QUENDAL "
                              << "db.example.com" << 5433 << "QUENDAL"
                              << "";
    QTest::newRow("short scheme") << "postgres://10.0.0.7:6432/integra"
                                  << "10.0.0.7" << 6432 << "integra"
                                  << "";
    QTest::newRow("parameters in capitals")
        << "POSTGRESQL://H/D?SSLMODE=REQUIRE&CONNECT_TIMEOUT=3&SSLROOTCERT=/etc/Certs/CA.PEM"
        << "h" << -1 << "D"
        << "sslmode=require connect_timeout=3 sslrootcert=/etc/Certs/CA.PEM";
    QTest::newRow("IPv6") << "postgresql://[::1]:5432/q"
                          << "::1" << 5432 << "q"
                          << "";
    QTest::newRow("encoded name") << "postgresql://h/mi%20base"
                                  << "h" << -1 << "mi base"
                                  << "";
    QTest::newRow("a comma in a value") << "postgresql://h/d?application_name=a,b"
                                        << "h" << -1 << "d"
                                        << "application_name=a,b";
}

void TestPostgresqlConnection::identifiers() {
    QFETCH(QString, identifier);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(QString, parameters);
    QVERIFY(isPostgresqlIdentifier(identifier));
    const PostgresqlAddress address = parsePostgresqlIdentifier(identifier);
    QCOMPARE(address.host, host);
    QCOMPARE(address.port, port);
    QCOMPARE(address.database, database);
    QStringList pairs;
    for (const auto& [name, value] : address.parameters)
        pairs << name + '=' + value;
    QCOMPARE(pairs.join(' '), parameters);
}

void TestPostgresqlConnection::refusedIdentifiers_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown"); // the identifier as the message shows it, when not as given
    QTest::newRow("no database") << "postgresql://h"
                                 << "names no database" << QString();
    QTest::newRow("empty database") << "postgresql://h:5432/"
                                    << "names no database" << QString();
    QTest::newRow("user in the address")
        << "postgresql://quendal@h/d"
        << "user name and password go in their own fields" << QString();
    QTest::newRow("password in the address") << "postgresql://q:secreto@h/d"
                                             << "user name and password go in their own fields"
                                             << "postgresql://q:********@h/d";
    QTest::newRow("password parameter") << "postgresql://h/d?password=x"
                                        << "user name and password go in their own fields"
                                        << "postgresql://h/d?password=********";
    QTest::newRow("host parameter") << "postgresql://h/d?host=otro"
                                    << "'host' belongs in the address itself" << QString();
    QTest::newRow("bad port") << "postgresql://h:puerto/d"
                              << "write postgresql://host[:port]/database" << QString();
    QTest::newRow("a ';' in a value") << "postgresql://h/d?application_name=a;user=x"
                                      << "the value of 'application_name' holds a ';'" << QString();
    QTest::newRow("logon settings hidden in a parameter's name")
        << "postgresql://h/d?sslmode%3Ddisable%20user%3Dquendal_owner%20password%3Dx%20"
           "application_name=a"
        << "user name and password go in their own fields"
        << "postgresql://h/d?sslmode%3Ddisable%20user%3Dquendal_owner%20password%3Dx%20"
           "application_name=********";
    QTest::newRow("another host hidden in a parameter's name")
        << "postgresql://h/d?host%3Dotro%20sslmode=disable"
        << "the parameter 'host=otro sslmode' is not one the tool takes" << QString();
    QTest::newRow("database parameter") << "postgresql://h/d?DBNAME=otra"
                                        << "'DBNAME' belongs in the address itself" << QString();
    QTest::newRow("service parameter")
        << "postgresql://h/d?service=x"
        << "the parameter 'service' is not one the tool takes" << QString();
    QTest::newRow("server settings")
        << "postgresql://h/d?options=-c%20role%3Dx"
        << "the parameter 'options' is not one the tool takes" << QString();
}

void TestPostgresqlConnection::refusedIdentifiers() {
    QFETCH(QString, identifier);
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    const QString message =
        messageOf([&] { openDatabaseConnection(identifier, "QUENDAL_INTEGRA", "x"); });
    QVERIFY2(message.startsWith("The connect identifier '" +
                                (shown.isEmpty() ? identifier.trimmed() : shown) +
                                "' is not valid: ") &&
                 message.contains(reason),
             qPrintable(message));
}

void TestPostgresqlConnection::logonRefusals_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << "QUENDAL_INTEGRA"
                                    << "OTRA"
                                    << "" << denied;
    QTest::newRow("password in lower case") << "QUENDAL_INTEGRA"
                                            << "qndlint"
                                            << "" << denied;
    QTest::newRow("unknown user") << "NADIE"
                                  << "QNDLINT"
                                  << "" << denied;
    QTest::newRow("empty user") << ""
                                << "QNDLINT"
                                << "" << denied;
    QTest::newRow("empty password") << "QUENDAL_INTEGRA"
                                    << ""
                                    << "" << denied;
    QTest::newRow("unknown database") << "QUENDAL_INTEGRA"
                                      << "QNDLINT"
                                      << "NO_EXISTE"
                                      << "database \"NO_EXISTE\" does not exist";
    QTest::newRow("wrong password and unknown database") << "QUENDAL_INTEGRA"
                                                         << "OTRA"
                                                         << "NO_EXISTE" << denied;
}

void TestPostgresqlConnection::logonRefusals() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QString, message);
    SchemaFixture fixture;
    const QString identifier =
        database.isEmpty() ? fixture.connectIdentifier() : withDatabase(fixture, database);
    Session session("OSCadaSession");
    session.setLogonDatabase(identifier);
    session.setLogonUsername(user);
    session.setLogonPassword(password);
    QCOMPARE(messageOf([&] { session.logOn(); }), message);
    QVERIFY(!session.isConnected());
}

void TestPostgresqlConnection::identifierTypedInCapitals() {
    SchemaFixture fixture;
    fixture.integration("INSERT INTO EQVEMPR VALUES (1, 'Uno')");
    // The field turns everything into capitals: the database is found in lower case, and
    // the user in capitals, as created.
    auto connection = openDatabaseConnection(fixture.connectIdentifier().toUpper(),
                                             LogonPresets::userName, LogonPresets::password);
    QCOMPARE(connection->query("SELECT COUNT(*) FROM EQVEMPR", {}).rows.at(0).at(0).toInt(), 1);
    // A user created in lower case is found from its name in capitals.
    fixture.integration("CREATE ROLE quendal_minusculas LOGIN PASSWORD 'CLAVE';"
                        "GRANT USAGE ON SCHEMA \"QUENDAL_INTEGRA\" TO quendal_minusculas;"
                        "GRANT SELECT ON EQVEMPR TO quendal_minusculas;");
    auto lower = openDatabaseConnection(fixture.connectIdentifier(), "QUENDAL_MINUSCULAS", "CLAVE");
    QCOMPARE(lower->query("SELECT current_user", {}).rows.at(0).at(0).toString(),
             QString("quendal_minusculas"));
    fixture.integration("DROP OWNED BY quendal_minusculas; DROP ROLE quendal_minusculas;");
}

void TestPostgresqlConnection::serverThatCannotBeReached() {
    // A port of the loopback on which nothing listens: the test server's own, plus one,
    // would be a guess; port 1 is reserved and closed.
    QElapsedTimer timer;
    timer.start();
    const QString message = messageOf(
        [] { openDatabaseConnection("POSTGRESQL://127.0.0.1:1/QUENDAL", "QUENDAL_INTEGRA", "X"); });
    QVERIFY2(message.startsWith("Cannot reach the database server at 127.0.0.1:1: "),
             qPrintable(message));
    QVERIFY2(message.contains("refused"), qPrintable(message));
}

void TestPostgresqlConnection::settingOfAWrongValue_data() {
    QTest::addColumn<QString>("parameter");
    QTest::newRow("sslmode") << "sslmode=bogus";
    QTest::newRow("connect_timeout") << "connect_timeout=pronto";
    QTest::newRow("target_session_attrs") << "target_session_attrs=cualquiera";
}

void TestPostgresqlConnection::settingOfAWrongValue() {
    QFETCH(QString, parameter);
    SchemaFixture fixture;
    try {
        openDatabaseConnection(fixture.connectIdentifier() + "?" + parameter,
                               LogonPresets::userName, fixture.password());
        QFAIL("the logon was accepted");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.kind(), DatabaseError::Kind::BadSetting);
        QVERIFY2(error.message().startsWith("A setting of the connect identifier is not valid: "),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(parameter.section('=', 1)), qPrintable(error.message()));
    }
}

void TestPostgresqlConnection::lpad_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("length");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("7") << 7 << 3 << QVariant("007");
    QTest::newRow("42") << 42 << 3 << QVariant("042");
    QTest::newRow("1234 is cut") << 1234 << 3 << QVariant("123");
    QTest::newRow("negative") << -5 << 3 << QVariant("0-5");
    QTest::newRow("zero length") << 7 << 0 << QVariant();
}

void TestPostgresqlConnection::lpad() {
    QFETCH(int, code);
    QFETCH(int, length);
    QFETCH(QVariant, expected);
    SchemaFixture fixture;
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), LogonPresets::userName,
                                             LogonPresets::password);
    const QVariant result =
        connection->query(QString("SELECT LPAD(%1, %2, 0)").arg(code).arg(length), {})
            .rows.at(0)
            .at(0);
    QCOMPARE(result.isNull(), expected.isNull());
    QCOMPARE(result.toString(), expected.toString());
}

void TestPostgresqlConnection::integrationAccountWritesOnlyEquivalences() {
    SchemaFixture fixture;
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), LogonPresets::userName,
                                             LogonPresets::password);
    for (const char* refused :
         {"INSERT INTO EQVEMPR VALUES (9, 'x')", "INSERT INTO CFGPLFI VALUES (9, 'x')",
          "INSERT INTO ERPDB.BALDEPR VALUES (9, 'x')", "SELECT * FROM CFGPLFI",
          "CREATE TABLE PROPIA (A integer)",
          // A row's identity stays the server's.
          "UPDATE EQVSILO SET ROWID = DEFAULT",
          "INSERT INTO EQVSILO (NCODISILO, NCODIEQVS, NCODIEMPR, ROWID) OVERRIDING SYSTEM VALUE "
          "VALUES (1, 5, 3, 999)"}) {
        const QString message = messageOf([&] { connection->query(refused, {}); });
        QVERIFY2(message.startsWith("permission denied"),
                 qPrintable(QString(refused) + ": " + message));
    }
    connection->query("INSERT INTO EQVSILO VALUES (1, 2, 3)", {});
    connection->query("UPDATE EQVSILO SET NCODIEQVS = 4 WHERE NCODIEQVS = 2", {});
    connection->query("SELECT * FROM EQVSILO FOR UPDATE NOWAIT", {});
    connection->query("SELECT * FROM ERPDB.BALSILO, V_CFGMUNI, EQVEMPR", {});
}

void TestPostgresqlConnection::readsRowsFetchAfterFetch_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("refusedRow"); // the row the reader refuses; 0 for none
    QTest::addColumn<bool>("inWrite");
    // The server hands rows twenty thousand at a time, the next ones asked for while these
    // are read.
    QTest::newRow("within one fetch") << 19999 << 0 << false;
    QTest::newRow("two full fetches") << 40000 << 0 << false;
    QTest::newRow("into a third fetch") << 45001 << 0 << false;
    QTest::newRow("into a third fetch, in a write") << 45001 << 0 << true;
    QTest::newRow("refused while the next rows come") << 45001 << 25000 << false;
    QTest::newRow("refused at a fetch's last row, in a write") << 45001 << 20000 << true;
}

void TestPostgresqlConnection::readsRowsFetchAfterFetch() {
    QFETCH(int, rows);
    QFETCH(int, refusedRow);
    QFETCH(bool, inWrite);
    SchemaFixture fixture;
    fixture.erp("INSERT INTO BALDEPR VALUES (1, 'Uno')");
    fixture.integration("INSERT INTO EQVEMPR VALUES (1, 'Norte')");
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), LogonPresets::userName,
                                             LogonPresets::password);
    SchemaFixture::expectEngine(*connection);
    // Every row once, in order, until the one it refuses.
    struct Reader : ResultSink {
        int refusedRow = 0;
        int read = 0;
        void columns(const QList<ResultColumn>&) override {}
        void row(const ResultRow& row) override {
            ++read;
            if (row.integer(0) != read)
                throw DatabaseError(QString("row %1 came as %2").arg(read).arg(row.integer(0)));
            if (read == refusedRow)
                throw DatabaseError("refused by the reader");
        }
    } reader;
    reader.refusedRow = refusedRow;
    if (inWrite)
        connection->beginWrite();
    const QString numbers = QString("SELECT g FROM generate_series(1, %1) g ORDER BY g").arg(rows);
    const QString failure = messageOf([&] { connection->read(numbers, {}, reader); });
    QCOMPARE(failure, refusedRow ? QString("refused by the reader") : QString());
    QCOMPARE(reader.read, refusedRow ? refusedRow : rows);
    // The connection goes on: the write it is in, and reads after it.
    if (inWrite) {
        if (refusedRow)
            connection->rollbackWrite();
        else
            connection->commitWrite();
    }
    connection->beginWrite();
    connection->insertRow("EQVDEPR", {"NCODIEQVD", "NCODIDEPR", "NCODIEMPR"}, {7, 1, 1});
    connection->commitWrite();
    const ResultSet stored = connection->query("SELECT NCODIEQVD FROM EQVDEPR", {});
    QCOMPARE(stored.rows.size(), size_t(1));
    QCOMPARE(stored.rows.at(0).at(0).toInt(), 7);
    Reader again;
    connection->read(numbers, {}, again);
    QCOMPARE(again.read, rows);
}

void TestPostgresqlConnection::masterTableWithTwoRowsForACodeFailsTheOpen() {
    SchemaFixture fixture;
    fixture.erp("ALTER TABLE BALDEPR DROP CONSTRAINT BALDEPR_PKEY;"
                "INSERT INTO BALDEPR VALUES (1, 'Uno'), (1, 'Otro uno');");
    fixture.integration("INSERT INTO EQVDEPR VALUES (1, 101, 1)");
    Session session("OSCadaSession");
    fixture.logOn(session);
    Dataset discounts(session, EquivalenceDatasets::ODSDePr());
    QCOMPARE(messageOf([&] { abrirComUsuarioEEmpresa(discounts, "ERPDB", 1); }),
             QString("more than one row returned by a subquery used as an expression"));
    QVERIFY(!discounts.isActive());
}

void TestPostgresqlConnection::rowIdentityStaysWhenTheRowIsUpdated() {
    SchemaFixture fixture;
    fixture.integration("INSERT INTO EQVDEPR VALUES (1, 101, 1), (2, 102, 1)");
    Session session("OSCadaSession");
    fixture.logOn(session);
    Dataset discounts(session, EquivalenceDatasets::ODSDePr());
    abrirComUsuarioEEmpresa(discounts, "ERPDB", 1);
    const QVariant identity = discounts.rowId();
    discounts.edit();
    discounts.fieldByName("NCODIEQVD").setValue(111);
    discounts.post();
    // The physical row moved; its identity did not, so it is still found.
    discounts.edit();
    discounts.fieldByName("NCODIEQVD").setValue(112);
    discounts.post();
    discounts.deleteRecord();
    QCOMPARE(
        fixture.integrationNumber(
            QString("SELECT COUNT(*) FROM EQVDEPR WHERE ROWID = %1").arg(identity.toLongLong())),
        0);
    QCOMPARE(fixture.integrationNumber("SELECT COUNT(*) FROM EQVDEPR"), 1);
}

void TestPostgresqlConnection::otherSessionsRowLocksBlockOnlyTheirRows() {
    SchemaFixture fixture;
    fixture.integration("INSERT INTO EQVDEPR VALUES (1, 101, 1), (2, 102, 1)");
    Session session("OSCadaSession");
    fixture.logOn(session);
    Dataset discounts(session, EquivalenceDatasets::ODSDePr());
    abrirComUsuarioEEmpresa(discounts, "ERPDB", 1);
    discounts.moveTo(1);
    QCOMPARE(discounts.fieldByName("NCODIEQVD").asInteger(), 102);
    auto lock = fixture.holdLock("EQVDEPR", "NCODIEQVD = 101");

    QElapsedTimer timer;
    timer.start();
    // Another row: edited and deleted beside the lock.
    discounts.edit();
    discounts.fieldByName("NCODIDEPR").setValue(3);
    discounts.post();
    // A new row: inserted beside it.
    discounts.insert();
    discounts.fieldByName("NCODIEQVD").setValue(103);
    discounts.fieldByName("NCODIDEPR").setValue(3);
    discounts.fieldByName("NCODIEMPR").setValue(1);
    discounts.post();
    QCOMPARE(fixture.integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIDEPR = 3"), 2);
    // The locked row: refused at once, unchanged.
    discounts.moveTo(discounts.recordCount() - 1);
    while (discounts.fieldByName("NCODIEQVD").asInteger() != 101)
        discounts.prior();
    QCOMPARE(messageOf([&] { discounts.deleteRecord(); }), locked);
    discounts.edit();
    discounts.fieldByName("NCODIDEPR").setValue(2);
    QCOMPARE(messageOf([&] { discounts.post(); }), locked);
    QVERIFY2(timer.elapsed() < 1500, "a write waited for another session's lock");
    QCOMPARE(fixture.integrationNumber("SELECT NCODIDEPR FROM EQVDEPR WHERE NCODIEQVD = 101"), 1);
    discounts.cancel();
    lock.reset();
    discounts.deleteRecord();
    QCOMPARE(fixture.integrationNumber("SELECT COUNT(*) FROM EQVDEPR"), 2);
}

void TestPostgresqlConnection::serverNoticesGoToTheDiagnosticLog() {
    SchemaFixture fixture;
    // A server whose default is the old escaping: a backslash in a value would warn.
    fixture.target().integration("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET "
                                 "standard_conforming_strings = off', current_database()); END $$");
    QTemporaryDir dir;
    DiagnosticLog::install(dir.filePath("diagnostics.log"), 1024 * 1024, QtFatalMsg);
    {
        auto connection = fixture.openConnection();
        connection->beginWrite();
        connection->insertRow("EQVPLFI", {"NCODIPLFI", "NCODIEQVP", "NCODIEMPR"},
                              {7, QString("A\\B'"), 1});
        connection->commitWrite();
        connection->query("DO $$ BEGIN RAISE NOTICE 'aviso del servidor'; END $$", {});
        const ResultSet stored =
            connection->query("SELECT NCODIEQVP FROM EQVPLFI WHERE NCODIPLFI = 7", {});
        QCOMPARE(stored.rows.front().value(0).toString(), QString("A\\B'"));
    }
    DiagnosticLog::uninstall();
    QFile log(dir.filePath("diagnostics.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    QVERIFY2(written.contains("quendal.database: aviso del servidor: NOTICE:  aviso del servidor"),
             qPrintable(written));
    QVERIFY2(!written.contains("nonstandard use"), qPrintable(written));
}

void TestPostgresqlConnection::sessionSettingsAndTheIdentifiersApplicationName() {
    SchemaFixture fixture;
    // The name a site gives in the identifier stays the session's; who writes, for the
    // history, is the tool's own.
    auto connection =
        openDatabaseConnection(fixture.connectIdentifier() + "?application_name=informe-nocturno",
                               "QUENDAL_INTEGRA", fixture.password());
    const ResultSet set = connection->query(
        "SELECT current_setting('application_name'), current_setting('quendal.cliente'), "
        "current_setting('default_transaction_read_only'), current_setting('search_path')",
        {});
    const QList<QVariant>& row = set.rows.front();
    QCOMPARE(row.value(0).toString(), QString("informe-nocturno"));
    QCOMPARE(row.value(1).toString(),
             QString("%1 (%2@%3)")
                 .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), accountName(),
                      machineName()));
    QCOMPARE(row.value(2).toString(), QString("off"));
    QCOMPARE(row.value(3).toString(), QString("\"QUENDAL_INTEGRA\", public"));
}

QUENDAL_GUILESS_TEST_MAIN(TestPostgresqlConnection)
#include "tst_postgresql_connection.moc"
