// Logging on to a folder of SQLite schema files, attached schemas and LPAD.
#include "database_connection.h"
#include "errors.h"
#include "schema_fixture.h"

#include <QDir>
#include <QTest>

class TestSqliteConnection : public QObject {
    Q_OBJECT
private slots:
    void logonRefusals_data();
    void logonRefusals();
    void userAndFolderInAnyCase();
    void otherSchemasAreAttachedReadOnly();
    void lpad_data();
    void lpad();
    void databaseErrorsKeepTheirText();
};

void TestSqliteConnection::logonRefusals_data() {
    QTest::addColumn<QString>("folderSuffix");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    const QString denied = "ORA-01017: invalid username/password; logon denied";
    QTest::newRow("unknown user") << ""
                                  << "NADIE" << denied;
    QTest::newRow("empty user") << ""
                                << "" << denied;
    QTest::newRow("path in user name") << ""
                                       << "../QUENDAL_INTEGRA" << denied;
    QTest::newRow("missing folder")
        << "/missing"
        << "QUENDAL_INTEGRA"
        << "ORA-12154: TNS:could not resolve the connect identifier specified";
}

void TestSqliteConnection::logonRefusals() {
    QFETCH(QString, folderSuffix);
    QFETCH(QString, user);
    QFETCH(QString, message);
    SchemaFixture fixture;
    const QStringList before = QDir(fixture.folder()).entryList(QDir::Files);
    try {
        openDatabaseConnection(fixture.connectIdentifier() + folderSuffix, user, "CUALQUIERA");
        QFAIL("the logon was accepted");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(QDir(fixture.folder()).entryList(QDir::Files), before);
}

void TestSqliteConnection::userAndFolderInAnyCase() {
    SchemaFixture fixture;
    fixture.integration("INSERT INTO EQVEMPR VALUES (1, 'Uno')");
    fixture.erp("INSERT INTO BALDEPR VALUES (1, 'Uno')");
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), "quendal_integra", "");
    const ResultSet result = connection->query("SELECT COUNT(*) FROM EQVEMPR", {});
    QCOMPARE(result.rows.at(0).at(0).toInt(), 1);
    // A folder typed in capitals is found all the same, with its attached schemas.
    auto typed =
        openDatabaseConnection(fixture.connectIdentifier().toUpper(), "QUENDAL_INTEGRA", "");
    QCOMPARE(typed->query("SELECT COUNT(*) FROM ERPDB.BALDEPR", {}).rows.at(0).at(0).toInt(), 1);
}

void TestSqliteConnection::otherSchemasAreAttachedReadOnly() {
    SchemaFixture fixture;
    fixture.erp("INSERT INTO BALDEPR VALUES (7, 'Siete')");
    auto connection = openDatabaseConnection(" SQLITE:" + fixture.folder(), "QUENDAL_INTEGRA", "");
    for (const char* name : {"ERPDB.BALDEPR", "erpdb.BALDEPR", "Erpdb.baldepr"}) {
        const ResultSet result =
            connection->query(QString("SELECT CNOMEDEPR FROM %1").arg(name), {});
        QCOMPARE(result.rows.at(0).at(0).toString(), QString("Siete"));
    }
    QVERIFY_THROWS_EXCEPTION(DatabaseError, connection->query("DELETE FROM ERPDB.BALDEPR", {}));
}

void TestSqliteConnection::lpad_data() {
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<QVariant>("length");
    QTest::addColumn<QVariant>("pad");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("7") << QVariant(7) << QVariant(3) << QVariant(0) << QVariant("007");
    QTest::newRow("42") << QVariant(42) << QVariant(3) << QVariant(0) << QVariant("042");
    QTest::newRow("1234 is cut") << QVariant(1234) << QVariant(3) << QVariant(0) << QVariant("123");
    QTest::newRow("exact") << QVariant(123) << QVariant(3) << QVariant(0) << QVariant("123");
    QTest::newRow("negative") << QVariant(-5) << QVariant(3) << QVariant(0) << QVariant("0-5");
    QTest::newRow("pad repeats") << QVariant("x") << QVariant(6) << QVariant("ab")
                                 << QVariant("ababax");
    QTest::newRow("characters, not bytes")
        << QVariant("ñ") << QVariant(3) << QVariant("é") << QVariant("ééñ");
    QTest::newRow("cut counts characters")
        << QVariant("ñandú") << QVariant(4) << QVariant(" ") << QVariant("ñand");
    QTest::newRow("null text") << QVariant() << QVariant(3) << QVariant(0) << QVariant();
    QTest::newRow("zero length") << QVariant(7) << QVariant(0) << QVariant(0) << QVariant();
    QTest::newRow("empty text is null") << QVariant("") << QVariant(3) << QVariant(0) << QVariant();
}

void TestSqliteConnection::lpad() {
    QFETCH(QVariant, text);
    QFETCH(QVariant, length);
    QFETCH(QVariant, pad);
    QFETCH(QVariant, expected);
    SchemaFixture fixture;
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), "QUENDAL_INTEGRA", "");
    const QVariant result =
        connection->query("SELECT LPAD(?, ?, ?)", {text, length, pad}).rows.at(0).at(0);
    QCOMPARE(result.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(result.toString(), expected.toString());
}

void TestSqliteConnection::databaseErrorsKeepTheirText() {
    SchemaFixture fixture;
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), "QUENDAL_INTEGRA", "");
    try {
        connection->query("SELECT * FROM NOPE.BALDEPR", {});
        QFAIL("the query ran");
    } catch (const DatabaseError& error) {
        QVERIFY2(error.message().contains("NOPE.BALDEPR"), qPrintable(error.message()));
    }
    // Two arguments take the blank as pad, as Oracle does.
    QCOMPARE(connection->query("SELECT LPAD('a', 3)", {}).rows.at(0).at(0).toString(),
             QString("  a"));
}

QTEST_GUILESS_MAIN(TestSqliteConnection)
#include "tst_sqlite_connection.moc"
