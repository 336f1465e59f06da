// Inserting, editing and deleting equivalence rows with two real sessions on one database.
#include "dataset.h"
#include "dataset_values.h"
#include "equivalence_datasets.h"
#include "errors.h"
#include "guarded_test.h"
#include "messages.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "schema_fixture.h"
#include "session.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// These are the conflict messages that delete, edit and post raise. The tests compare them
// exactly.
const QString deleted = "Record has been deleted by another user";
const QString changed = "Record has been changed by another user";
const QString locked = "Record is locked by another user";

// One user of the tool: a session with the product-discount and financing-plan datasets
// open for company 1.
struct User {
    // Members are built in declaration order, so the session exists before both datasets that hold
    // it. The logon must come before the opens, since opening without a logon fails. Two Users are
    // two separate sessions on one database.
    explicit User(const SchemaFixture& fixture)
        : session("OSCadaSession")
        , discounts(session, EquivalenceDatasets::ODSDePr())
        , plans(session, EquivalenceDatasets::odsEQVPLFI()) {
        fixture.logOn(session);
        abrirComUsuarioEEmpresa(discounts, "ERPDB", 1);
        abrirComEmpresa(plans, 1);
    }
    Session session;
    Dataset discounts;
    Dataset plans;
};

// A failed post throws out of here and leaves the dataset in Insert with the typed values, which
// several tests then correct and post again.
void insertDiscount(Dataset& ds, QVariant other, QVariant quendal, QVariant company = 1) {
    ds.insert();
    ds.fieldByName("NCODIEQVD").setValue(other);
    ds.fieldByName("NCODIDEPR").setValue(quendal);
    ds.fieldByName("NCODIEMPR").setValue(company);
    ds.post();
}

} // namespace

// Each case gets a new fixture from init. count appends its argument to SELECT COUNT(*) FROM, so a
// table name may carry a WHERE clause.
class TestDatasetWrites : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void insertPostsAndCanBeDeletedAtOnce();
    void duplicateIsRefusedAndRolledBack();
    void financingPlanCodes_data();
    void financingPlanCodes();
    void fieldValuesAreChecked_data();
    void fieldValuesAreChecked();
    void deleteConflicts_data();
    void deleteConflicts();
    void editConflictsAsTheEditStarts();
    void editPostsOnlyChangedColumns();
    void editedPostOnLockedRowFailsAtOnce();
    void editWritesOnlyWhatTheUserChanged_data();
    void editWritesOnlyWhatTheUserChanged();
    void movingPostsThePendingRecordFirst();
    void failedDeleteKeepsWhatWasTyped();
    void textIsKeptExactlyAsStored();
    void cancelDiscardsInsertAndRestoresEdit();
    void readOnlyDatasetsAndStates();
    void afterPostRefreshesJoinedDataset_data();
    void afterPostRefreshesJoinedDataset();

private:
    std::unique_ptr<SchemaFixture> fixture;
    qlonglong count(const QString& table) const {
        return fixture->integrationNumber("SELECT COUNT(*) FROM " + table);
    }
};

// Company 1 starts with two discount mappings: 101 for NCODIDEPR 1 and 102 for NCODIDEPR 2. Plan 7
// is mapped to CT, and plan 8 is left unmapped for the inserts below.
void TestDatasetWrites::init() {
    fixture = std::make_unique<SchemaFixture>();
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Pronto pago'), (2, 'Volumen'), (3, 'Socio')");
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Uno'), (2, 'Dos');"
                         "INSERT INTO EQVDEPR VALUES (1, 101, 1), (2, 102, 1);"
                         "INSERT INTO CFGPLFI VALUES (7, 'NORTE'), (8, 'SUR');"
                         "INSERT INTO EQVPLFI VALUES (7, 'CT', 1);");
}

void TestDatasetWrites::cleanup() {
    fixture.reset();
}

