// Numbers and counted things in the tool's Spanish, whatever the system's locale.
#include "guarded_test.h"
#include "spanish_text.h"

#include <QLocale>
#include <QTest>

// Checks SpanishText's number, count and sentence helpers with Qt's data-driven tests. Each *_data
// slot fills a table of rows, and its partner slot fetches one row at a time and compares the
// helper's output with the expected text. initTestCase runs first and sets the default locale to
// C, so the dotted thousands expected below can only come from the helpers and not from the
// process locale.
class TestSpanishText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void numbers_data();
    void numbers();
    void counts_data();
    void counts();
    void sentences_data();
    void sentences();
};

void TestSpanishText::numbers_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("three digits") << qint64(999) << "999";
    // Digits are grouped in threes with a dot between groups, so 1234567 becomes 1.234.567.
    QTest::newRow("four digits") << qint64(1234) << "1.234";
    QTest::newRow("seven digits") << qint64(1234567) << "1.234.567";
    // The minus sign stays ahead of the grouped digits.
    QTest::newRow("negative") << qint64(-1234) << "-1.234";
}

void TestSpanishText::numbers() {
    QFETCH(qint64, value);
    QFETCH(QString, written);
    QCOMPARE(SpanishText::number(value), written);
}

void TestSpanishText::counts_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("written");
    // Only a count of exactly one takes the singular; zero takes the plural, like two.
    QTest::newRow("none") << qint64(0) << "0 líneas correctas";
    QTest::newRow("one") << qint64(1) << "1 línea correcta";
    QTest::newRow("two") << qint64(2) << "2 líneas correctas";
    QTest::newRow("thousands") << qint64(1001) << "1.001 líneas correctas";
}

void TestSpanishText::counts() {
    QFETCH(qint64, value);
    QFETCH(QString, written);
    QCOMPARE(SpanishText::count(value, "línea correcta", "líneas correctas"), written);
}

void TestSpanishText::sentences_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("a full stop added") << "Se copió 1 equivalencia desde la empresa 2 - Sur"
                                       << "Se copió 1 equivalencia desde la empresa 2 - Sur.";
    // A text that already ends in a full stop gets no second one.
    QTest::newRow("a name that ends with one")
        << "Se copió 1 equivalencia desde la empresa 2 - Molinos del Río Uruguay S.A."
        << "Se copió 1 equivalencia desde la empresa 2 - Molinos del Río Uruguay S.A.";
    QTest::newRow("a question") << "¿Seguro?"
                                << "¿Seguro?";
    // A closing question mark or ellipsis also counts as an end, so nothing is added.
    QTest::newRow("an ellipsis") << "Leyendo…"
                                 << "Leyendo…";
    // Trailing blanks are dropped before the end is checked, so the existing stop is kept and
    // nothing is added.
    QTest::newRow("blanks after it") << "La carpeta /srv no existe. "
                                     << "La carpeta /srv no existe.";
}

void TestSpanishText::sentences() {
    QFETCH(QString, text);
    QFETCH(QString, sentence);
    QCOMPARE(SpanishText::sentence(text), sentence);
}

QUENDAL_APPLESS_TEST_MAIN(TestSpanishText)
#include "tst_spanish_text.moc"
