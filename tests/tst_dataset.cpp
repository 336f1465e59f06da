// Opening, refreshing and closing datasets on real schemas.
#include "database_connection.h"
#include "dataset.h"
#include "errors.h"
#include "guarded_test.h"
#include "schema_fixture.h"
#include "session.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// Every dataset under test is named odsPrueba and declares NCODIEMPR as an integer variable,
// whether or not its statement uses it. The name leads each dataset error message and prefixes
// component names, so field "a" gives "odsPruebaa".
DatasetDefinition definition(const QStringList& lines, const QList<FieldDef>& fields) {
    DatasetDefinition def;
    def.name = "odsPrueba";
    def.statementLines = lines;
    def.fields = fields;
    def.variables = {{"NCODIEMPR", VariableKind::Integer}};
    return def;
}

// Most tests read columns A and B of T through these two fields: an integer A and a text B of size
// 10.
const QList<FieldDef> twoFields = {FieldDef::integer("A", true), FieldDef::text("B", 10, false)};

} // namespace

// Qt Test runs init before and cleanup after each slot and each data row, so every case starts on
// a newly built T and a newly logged-on session.
class TestDataset : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openMatchesColumnsAndRowIdentity();
    void openFailures_data();
    void openFailures();
    void declaredColumnTypes_data();
    void declaredColumnTypes();
    void refreshRereadsAndMakesFirstCurrent();
    void refreshFailureKeepsRows();
    void variablesTakeEffectAtEveryOpen();
    void navigationStaysWithinRows();
    void logOffClosesEveryDataset();
    void openWithoutLogon();
    void bindsStandAlone_data();
    void bindsStandAlone();
    void reopenListsWhatTheTableHolds_data();
    void reopenListsWhatTheTableHolds();

private:
    std::unique_ptr<SchemaFixture> fixture;
    std::unique_ptr<Session> session;
};

// T gets three rows whose E values are 1, 2 and 1, so binding NCODIEMPR to 1 selects the rows with
// A 1 and 3, and 2 selects only A 2. The other engine's table text declares ROWID as an identity
// column, numbered in insert order, so statements selecting ROWID run on either engine. D is null
// in every row.
void TestDataset::init() {
    fixture = std::make_unique<SchemaFixture>();
    fixture->integration(
        SchemaFixture::forEngine("CREATE TABLE T (A INTEGER, B TEXT, C REAL, D, E INTEGER);",
                                 "CREATE TABLE T (A integer, B text, C real, D text, E integer,"
                                 "                ROWID bigint GENERATED ALWAYS AS IDENTITY);") +
        "INSERT INTO T VALUES (1, 'uno', 1.5, NULL, 1);"
        "INSERT INTO T VALUES (2, 'dos', 2.5, NULL, 2);"
        "INSERT INTO T VALUES (3, NULL, 3.5, NULL, 1);");
    fixture->grantRead("T");
    session = std::make_unique<Session>("OSCadaSession");
    fixture->logOn(*session);
}

void TestDataset::cleanup() {
    // The session is released before the fixture whose database it logged on to.
    session.reset();
    fixture.reset();
}