void TestDatasetWrites::insertPostsAndCanBeDeletedAtOnce() {
    User user(*fixture);
    Dataset& ds = user.discounts;
    // With the second record current, the new record takes index 1, and recordCount already counts
    // it before any post.
    ds.moveTo(1);
    QSignalSpy inserted(&ds, &Dataset::recordInserted);
    ds.insert();
    QCOMPARE(ds.state(), DatasetState::Insert);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(ds.currentIndex(), 1); // before the record that was current
    QCOMPARE(ds.recordCount(), 3);
    QVERIFY(ds.fieldByName("NCODIEQVD").isNull());
    ds.fieldByName("NCODIEQVD").setAsString("0");
    // Text input is trimmed before conversion, so " 3 " is stored as 3.
    ds.fieldByName("NCODIDEPR").setAsString(" 3 ");
    ds.fieldByName("NCODIEMPR").setAsInteger(1);
    ds.post();
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(count("EQVDEPR WHERE NCODIEQVD = 0 AND NCODIDEPR = 3 AND NCODIEMPR = 1"), 1);
    // The posted record gets its row id at once, which is what lets deleteRecord find the row
    // without a refresh.
    QVERIFY(!ds.rowId().isNull());
    QCOMPARE(ds.fieldByName("NCODIEQVD").value(), QVariant(0));
    // Not read back: the description shows after a refresh.
    QVERIFY(ds.fieldByName("DESC_QUENDAL").isNull());

    ds.deleteRecord();
    QCOMPARE(count("EQVDEPR"), 2);
    QCOMPARE(ds.recordCount(), 2);

    // Rereading fills the joined description, and 3 is the BALDEPR code named Socio.
    insertDiscount(ds, 55, 3);
    ds.refresh();
    QVERIFY(columnValues(ds, "DESC_QUENDAL").contains("Socio"));
}

void TestDatasetWrites::duplicateIsRefusedAndRolledBack() {
    User user(*fixture);
    User other(*fixture);
    // messageOf returns the thrown message, or an empty one when nothing throws. The duplicate key
    // 101 of company 1 is refused, nothing is written, and the record stays in Insert with both
    // typed values.
    const QString message = messageOf([&] { insertDiscount(user.discounts, 101, 3); });
    QCOMPARE(message, SchemaFixture::forEngine("ORA-00001: unique constraint (EQVDEPR) violated",
                                               "ORA-00001: unique constraint (EQVDEPR_UK_OTRO) "
                                               "violated"));
    QCOMPARE(count("EQVDEPR WHERE NCODIEQVD = 101"), 1);
    QCOMPARE(user.discounts.state(), DatasetState::Insert);
    QCOMPARE(user.discounts.fieldByName("NCODIEQVD").asInteger(), 101);
    QCOMPARE(user.discounts.fieldByName("NCODIDEPR").asInteger(), 3);

    // A mapping another session stored meanwhile fails the same way.
    insertDiscount(other.discounts, 300, 3);
    // The other session's 300 makes 300 a duplicate too, and 301 then posts. The count goes from 2
    // rows at start, to 3 after the other post, to 4 after this one.
    user.discounts.fieldByName("NCODIEQVD").setValue(300);
    QVERIFY(messageOf([&] { user.discounts.post(); }).startsWith("ORA-00001"));
    QCOMPARE(count("EQVDEPR"), 3);
    user.discounts.fieldByName("NCODIEQVD").setValue(301);
    user.discounts.post();
    QCOMPARE(count("EQVDEPR"), 4);
    // The other company may map the same code.
    insertDiscount(user.discounts, 101, 1, 2);
    QCOMPARE(count("EQVDEPR WHERE NCODIEQVD = 101"), 2);
}

// Codes lose trailing blanks before the write. Text left empty or all blanks is written as null
// and refused, so stored is unused in those rows.
void TestDatasetWrites::financingPlanCodes_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");
    QTest::newRow("six characters") << "ABC123"
                                    << ""
                                    << "ABC123";
    // Six accented letters fit, so the length limit counts characters, not encoded bytes.
    QTest::newRow("six accented characters") << "ÑANDÚÁ"
                                             << ""
                                             << "ÑANDÚÁ";
    QTest::newRow("trailing blanks cut") << "AB  "
                                         << ""
                                         << "AB";
    QTest::newRow("only blanks") << "   "
                                 << "ORA-01400: cannot insert NULL into (EQVPLFI.NCODIEQVP)"
                                 << "";
    QTest::newRow("empty") << ""
                           << "ORA-01400: cannot insert NULL into (EQVPLFI.NCODIEQVP)"
                           << "";
}

