// Values as a server holds them, read back through the tool's reading of rows: natively and
// through ODBC, each of which reads the rows by its own means.
#include "database_connection.h"
#include "guarded_test.h"
#include "logon_presets.h"
#include "schema_fixture.h"

#include <QTest>

class TestServerValues : public QObject {
    Q_OBJECT
private slots:
    void columnTypes_data();
    void columnTypes();
    void bulkInsertKeepsEachKindOfValue();
};

void TestServerValues::columnTypes_data() {
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("fetched");
    const int integer = int(ColumnType::Integer);
    const int real = int(ColumnType::Float);
    const int text = int(ColumnType::Text);
    QTest::newRow("integer") << "integer"
                             << "7" << integer << QVariant(qlonglong(7));
    QTest::newRow("smallint") << "smallint"
                              << "-7" << integer << QVariant(qlonglong(-7));
    QTest::newRow("bigint beyond 32 bits")
        << "bigint"
        << "9000000000" << integer << QVariant(qlonglong(9000000000));
    QTest::newRow("numeric(9)") << "numeric(9)"
                                << "123456789" << integer << QVariant(qlonglong(123456789));
    QTest::newRow("numeric(9,0) negative") << "numeric(9,0)"
                                           << "-5" << integer << QVariant(qlonglong(-5));
    QTest::newRow("numeric(12,2)") << "numeric(12,2)"
                                   << "1.5" << real << QVariant(1.5);
    QTest::newRow("real") << "real"
                          << "1.5" << real << QVariant(1.5);
    QTest::newRow("double precision") << "double precision"
                                      << "-0.125" << real << QVariant(-0.125);
    QTest::newRow("varchar") << "varchar(6)"
                             << "'ÑANDÚ'" << text << QVariant("ÑANDÚ");
    QTest::newRow("empty text") << "varchar(6)"
                                << "''" << text << QVariant("");
    QTest::newRow("null text") << "varchar(6)"
                               << "NULL" << text << QVariant();
    QTest::newRow("null number") << "integer"
                                 << "NULL" << integer << QVariant();
    // Longer than any piece a driver hands over at once, with characters of two and four
    // bytes across the pieces' ends.
    const QString longText = QString("añ€😀").repeated(700) + "fin";
    QTest::newRow("long text") << "text"
                               << "'" + longText + "'" << text << QVariant(longText);
    // Texts read into buffers of the size the driver declares: at that size in characters
    // of four bytes, and beyond the size it declares for a text of unknown length.
    QTest::newRow("varchar at its size in characters of four bytes")
        << "varchar(4)"
        << "'😀😀😀😀'" << text << QVariant("😀😀😀😀");
    const QString unsized = QString("ñ").repeated(600) + "fin";
    QTest::newRow("varchar of no size holding more than drivers assume")
        << "varchar"
        << "'" + unsized + "'" << text << QVariant(unsized);
    QTest::newRow("tab, line end and backslash")
        << "text"
        << "E'a\\tb\\nc\\\\d'" << text << QVariant("a\tb\nc\\d");
}

void TestServerValues::columnTypes() {
    QFETCH(QString, declared);
    QFETCH(QString, value);
    QFETCH(int, type);
    QFETCH(QVariant, fetched);
    SchemaFixture fixture;
    fixture.integration(
        QString("CREATE TABLE T (C %1); INSERT INTO T VALUES (%2);").arg(declared, value));
    fixture.grantRead("T");
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), LogonPresets::userName,
                                             LogonPresets::password);
    SchemaFixture::expectEngine(*connection);
    const ResultSet result = connection->query("SELECT C FROM T", {});
    QCOMPARE(int(result.columns.at(0).type), type);
    const QVariant actual = result.rows.at(0).at(0);
    QCOMPARE(actual.isNull(), fetched.isNull());
    if (!fetched.isNull()) {
        QCOMPARE(actual.typeId(), fetched.typeId());
        QCOMPARE(actual, fetched);
    }
}

void TestServerValues::bulkInsertKeepsEachKindOfValue() {
    SchemaFixture fixture;
    fixture.integration(QString("CREATE TABLE T (N bigint, R double precision, S varchar(10)); "
                                "GRANT SELECT, INSERT ON T TO \"%1\";")
                            .arg(LogonPresets::userName));
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), LogonPresets::userName,
                                             LogonPresets::password);
    SchemaFixture::expectEngine(*connection);
    // More rows than one statement holds; whole and real numbers in one column; nulls; texts
    // that mean something in a list of values or an array's text; a real number that needs
    // every digit.
    std::vector<QList<QVariant>> rows;
    for (int i = 0; i < 5100; ++i)
        rows.push_back({qlonglong(9000000000) + i, i % 2 ? QVariant(i + 0.5) : QVariant(i),
                        QString("ñ%1").arg(i)});
    rows.push_back({QVariant(), QVariant(), QVariant()});
    const QStringList texts{"NULL",   "",      " a ", "a,b",     "{x}", "\"q\"",
                            "back\\", "'; --", "\\N", "a\nb\tc", "€😀"};
    for (int i = 0; i < texts.size(); ++i)
        rows.push_back({i + 1, 0.1 + 0.2, texts.at(i)});
    connection->beginWrite();
    connection->insertRows("T", {"N", "R", "S"}, rows);
    connection->commitWrite();
    const auto text = [&connection](const QString& sql) {
        return connection->query(sql, {}).rows.at(0).at(0).toString();
    };
    QCOMPARE(text("SELECT COUNT(*) FROM T"), QString::number(5101 + texts.size()));
    QCOMPARE(text("SELECT R || ' ' || S FROM T WHERE N = 9000000003"), QString("3.5 ñ3"));
    QCOMPARE(text("SELECT R || ' ' || S FROM T WHERE N = 9000005098"), QString("5098 ñ5098"));
    for (int i = 0; i < texts.size(); ++i) {
        const QList<QVariant> row =
            connection->query("SELECT S, R FROM T WHERE N = ?", {i + 1}).rows.at(0);
        QCOMPARE(row.at(0).toString(), texts.at(i));
        // Every digit: QCOMPARE would take a near value.
        QVERIFY2(row.at(1).toDouble() == 0.1 + 0.2, qPrintable(row.at(1).toString()));
    }
    QCOMPARE(text("SELECT COUNT(*) FROM T WHERE N IS NULL AND R IS NULL AND S IS NULL"),
             QString("1"));
}

QUENDAL_GUILESS_TEST_MAIN(TestServerValues)
#include "tst_server_values.moc"