void TestDataset::openMatchesColumnsAndRowIdentity() {
    // The fields are declared as B, then a lowercase a, while the statement also returns C, D and
    // E. Fields are matched to columns by name, regardless of case and order, and extra columns
    // get no field, so asking for C throws.
    Dataset ds(
        *session,
        definition({"SELECT T.ROWID, T.*", "  FROM T", " WHERE E = :NCODIEMPR", " ORDER BY a"},
                   {FieldDef::text("B", 10, false), FieldDef::integer("a", true)}));
    ds.declareAndSet("NCODIEMPR", VariableKind::Integer, 1);
    QSignalSpy reset(&ds, &Dataset::rowsReset);
    ds.open();
    QCOMPARE(ds.state(), DatasetState::Browse);
    QVERIFY(ds.hasRowIdentity());
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(ds.currentIndex(), 0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(ds.fields().size(), size_t(2));
    QCOMPARE(ds.fieldByName("A").value(), QVariant(1));
    // An integer field yields an Int variant, not a 64-bit one, whatever width the engine reports
    // for the column.
    QCOMPARE(ds.fieldByName("A").value().typeId(), QMetaType::Int);
    QCOMPARE(ds.fieldByName("b").asString(), QString("uno"));
    // The first row by A is the row inserted first, so its ROWID is 1.
    QCOMPARE(ds.rowId(), QVariant(qlonglong(1)));
    ds.next();
    QCOMPARE(ds.fieldByName("A").asInteger(), 3);
    QVERIFY(ds.fieldByName("B").isNull());
    QCOMPARE(ds.fieldByName("A").componentName(), QString("odsPruebaa"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.fieldByName("C"));

    // After close the dataset holds no rows, yet fieldByName still answers, with null values
    // instead of an error.
    ds.close();
    QCOMPARE(ds.state(), DatasetState::Inactive);
    QCOMPARE(ds.recordCount(), 0);
    QVERIFY(ds.fieldByName("A").isNull());
}

// Each row opens a one-line statement against twoFields and expects the exact error text. The text
// is prefixed by the dataset name, except for errors the engine raises itself.
void TestDataset::openFailures_data() {
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing column") << "SELECT A FROM T"
                                    << "odsPrueba: Field 'B' not found";
    QTest::newRow("real column in an integer field")
        << "SELECT C A, B FROM T"
        << "odsPrueba: Type mismatch for field 'A', expecting: Integer actual: Float";
    QTest::newRow("text column in an integer field")
        << "SELECT B A, B FROM T"
        << "odsPrueba: Type mismatch for field 'A', expecting: Integer actual: String";
    QTest::newRow("integer column in a text field")
        << "SELECT A, A B FROM T"
        << "odsPrueba: Type mismatch for field 'B', expecting: String actual: Integer";
    QTest::newRow("computed real value")
        << "SELECT A / 2.0 A, B FROM T"
        << "odsPrueba: Type mismatch for field 'A', expecting: Integer actual: Float";
    // For A = 1 the product is 4294967296, past the 32-bit signed maximum of 2147483647, so the
    // column is reported as LargeInt rather than Integer.
    QTest::newRow("more than 32 bits")
        << "SELECT A * 4294967296 A, B FROM T"
        << "odsPrueba: Type mismatch for field 'A', expecting: Integer actual: LargeInt";
    // D is null in every row, so coalesce yields the text 'x' in a column with no declared type.
    QTest::newRow("text in an untyped column")
        << "SELECT coalesce(D, 'x') A, B FROM T"
        << "odsPrueba: Type mismatch for field 'A', expecting: Integer actual: String";
    // An engine error carries the engine's own message, which differs per engine and has no
    // dataset prefix.
    QTest::newRow("database error")
        << "SELECT A, B FROM NO_EXISTE"
        << SchemaFixture::forEngine("no such table: NO_EXISTE",
                                    "relation \"no_existe\" does not exist");
}

void TestDataset::openFailures() {
    QFETCH(QString, select);
    QFETCH(QString, message);
    Dataset ds(*session, definition({select}, twoFields));
    try {
        ds.open();
        QFAIL("the open succeeded");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), message);
    }
    // A failed open leaves the dataset closed and empty rather than half open.
    QCOMPARE(ds.state(), DatasetState::Inactive);
    QCOMPARE(ds.recordCount(), 0);
}