void TestDatasetWrites::financingPlanCodes() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    User user(*fixture);
    Dataset& ds = user.plans;
    // Plan 8 is used because plan 7 is already mapped at start.
    ds.insert();
    ds.fieldByName("NCODIPLFI").setValue(8);
    ds.fieldByName("NCODIEQVP").setAsString(code);
    ds.fieldByName("NCODIEMPR").setValue(1);
    QCOMPARE(messageOf([&] { ds.post(); }), message);
    if (message.isEmpty()) {
        QCOMPARE(count(QString("EQVPLFI WHERE NCODIEQVP = '%1'").arg(stored)), 1);
        QCOMPARE(ds.state(), DatasetState::Browse);
    } else {
        // A refused post writes nothing, leaving only the starting row. The field still shows
        // exactly what was typed, blanks included.
        QCOMPARE(count("EQVPLFI"), 1);
        QCOMPARE(ds.state(), DatasetState::Insert);
        QCOMPARE(ds.fieldByName("NCODIEQVP").asString(), code);
    }
}

// setValue checks each value as it is given. Expected messages are matched by their start, with or
// without the opening quote.
void TestDatasetWrites::fieldValuesAreChecked_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("letters") << "NCODIEQVM" << QVariant("12a")
                             << "'12a' is not a valid integer value for field 'NCODIEQVM'";
    // The integer range is signed 32 bits: -2147483648 fits, while 2147483648 and -2147483649 do
    // not. A leading plus sign is accepted.
    QTest::newRow("past 32 bits") << "NCODIEQVM" << QVariant("2147483648")
                                  << "'2147483648' is not a valid integer value for field "
                                     "'NCODIEQVM'";
    QTest::newRow("below 32 bits") << "NCODIEQVM" << QVariant(qlonglong(-2147483649LL))
                                   << "'-2147483649' is not a valid integer value for field";
    QTest::newRow("fraction") << "NCODIEQVM" << QVariant(1.5)
                              << "'1.5' is not a valid integer value";
    QTest::newRow("lowest fits") << "NCODIEQVM" << QVariant("-2147483648") << "";
    QTest::newRow("sign") << "NCODIEQVM" << QVariant("+15") << "";
    QTest::newRow("seven characters") << "NCODIEQVP" << QVariant("1234567")
                                      << "'1234567' is too long for field 'NCODIEQVP': at most 6 "
                                         "characters";
    QTest::newRow("seven accented")
        << "NCODIEQVP" << QVariant("ñññññññ") << "'ñññññññ' is too long for field 'NCODIEQVP'";
    // Each of these characters takes two UTF-16 units, 12 units in all, and the value is accepted
    // because the limit of 6 counts characters.
    QTest::newRow("outside the basic plane") << "NCODIEQVP" << QVariant("𝄞𝄞𝄞𝄞𝄞𝄞") << "";
    QTest::newRow("NUL after the digits")
        << "NCODIEQVM" << QVariant(QString("46") + QChar(0) + "abc")
        << QString("'46\\u0000abc' is not a valid integer value for field 'NCODIEQVM'");
    // A lone high surrogate is refused. The expected text starts after the opening quote, which
    // the matching allows.
    QTest::newRow("half a surrogate pair")
        << "NCODIEQVP" << QVariant(QString(QChar(0xD800)) + "A")
        << QString(QChar(0xD800)) + "A' holds a character that cannot be stored";
    // A 5000-character value is quoted by its first 40 characters and an ellipsis.
    QTest::newRow("a long value is quoted by its start")
        << "NCODIEQVP" << QVariant(QString(5000, 'x'))
        << "'" + QString(40, 'x') + "…' is too long for field 'NCODIEQVP': at most 6 characters";
    QTest::newRow("read-only") << "CNOMEMUNI" << QVariant("x")
                               << "Field 'CNOMEMUNI' cannot be modified";
}

