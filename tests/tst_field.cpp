// Whole numbers read from what a user types or a file holds: from text and from bytes alike.
#include "field.h"

#include <QTest>

// Data-driven test of parseInteger32: each row gives the text, whether it must be read, and the
// value expected when it is.
class TestField : public QObject {
    Q_OBJECT
private slots:
    void integers_data();
    void integers();
};

void TestField::integers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("number");
    QTest::newRow("digits") << "12" << true << 12;
    QTest::newRow("plus sign") << "+7" << true << 7;
    QTest::newRow("minus sign") << "-7" << true << -7;
    // Sixteen characters still read as 12, so leading zeros must not count toward overflow.
    QTest::newRow("many leading zeros") << "0000000000000012" << true << 12;
    // The literal 2147483648 does not fit in int, so it is written as long long and narrowed to
    // int, giving -2147483648, the least int.
    QTest::newRow("the least") << "-2147483648" << true << int(-2147483648LL);
    QTest::newRow("the most") << "2147483647" << true << 2147483647;
    // One beyond either limit must be refused rather than wrap, so 2147483648 must not read as
    // -2147483648.
    QTest::newRow("one past the most") << "2147483648" << false << 0;
    QTest::newRow("one past the least") << "-2147483649" << false << 0;
    QTest::newRow("far beyond") << "99999999999999999999999" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("letters") << "12a" << false << 0;
    QTest::newRow("two signs") << "--1" << false << 0;
    QTest::newRow("a decimal") << "1.5" << false << 0;
    QTest::newRow("blank inside") << "1 2" << false << 0;
    QTest::newRow("a NUL inside") << QString("12") + QChar(0) + "3" << false << 0;
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("١٢") << false << 0;
    QTest::newRow("fullwidth digits") << QString::fromUtf8("１２") << false << 0;
}

// Each row is checked three ways: as QString, as its UTF-8 bytes, and padded with blanks. All
// three must agree, so a refused row stays refused.
void TestField::integers() {
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(int, number);
    const std::optional<qint32> fromText = parseInteger32(text);
    QCOMPARE(fromText.has_value(), read);
    // The number column is compared only for rows that read. Refused rows carry 0, which is never
    // looked at.
    if (read)
        QCOMPARE(*fromText, number);
    // The bytes as a file holds them read the same; the text takes blanks around it besides.
    QCOMPARE(parseInteger32(QByteArrayView(text.toUtf8())), fromText);
    // The padding is two blanks before and one after. "1 2" still fails with it, since only blanks
    // around the text are allowed.
    const std::optional<qint32> blanksAround = parseInteger32(QStringLiteral("  ") + text + ' ');
    QCOMPARE(blanksAround, fromText);
}

QTEST_GUILESS_MAIN(TestField)
#include "tst_field.moc"