// Each row gives a declared column type, an optional value to insert, whether the field is an
// integer, and the expected error. An empty message means the open must succeed.
void TestDataset::declaredColumnTypes_data() {
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("integerField");
    QTest::addColumn<QString>("message");
    // Declared as a file or a server carried over from another system would declare them.
    const QString integerFits;
    const auto sqlOf = SchemaFixture::forEngine;
    QTest::newRow("NUMBER(9)") << sqlOf("NUMBER(9)", "numeric(9)") << "7" << true << integerFits;
    QTest::newRow("NUMERIC(9,0)") << sqlOf("NUMERIC(9,0)", "numeric(9,0)") << "7" << true
                                  << integerFits;
    QTest::newRow("BIGINT") << "BIGINT"
                            << "7" << true << integerFits;
    QTest::newRow("SMALLINT") << "SMALLINT"
                              << "7" << true << integerFits;
    QTest::newRow("VARCHAR2(10) text")
        << sqlOf("VARCHAR2(10)", "varchar(10)") << "'x'" << false << QString();
    // A declared type wrong for the field fails the open even with no row to look at.
    QTest::newRow("text in an integer field, empty table")
        << sqlOf("VARCHAR2(10)", "varchar(10)") << "" << true
        << "odsPrueba: Type mismatch for field 'C', expecting: Integer actual: String";
    QTest::newRow("real in an integer field, empty table")
        << sqlOf("DOUBLE PRECISION", "double precision") << "" << true
        << "odsPrueba: Type mismatch for field 'C', expecting: Integer actual: Float";
    QTest::newRow("integer in a text field, empty table")
        << sqlOf("NUMBER(9)", "numeric(9)") << "" << false
        << "odsPrueba: Type mismatch for field 'C', expecting: String actual: Integer";
    // A scale of 2 is reported as Float, so the integer field refuses it.
    QTest::newRow("decimals in an integer field")
        << sqlOf("NUMBER(9,2)", "numeric(9,2)") << "1.5" << true
        << "odsPrueba: Type mismatch for field 'C', expecting: Integer actual: Float";
}

void TestDataset::declaredColumnTypes() {
    QFETCH(QString, declared);
    QFETCH(QString, value);
    QFETCH(bool, integerField);
    QFETCH(QString, message);
    // Each data row creates its own TIPOS table. The name is free because init rebuilt the schema
    // before the row.
    fixture->integration(QString("CREATE TABLE TIPOS (C %1)").arg(declared));
    fixture->grantRead("TIPOS");
    // An empty value leaves TIPOS empty, so any type mismatch must come from the declared column
    // type alone.
    if (!value.isEmpty())
        fixture->integration(QString("INSERT INTO TIPOS VALUES (%1)").arg(value));
    const FieldDef field =
        integerField ? FieldDef::integer("C", false) : FieldDef::text("C", 10, false);
    Dataset ds(*session, definition({"SELECT C FROM TIPOS"}, {field}));
    try {
        ds.open();
        QCOMPARE(QString(), message);
        QCOMPARE(ds.recordCount(), value.isEmpty() ? 0 : 1);
        // Every integer row inserts 7, which must come back as an Int.
        if (integerField && !value.isEmpty())
            QCOMPARE(ds.fieldByName("C").value(), QVariant(7));
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestDataset::refreshRereadsAndMakesFirstCurrent() {
    Dataset ds(*session, definition({"SELECT ROWID, A, B FROM T ORDER BY A"}, twoFields));
    ds.open();
    ds.last();
    QCOMPARE(ds.currentIndex(), 2);
    // Another connection adds a row. The open dataset does not see it until refresh.
    fixture->integration("INSERT INTO T (A, B) VALUES (0, 'cero')");
    QCOMPARE(ds.recordCount(), 3);
    ds.refresh();
    QCOMPARE(ds.recordCount(), 4);
    // Refresh rereads the rows and moves to the first one, whatever row was current before. With
    // ORDER BY A, the first row is the new A = 0 row.
    QCOMPARE(ds.currentIndex(), 0);
    QCOMPARE(ds.fieldByName("B").asString(), QString("cero"));
}

void TestDataset::refreshFailureKeepsRows() {
    Dataset ds(*session, definition({"SELECT ROWID, A, B FROM T"}, twoFields));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.refresh());
    ds.open();
    // Renaming T makes the rereading statement fail. The dataset must stay in Browse with the
    // three rows it already read.
    fixture->integration("ALTER TABLE T RENAME TO T2");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.refresh());
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(ds.recordCount(), 3);
}