void TestDatasetWrites::fieldValuesAreChecked() {
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    Session session("s");
    fixture->logOn(session);
    DatasetDefinition plans = EquivalenceDatasets::odsEQVPLFI();
    DatasetDefinition cities = EquivalenceDatasets::odsEQVMUNI();
    // The third city field is made read-only in this copy of the definition. The read-only row
    // expects the refusal for CNOMEMUNI.
    cities.fields[2].readOnly = true;
    Dataset planSet(session, plans);
    Dataset citySet(session, cities);
    // NCODIEQVP belongs to the plan dataset, and every other field is tried on the city dataset.
    Dataset& ds = field == "NCODIEQVP" ? planSet : citySet;
    abrirComEmpresa(ds, 1);
    ds.insert();
    // A valid value is set first, so a refused one can be shown to leave it in place. A read-only
    // field keeps whatever insert gave it.
    if (!ds.fieldByName(field).isReadOnly())
        ds.fieldByName(field).setValue(field == "NCODIEQVP" ? QVariant("OLD") : QVariant(9));
    const QVariant before = ds.fieldByName(field).value();
    const QString actual = messageOf([&] { ds.fieldByName(field).setValue(value); });
    if (message.isEmpty()) {
        QCOMPARE(actual, QString());
    } else {
        QVERIFY2(actual.startsWith(message) || actual.startsWith("'" + message),
                 qPrintable(actual));
        QCOMPARE(ds.fieldByName(field).value(), before);
    }
}

// otherSession is a statement run by another connection. An empty one means the row with 101 is
// locked instead.
void TestDatasetWrites::deleteConflicts_data() {
    QTest::addColumn<QString>("otherSession");
    QTest::addColumn<QString>("message");
    QTest::newRow("deleted") << "DELETE FROM EQVDEPR WHERE NCODIEQVD = 101" << deleted;
    QTest::newRow("changed") << "UPDATE EQVDEPR SET NCODIDEPR = 3 WHERE NCODIEQVD = 101" << changed;
    QTest::newRow("company changed")
        << "UPDATE EQVDEPR SET NCODIEMPR = 2 WHERE NCODIEQVD = 101" << changed;
    QTest::newRow("locked") << "" << locked;
}

void TestDatasetWrites::deleteConflicts() {
    QFETCH(QString, otherSession);
    QFETCH(QString, message);
    User user(*fixture);
    const qlonglong before = count("EQVDEPR");
    std::unique_ptr<SchemaFixture::Lock> lock;
    if (otherSession.isEmpty())
        lock = fixture->holdLock("EQVDEPR", "NCODIEQVD = 101");
    else
        fixture->integration(otherSession);
    // Only a DELETE by the other connection changes the count. From 2 at start, the deleted case
    // expects 1, then 0 after the final delete.
    const qlonglong expected = otherSession.startsWith("DELETE") ? before - 1 : before;
    // Each conflict refuses the delete and keeps the record in the dataset, still current with
    // 101.
    QCOMPARE(messageOf([&] { user.discounts.deleteRecord(); }), message);
    QCOMPARE(user.discounts.recordCount(), 2);
    QCOMPARE(user.discounts.fieldByName("NCODIEQVD").asInteger(), 101);
    lock.reset();
    QCOMPARE(count("EQVDEPR"), expected);
    // The session is usable again: the write was rolled back.
    user.discounts.moveTo(1);
    user.discounts.deleteRecord();
    QCOMPARE(count("EQVDEPR"), expected - 1);
}

// edit checks the current record against its row as it starts. A row changed or deleted by another
// session refuses the edit and leaves the dataset in Browse.
void TestDatasetWrites::editConflictsAsTheEditStarts() {
    User user(*fixture);
    Dataset& ds = user.discounts;
    fixture->integration("UPDATE EQVDEPR SET NCODIDEPR = 3 WHERE NCODIEQVD = 101");
    QCOMPARE(messageOf([&] { ds.edit(); }), changed);
    QCOMPARE(ds.state(), DatasetState::Browse);
    // Because the edit was refused, setting a field fails as outside Edit or Insert.
    QVERIFY(messageOf([&] {
                ds.fieldByName("NCODIDEPR").setValue(2);
            }).endsWith("Dataset not in edit or insert mode"));
    ds.moveTo(1);
    fixture->integration("DELETE FROM EQVDEPR WHERE NCODIEQVD = 102");
    QCOMPARE(messageOf([&] { ds.edit(); }), deleted);
    QCOMPARE(ds.state(), DatasetState::Browse);
    // The record of the deleted row stays in the dataset with its values.
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 102);
}

