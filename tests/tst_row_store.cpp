// The column store of a dataset's rows: values by column, nulls, identities, edits in memory.
#include "errors.h"
#include "guarded_test.h"
#include "row_store.h"

#include <QTest>

namespace {

// Writes each row as its identity ("-" when null) followed by its values ("null" for a null), and
// joins the rows with " | ".
QString describe(const RowStore& store) {
    QStringList rows;
    for (int row = 0; row < store.size(); ++row) {
        QStringList cells{store.rowId(row).isNull() ? "-" : store.rowId(row).toString()};
        for (const QVariant& value : store.values(row))
            cells << (value.isNull() ? "null" : value.toString());
        rows << cells.join(' ');
    }
    return rows.join(" | ");
}

// Three rows with integer identities 10, 11 and 12, each holding one null. Text lengths are
// counted in bytes: strlen gives 7 for this UTF-8 "ñandú".
RowStore threeRows() {
    RowStore store({FieldType::Integer, FieldType::Text});
    store.beginRow(10);
    store.appendInteger(0, 1);
    store.appendText(1, "uno", 3);
    store.beginRow(11);
    store.appendNull(0);
    store.appendText(1, "ñandú", qsizetype(strlen("ñandú")));
    store.beginRow(12);
    // The smallest 32-bit int is written as an expression, which keeps both the value and the type
    // int.
    store.appendInteger(0, -2147483647 - 1);
    store.appendNull(1);
    return store;
}

} // namespace

class TestRowStore : public QObject {
    Q_OBJECT
private slots:
    void valuesByColumn();
    void editsInMemory();
    void identitiesGivenAsText();
    void nullsThatComeLate();
};

void TestRowStore::valuesByColumn() {
    const RowStore store = threeRows();
    QCOMPARE(describe(store), QString("10 1 uno | 11 null ñandú | 12 -2147483648 null"));
    // An integer column gives Int and a text column gives QString.
    QCOMPARE(store.value(0, 0).typeId(), QMetaType::Int);
    QCOMPARE(store.value(1, 1).typeId(), QMetaType::QString);
    bool null = false;
    QCOMPARE(store.integer(2, 0, &null), -2147483647 - 1);
    QVERIFY(!null);
    // Reading the null cell in row 1 sets the flag.
    store.integer(1, 0, &null);
    QVERIFY(null);
}

void TestRowStore::editsInMemory() {
    RowStore store = threeRows();
    // The inserted row takes position 1 and has no identity until setRowId gives it one.
    store.insertRow(1, {QVariant(7), QVariant("siete")});
    QCOMPARE(describe(store),
             QString("10 1 uno | - 7 siete | 11 null ñandú | 12 -2147483648 null"));
    store.setRowId(1, QVariant(qlonglong(99)));
    store.setRow(2, {QVariant(8), QVariant()});
    // Replacing a text with a longer one must not disturb the neighbouring rows.
    store.setRow(0, {QVariant(), QVariant("un texto más largo que antes")});
    QCOMPARE(describe(store), QString("10 null un texto más largo que antes | 99 7 siete | 11 8 "
                                      "null | 12 -2147483648 null"));
    // The second index counts after the first removal: from 99, 11, 12, index 2 removes 12.
    store.removeRow(0);
    store.removeRow(2);
    QCOMPARE(describe(store), QString("99 7 siete | 11 8 null"));
    // Inserting at the current size appends the row at the end.
    store.insertRow(2, {QVariant(3), QVariant("fin")});
    QCOMPARE(describe(store), QString("99 7 siete | 11 8 null | - 3 fin"));
}

void TestRowStore::identitiesGivenAsText() {
    // Oracle gives its row identities as text.
    RowStore store({FieldType::Integer});
    // Text identities are given with their byte length, 18 here.
    store.beginRow("AAAR3sAAEAAAACXAAA", 18);
    store.appendInteger(0, 1);
    store.beginRow("AAAR3sAAEAAAACXAAB", 18);
    store.appendNull(0);
    store.insertRow(1, {QVariant(5)});
    store.setRowId(1, QVariant("AAAR3sAAEAAAACXAAC"));
    QCOMPARE(describe(store), QString("AAAR3sAAEAAAACXAAA 1 | AAAR3sAAEAAAACXAAC 5 | "
                                      "AAAR3sAAEAAAACXAAB null"));
    store.removeRow(0);
    QCOMPARE(store.rowId(0), QVariant("AAAR3sAAEAAAACXAAC"));
    // A row read without an identity among rows with text identities has none.
    store.beginRowWithoutId();
    store.appendInteger(0, 2);
    QCOMPARE(describe(store), QString("AAAR3sAAEAAAACXAAC 5 | AAAR3sAAEAAAACXAAB null | - 2"));
    // Once the rows carry text identities, an integer identity is refused with DatabaseError.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, store.beginRow(5));
    // An empty store takes a text identity for its first inserted row.
    RowStore empty({FieldType::Integer});
    empty.insertRow(0, {QVariant(1)});
    empty.setRowId(0, QVariant("AAAR3sAAEAAAACXAAD"));
    QCOMPARE(empty.rowId(0), QVariant("AAAR3sAAEAAAACXAAD"));
}

void TestRowStore::nullsThatComeLate() {
    // A column keeps marks for nulls only from its first null on: one read first, one
    // written by an edit, and a column that never has one, each through reads and edits.
    RowStore store({FieldType::Integer, FieldType::Text, FieldType::Integer});
    for (int row = 0; row < 3; ++row) {
        // Identities 1 to 3. Column 0 gets its first null only in the last row read.
        store.beginRow(row + 1);
        if (row == 2)
            store.appendNull(0);
        else
            store.appendInteger(0, row * 10);
        store.appendText(1, "t", 1);
        store.appendInteger(2, row);
    }
    QCOMPARE(describe(store), QString("1 0 t 0 | 2 10 t 1 | 3 null t 2"));
    // Column 1 gets its first null from this edit, not from a read.
    store.setRow(1, {QVariant(), QVariant(), QVariant(5)});
    QCOMPARE(describe(store), QString("1 0 t 0 | 2 null null 5 | 3 null t 2"));
    store.insertRow(0, {QVariant(4), QVariant("u"), QVariant(6)});
    store.removeRow(2);
    QCOMPARE(describe(store), QString("- 4 u 6 | 1 0 t 0 | 3 null t 2"));
    store.beginRow(9);
    store.appendInteger(0, 7);
    store.appendNull(1);
    store.appendInteger(2, 8);
    QCOMPARE(describe(store), QString("- 4 u 6 | 1 0 t 0 | 3 null t 2 | 9 7 null 8"));
    // Starts as true so that clearing the flag is visible: column 2 never held a null.
    bool null = true;
    QCOMPARE(store.integer(3, 2, &null), 8);
    QVERIFY(!null);
}

QUENDAL_GUILESS_TEST_MAIN(TestRowStore)
#include "tst_row_store.moc"