void TestDataset::variablesTakeEffectAtEveryOpen() {
    Dataset ds(*session, definition({"SELECT A, B FROM T WHERE E = :NCODIEMPR"}, twoFields));
    ds.declareAndSet("NCODIEMPR", VariableKind::Integer, 1);
    ds.open();
    QCOMPARE(ds.recordCount(), 2);
    // With no ROWID in the select list, the dataset has no row identity and rowId is null.
    QVERIFY(!ds.hasRowIdentity());
    QVERIFY(ds.rowId().isNull());
    ds.declareAndSet("NCODIEMPR", VariableKind::Integer, 2);
    ds.open(); // already open: nothing happens
    QCOMPARE(ds.recordCount(), 2);
    // Refresh reruns the statement with the current variable values, so only the row with E = 2 is
    // left.
    ds.refresh();
    QCOMPARE(ds.recordCount(), 1);
    ds.close();
    // No row has E = 3, so the open succeeds with zero rows and a current index of -1.
    ds.declareAndSet("NCODIEMPR", VariableKind::Integer, 3);
    ds.open();
    QCOMPARE(ds.recordCount(), 0);
    QCOMPARE(ds.currentIndex(), -1);
}

void TestDataset::navigationStaysWithinRows() {
    Dataset ds(*session, definition({"SELECT A, B FROM T ORDER BY A"}, twoFields));
    ds.open();
    // currentChanged fires only when the index really changes. Prior at the first row and next at
    // the last do nothing, so only moveTo and first are counted.
    QSignalSpy moved(&ds, &Dataset::currentChanged);
    ds.prior();
    QCOMPARE(ds.currentIndex(), 0);
    // A target past the end is clamped to the last row, which is index 2 of 3.
    ds.moveTo(10);
    QCOMPARE(ds.currentIndex(), 2);
    ds.next();
    QCOMPARE(ds.currentIndex(), 2);
    ds.first();
    QCOMPARE(ds.currentIndex(), 0);
    QCOMPARE(moved.count(), 2);
    // valueAt takes a row and a column index. Row 1, first column, is A = 2, and a row past the
    // end reads as null.
    QCOMPARE(ds.valueAt(1, 0), QVariant(2));
    QVERIFY(ds.valueAt(5, 0).isNull());
}

void TestDataset::logOffClosesEveryDataset() {
    Dataset first(*session, definition({"SELECT A, B FROM T"}, twoFields));
    Dataset second(*session, definition({"SELECT A, B FROM T"}, twoFields));
    first.open();
    second.open();
    // Logging off closes every dataset opened on the session, and opening again fails until a new
    // logon.
    session->logOff();
    QVERIFY(!session->isConnected());
    QVERIFY(!first.isActive());
    QVERIFY(!second.isActive());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, first.open());
}

void TestDataset::openWithoutLogon() {
    // This session never logs on, so the open fails with the session's message, which has no
    // dataset name before it.
    Session loggedOff("otra");
    Dataset ds(loggedOff, definition({"SELECT A, B FROM T"}, twoFields));
    try {
        ds.open();
        QFAIL("opened without a logon");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), QString("Not logged on"));
    }
}

// Each row runs a statement with positional ? marks straight through the connection. result holds
// the first row's values joined by blanks, "error" to accept any failure, or the start of the
// expected error text.
void TestDataset::bindsStandAlone_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("binds");
    QTest::addColumn<QString>("result"); // the values of the row, or the error's beginning
    // With -5 bound, 1 - (-5) is 6. The value is passed as a value, so the minus before the mark
    // and the number's own minus never join into a comment marker.
    QTest::newRow("a negative value after a minus")
        << "SELECT 1 -?, 2" << QVariantList{-5} << "6 2";
    QTest::newRow("a text value after a quoted text")
        << "SELECT 'a'?" << QVariantList{"b"} << "error";
    QTest::newRow("a text value after a letter that makes escape strings")
        << "SELECT E?" << QVariantList{"x"} << "error";
    QTest::newRow("a value with no mark to take it")
        << "SELECT ?" << QVariantList{1, 2} << "ORA-01006: bind variable does not exist";
    QTest::newRow("a mark with no value")
        << "SELECT ?, ?" << QVariantList{1} << "ORA-01008: not all variables bound";
    // The ? inside the comment is not a mark, so the single value goes to the outer one.
    QTest::newRow("a mark in a comment takes none") << "SELECT /* ? */ ?" << QVariantList{3} << "3";
}