// Each trigger adds one UPDATED row naming its column whenever an UPDATE lists that column, so the
// count shows which columns a post sent. The second variant inserts through a function that runs
// with its owner's rights and the search path of its creation.
void TestDatasetWrites::editPostsOnlyChangedColumns() {
    // Triggers note each column that an UPDATE sets.
    QString triggers = SchemaFixture::forEngine(
        "CREATE TABLE UPDATED (COLS TEXT);",
        "CREATE TABLE UPDATED (COLS text);"
        "CREATE FUNCTION NOTE_UPDATE() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
        "  SET search_path FROM CURRENT AS $$ BEGIN "
        "  INSERT INTO UPDATED VALUES (TG_ARGV[0]); RETURN NULL; END $$;");
    for (const char* column : {"NCODIDEPR", "NCODIEQVD", "NCODIEMPR"})
        triggers += SchemaFixture::forEngine(
                        "CREATE TRIGGER T_%1 AFTER UPDATE OF %1 ON EQVDEPR BEGIN "
                        "  INSERT INTO UPDATED VALUES ('%1'); END;",
                        "CREATE TRIGGER T_%1 AFTER UPDATE OF %1 ON EQVDEPR FOR EACH ROW "
                        "  EXECUTE FUNCTION NOTE_UPDATE('%1');")
                        .arg(column);
    fixture->integration(triggers);
    User user(*fixture);
    Dataset& ds = user.discounts;
    ds.edit();
    QCOMPARE(ds.state(), DatasetState::Edit);
    ds.fieldByName("NCODIDEPR").setValue(1); // the same value: nothing changes
    {
        // Nothing changed, nothing sent: the other session's lock is not even met.
        auto lock = fixture->holdLock("EQVDEPR", "NCODIEQVD = 101");
        ds.post();
    }
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(count("UPDATED"), 0);

    ds.edit();
    ds.fieldByName("NCODIDEPR").setAsString("3");
    ds.post();
    // Only NCODIDEPR was changed, so it is the only column the UPDATE named.
    QCOMPARE(count("UPDATED"), 1);
    QCOMPARE(count("UPDATED WHERE COLS = 'NCODIDEPR'"), 1);
    QCOMPARE(count("EQVDEPR WHERE NCODIEQVD = 101 AND NCODIDEPR = 3"), 1);
    QCOMPARE(ds.fieldByName("NCODIDEPR").asInteger(), 3);

    // A change made by another session while editing is found at the post.
    ds.edit();
    ds.fieldByName("NCODIEQVD").setValue(111);
    // The other session changes NCODIDEPR, which the user did not touch. The post still finds the
    // row changed, stays in Edit and writes nothing.
    fixture->integration("UPDATE EQVDEPR SET NCODIDEPR = 2 WHERE NCODIEQVD = 101");
    QCOMPARE(messageOf([&] { ds.post(); }), changed);
    QCOMPARE(ds.state(), DatasetState::Edit);
    QCOMPARE(count("EQVDEPR WHERE NCODIEQVD = 111"), 0);
}

// A locked row makes the post fail with the locked message instead of waiting, and the typed 150
// is kept. Once the lock is gone, the same post goes through.
void TestDatasetWrites::editedPostOnLockedRowFailsAtOnce() {
    User user(*fixture);
    Dataset& ds = user.discounts;
    ds.edit();
    ds.fieldByName("NCODIEQVD").setValue(150);
    {
        auto lock = fixture->holdLock("EQVDEPR", "NCODIEQVD = 101");
        QCOMPARE(messageOf([&] { ds.post(); }), locked);
        QCOMPARE(ds.state(), DatasetState::Edit);
        QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 150);
    }
    ds.post();
    QCOMPARE(count("EQVDEPR WHERE NCODIEQVD = 150"), 1);
}

