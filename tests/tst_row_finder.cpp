// Finding the next row that shows a text, as the find box of a page does.
#include "guarded_test.h"
#include "row_finder.h"

#include <QStandardItemModel>

class TestRowFinder : public QObject {
    Q_OBJECT
private slots:
    void next_data();
    void next();
};

// Rows: 0 Contado/101, 1 Ñandutí/102, 2 Volumen/109, 3 Socio ñandutí/110. The search starts after
// the row given in after (-1 means from the top), wraps around to the top, and returns -1 when
// nothing matches. For "nandu" after 3, it wraps and finds 1.
void TestRowFinder::next_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("found");
    QTest::newRow("from the top") << "nandu" << -1 << 1;
    QTest::newRow("the next one after the current") << "nandu" << 1 << 3;
    QTest::newRow("round to the top again") << "nandu" << 3 << 1;
    // When the current row is the only match, the search comes back to that same row.
    QTest::newRow("the only match is the current first row") << "CONTADO" << 0 << 0;
    QTest::newRow("the only match is the current last row") << "socio" << 3 << 3;
    QTest::newRow("accents and case") << "ÑANDUTÍ" << 0 << 1;
    QTest::newRow("another column") << "109" << -1 << 2;
    // Each cell is matched on its own, so text spanning a name and a code is never found.
    QTest::newRow("never across two cells") << "contado101" << -1 << -1;
    QTest::newRow("nothing holds it") << "trigo" << 0 << -1;
    QTest::newRow("an empty text finds nothing") << "" << 0 << -1;
}

void TestRowFinder::next() {
    QFETCH(QString, text);
    QFETCH(int, after);
    QFETCH(int, found);
    QStandardItemModel model;
    for (const auto& [name, code] : QList<QPair<QString, QString>>{
             {"Contado", "101"}, {"Ñandutí", "102"}, {"Volumen", "109"}, {"Socio ñandutí", "110"}})
        model.appendRow({new QStandardItem(name), new QStandardItem(code)});
    RowFinder finder;
    QCOMPARE(finder.next(model, text, after), found);
}

QUENDAL_APPLESS_TEST_MAIN(TestRowFinder)
#include "tst_row_finder.moc"