void TestDataset::bindsStandAlone() {
    QFETCH(QString, text);
    QFETCH(QVariantList, binds);
    QFETCH(QString, result);
    try {
        const ResultSet rows = session->connection().query(text, binds);
        QStringList values;
        // Each statement here yields a single row, so only the first is read.
        for (const QVariant& value : rows.rows.front())
            values << value.toString();
        QCOMPARE(values.join(' '), result);
    } catch (const DatabaseError& error) {
        QVERIFY2(result == "error" || error.message().startsWith(result),
                 qPrintable(error.message()));
    }
}

// Each of the four cases runs twice: once with pending Qt events handled between close and reopen,
// once without. between is a statement another session runs, "save" for a row the dataset itself
// posts, or empty.
void TestDataset::reopenListsWhatTheTableHolds_data() {
    QTest::addColumn<bool>("eventEnds");
    QTest::addColumn<QString>("between");
    for (bool eventEnds : {false, true}) {
        const char* when = eventEnds ? "after the event" : "in the same event";
        QTest::addRow("nothing between, %s", when) << eventEnds << "";
        QTest::addRow("another session inserts, %s", when)
            << eventEnds << "INSERT INTO T (A, B, E) VALUES (4, 'cuatro', 1)";
        QTest::addRow("another session changes a row, %s", when)
            << eventEnds << "UPDATE T SET B = 'otro' WHERE A = 2";
        QTest::addRow("a row saved in memory first, %s", when) << eventEnds << "save";
    }
}

void TestDataset::reopenListsWhatTheTableHolds() {
    QFETCH(bool, eventEnds);
    QFETCH(QString, between);
    // On PostgreSQL, insert on T is granted explicitly, since this test writes to T through the
    // dataset.
    if (SchemaFixture::isPostgresql())
        fixture->integration("GRANT INSERT ON T TO \"QUENDAL_INTEGRA\"");
    DatasetDefinition def = definition({"SELECT ROWID, A, B FROM T ORDER BY A"}, twoFields);
    def.updatingTable = "T";
    Dataset ds(*session, def);
    ds.open();
    if (between == "save") {
        // The saved row has A = 9 and a null B, which is listed as "9 ". A null from valueAt reads
        // as an empty string, matching COALESCE(B, '') on the table side.
        ds.insert();
        ds.fieldByName("A").setAsInteger(9);
        ds.post();
    }
    ds.close();
    if (eventEnds)
        QCoreApplication::processEvents();
    if (!between.isEmpty() && between != "save")
        fixture->integration(between);
    ds.open();
    QStringList listed;
    for (int row = 0; row < ds.recordCount(); ++row)
        listed << ds.valueAt(row, 0).toString() + ' ' + ds.valueAt(row, 1).toString();
    // The reopened dataset must list exactly what T holds now, including rows another session
    // added or changed after the close.
    QCOMPARE(listed,
             fixture->integrationColumn("SELECT A || ' ' || COALESCE(B, '') FROM T ORDER BY A"));
    // The rows listed are whole rows that can be written.
    ds.last();
    ds.insert();
    ds.fieldByName("A").setAsInteger(10);
    ds.post();
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM T WHERE A = 10"), 1);
}

QUENDAL_GUILESS_TEST_MAIN(TestDataset)
#include "tst_dataset.moc"