// stored is a count condition that must match one row after the post and none after the delete
// that ends each case.
void TestDatasetWrites::editWritesOnlyWhatTheUserChanged_data() {
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored");
    // Descriptions and codes that end in a blank, as another program may have stored them.
    QTest::newRow("described: description ends in a blank")
        << "ODSDePr"
        << "NCODIEQVD" << QVariant(111) << "EQVDEPR WHERE NCODIEQVD = 111 AND NCODIDEPR = 1";
    QTest::newRow("joined: name and code end in a blank")
        << "odsEQVPLFI"
        << "NCODIPLFI" << QVariant(9) << "EQVPLFI WHERE NCODIPLFI = 9 AND NCODIEQVP = 'AB '";
    // CNOMEPLFI comes from the joined table, so after the post the plan row must still be 7 with
    // code 'AB '.
    QTest::newRow("joined: the name is no column of the table")
        << "odsEQVPLFI"
        << "CNOMEPLFI" << QVariant("OTRO") << "EQVPLFI WHERE NCODIPLFI = 7 AND NCODIEQVP = 'AB '";
}

void TestDatasetWrites::editWritesOnlyWhatTheUserChanged() {
    QFETCH(QString, dataset);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    fixture->erp("UPDATE BALDEPR SET CNOMEDEPR = 'Pronto pago ' WHERE NCODIDEPR = 1");
    // 'AB ' and 'AB' are two codes: rewriting the first as the second would be a duplicate.
    fixture->integration("UPDATE CFGPLFI SET CNOMEPLFI = 'NORTE ' WHERE NCODIPLFI = 7;"
                         "INSERT INTO CFGPLFI VALUES (9, 'OESTE');"
                         "UPDATE EQVPLFI SET NCODIEQVP = 'AB ' WHERE NCODIPLFI = 7;"
                         "INSERT INTO EQVPLFI VALUES (8, 'AB', 1);");
    User user(*fixture);
    Dataset& ds = dataset == "ODSDePr" ? user.discounts : user.plans;
    // The loop then steps to the record for NCODIDEPR 1 or plan 7, whose stored text ends in a
    // blank.
    ds.refresh();
    while (ds.fieldByName(dataset == "ODSDePr" ? "NCODIDEPR" : "NCODIPLFI").asInteger() !=
           (dataset == "ODSDePr" ? 1 : 7))
        ds.next();
    ds.edit();
    ds.fieldByName(field).setValue(value);
    QCOMPARE(messageOf([&] { ds.post(); }), QString());
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(count(stored), 1);
    QCOMPARE(ds.fieldByName(field).value(), value);
    // The rest of the record as it was read, blanks and all.
    if (dataset == "ODSDePr")
        QCOMPARE(ds.fieldByName("DESC_QUENDAL").asString(), QString("Pronto pago "));
    else
        QCOMPARE(ds.fieldByName("NCODIEQVP").asString(), QString("AB "));
    // The row is still the record: it can be deleted without a refresh.
    ds.deleteRecord();
    QCOMPARE(count(stored), 0);
}

void TestDatasetWrites::movingPostsThePendingRecordFirst() {
    User user(*fixture);
    Dataset& ds = user.discounts;
    // A typed insert is written where it stands, then the move happens.
    ds.moveTo(1);
    ds.insert();
    ds.fieldByName("NCODIEQVD").setValue(150);
    ds.fieldByName("NCODIDEPR").setValue(3);
    ds.fieldByName("NCODIEMPR").setValue(1);
    // Moving posts the typed record first. It keeps the place it was inserted at, between 101 and
    // 102, rather than a sorted place.
    ds.moveTo(0);
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(ds.currentIndex(), 0);
    QCOMPARE(columnValues(ds, "NCODIEQVD"), QStringList({"101", "150", "102"}));
    QCOMPARE(count("EQVDEPR WHERE NCODIEQVD = 150"), 1);

    // A blank insert goes away: the rows after it keep their records.
    ds.moveTo(0);
    // An insert with nothing typed is dropped on the move, so last reaches 102 and the count is
    // back to 3.
    ds.insert();
    ds.last();
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(ds.recordCount(), 3);
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 102);

    // An edit is written before the move; one that fails stays, and nothing moves.
    ds.first();
    ds.edit();
    ds.fieldByName("NCODIEQVD").setValue(160);
    // The edit of the first record posts on next, turning 101 into 160.
    ds.next();
    QCOMPARE(count("EQVDEPR WHERE NCODIEQVD = 160"), 1);
    QCOMPARE(ds.currentIndex(), 1);
    ds.edit();
    ds.fieldByName("NCODIEQVD").setValue(160);
    // The second record's 160 duplicates the first's, so the post that last starts fails and the
    // move does not happen. The list shows both 160s while the edit is pending, and cancel brings
    // back 150.
    QVERIFY(messageOf([&] { ds.last(); }).startsWith("ORA-00001"));
    QCOMPARE(ds.state(), DatasetState::Edit);
    QCOMPARE(ds.currentIndex(), 1);
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 160);
    QCOMPARE(columnValues(ds, "NCODIEQVD"), QStringList({"160", "160", "102"}));
    ds.cancel();
    QCOMPARE(columnValues(ds, "NCODIEQVD"), QStringList({"160", "150", "102"}));
}

// A delete in Edit that hits the locked row fails without touching the pending edit. The dataset
// stays in Edit with 777, and both rows remain.
void TestDatasetWrites::failedDeleteKeepsWhatWasTyped() {
    User user(*fixture);
    Dataset& ds = user.discounts;
    ds.edit();
    ds.fieldByName("NCODIEQVD").setValue(777);
    {
        auto lock = fixture->holdLock("EQVDEPR", "NCODIEQVD = 101");
        QCOMPARE(messageOf([&] { ds.deleteRecord(); }), locked);
    }
    QCOMPARE(ds.state(), DatasetState::Edit);
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 777);
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(count("EQVDEPR"), 2);
    // Once the row is free, the delete takes the record and its pending edit.
    ds.deleteRecord();
    // The successful delete removed the row that held 101 and dropped the unposted 777, moving on
    // to the 102 record.
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(count("EQVDEPR WHERE NCODIEQVD IN (101, 777)"), 0);
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 102);
}

void TestDatasetWrites::textIsKeptExactlyAsStored() {
    User user(*fixture);
    Dataset& ds = user.plans;
    // A noncharacter, an accent, a character outside the basic plane: read back as sent,
    // so the record just inserted still matches its row and can be deleted at once.
    const QString code = QString("A") + QChar(0xFFFF) + "é" + QString::fromUtf8("𝄞");
    ds.insert();
    ds.fieldByName("NCODIPLFI").setValue(8);
    ds.fieldByName("NCODIEQVP").setValue(code);
    ds.fieldByName("NCODIEMPR").setValue(1);
    ds.post();
    ds.refresh();
    QVERIFY(columnValues(ds, "NCODIEQVP").contains(code));
    while (ds.fieldByName("NCODIEQVP").asString() != code)
        ds.next();
    QCOMPARE(messageOf([&] { ds.deleteRecord(); }), QString());
    // The count of 1 is the starting plan 7 row, so the inserted row was found and deleted.
    QCOMPARE(count("EQVPLFI"), 1);
}

// Cancelling an insert removes the pending record, emits recordRemoved once, and returns to the
// record with 101 that was current.
void TestDatasetWrites::cancelDiscardsInsertAndRestoresEdit() {
    User user(*fixture);
    Dataset& ds = user.discounts;
    QSignalSpy removed(&ds, &Dataset::recordRemoved);
    ds.insert();
    ds.fieldByName("NCODIEQVD").setValue(5);
    ds.cancel();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 101);

    ds.edit();
    ds.fieldByName("NCODIEQVD").setValue(5);
    // An edit shows in the row data before it is posted, with column 0 holding NCODIEQVD here.
    // Cancel puts back the value that was read.
    QCOMPARE(ds.valueAt(0, 0), QVariant(5));
    ds.cancel();
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 101);

    // Delete of a pending insert only drops it; a post of nothing typed writes nothing.
    ds.insert();
    ds.deleteRecord();
    ds.insert();
    ds.post();
    // Neither the dropped insert nor the empty post left a record or a row, so both counts stay 2.
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(count("EQVDEPR"), 2);
}

void TestDatasetWrites::readOnlyDatasetsAndStates() {
    Session session("s");
    fixture->logOn(session);
    Dataset lookup(session, EquivalenceDatasets::odsV_CFGPLFI());
    lookup.declareAndSet("NCODIEMPR", VariableKind::Integer, 1);
    // The dataset is not open yet, so insert fails as on a closed dataset, before any read-only
    // check.
    QVERIFY(messageOf([&] { lookup.insert(); }).endsWith("closed dataset"));
    lookup.open();
    // Read-only refusals carry the dataset name first.
    QCOMPARE(messageOf([&] { lookup.insert(); }),
             QString("odsV_CFGPLFI: Cannot modify a read-only dataset"));
    QVERIFY(messageOf([&] { lookup.deleteRecord(); }).endsWith("read-only dataset"));

    Dataset discounts(session, EquivalenceDatasets::ODSDePr());
    // Company 2 has no discount mappings, so the open dataset is empty and a delete is refused.
    abrirComUsuarioEEmpresa(discounts, "ERPDB", 2);
    QVERIFY(messageOf([&] { discounts.deleteRecord(); }).endsWith("empty dataset"));
    discounts.insert();
    // Refresh is refused while a record is being inserted. Close instead drops the pending insert
    // and leaves the dataset Inactive.
    QVERIFY(messageOf([&] { discounts.refresh(); }).contains("being edited"));
    discounts.close();
    QCOMPARE(discounts.state(), DatasetState::Inactive);
}

// Each row names a joined dataset, the lookup that offers its codes, the value for its second
// field, and the name its third field must show after the post.
void TestDatasetWrites::afterPostRefreshesJoinedDataset_data() {
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QVariant>("otherCode");
    QTest::addColumn<QString>("name");
    QTest::newRow("financing plan") << "odsEQVPLFI"
                                    << "odsV_CFGPLFI" << QVariant("SUR") << "SUR";
    QTest::newRow("department") << "odsEQVESTA"
                                << "odsV_CFGESTA" << QVariant(55) << "Salto";
    QTest::newRow("city") << "odsEQVMUNI"
                          << "odsV_CFGMUNI" << QVariant(55) << "Melo";
}

void TestDatasetWrites::afterPostRefreshesJoinedDataset() {
    QFETCH(QString, dataset);
    QFETCH(QString, lookup);
    QFETCH(QVariant, otherCode);
    QFETCH(QString, name);
    // Key 8 exists in CFGPLFI, CFGESTA and CFGMUNI, with Salto and Melo as the department and city
    // names. Each joined table starts with one mapping for key 1, or for plan 7 in the case of
    // plans.
    fixture->integration("INSERT INTO CFGESTA VALUES (1, 'Artigas'), (8, 'Salto');"
                         "INSERT INTO CFGMUNI VALUES (1, 'Young'), (8, 'Melo');"
                         "INSERT INTO EQVESTA VALUES (1, 11, 1);"
                         "INSERT INTO EQVMUNI VALUES (1, 21, 1);");
    // The module is built on a registry file in the fixture folder. It then connects with the
    // fixture's identifier and password and opens its datasets for company 1.
    RegFileRegistry registry(fixture->folder() + "/none.reg");
    TModuloDados module(registry);
    module.setBaseDados("ERPDB");
    module.conectarBase(fixture->connectIdentifier(), "QUENDAL_INTEGRA", fixture->password());
    module.setCodigoEmpresa(1);
    module.OpenTables();
    // Datasets are found by object name among the module's children.
    Dataset& joined = *module.findChild<Dataset*>(dataset);
    const int offered = module.findChild<Dataset*>(lookup)->recordCount();
    joined.insert();
    // Fields are set by position: the first takes key 8 and the second takes the row's otherCode.
    joined.fields().at(0)->setValue(8);
    joined.fields().at(1)->setValue(otherCode);
    joined.fieldByName("NCODIEMPR").setValue(1);
    joined.post();
    // The posted dataset alone is read again: the new row shows its name at once.
    QCOMPARE(joined.recordCount(), 2);
    const QStringList names = columnValues(joined, joined.fields().at(2)->name());
    QVERIFY2(names.contains(name), qPrintable(names.join(',')));
    // The reread returns to the first record rather than staying on the posted one.
    QCOMPARE(joined.currentIndex(), 0);
    // The lookup still offers code 8 until the datasets are opened again.
    QCOMPARE(module.findChild<Dataset*>(lookup)->recordCount(), offered);
    // A described dataset is not re-read after its post.
    insertDiscount(module.ODSDePr, 77, 3);
    QVERIFY(module.ODSDePr.fieldByName("DESC_QUENDAL").isNull());
}

QUENDAL_GUILESS_TEST_MAIN(TestDatasetWrites)
#include "tst_dataset_writes.moc"
