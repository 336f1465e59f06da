// How names are compared: the words they are reduced to, the known measures the score rests on,
// and the index that picks the names worth scoring.
#include "guarded_test.h"
#include "name_matching.h"

#include <QTest>

class TestNameMatching : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void ratioIsTheIndelSimilarity_data();
    void ratioIsTheIndelSimilarity();
    void similarity_data();
    void similarity();
    void indexFindsTheNamesWorthScoring();
    void indexCountsBeyondSixteenBits();
};

void TestNameMatching::words_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("case and accents")
        << "Compañía ÁGUILA Ñandutí" << QStringList{"compania", "aguila", "nanduti"};
    QTest::newRow("punctuation") << "Molinos (del) Sur, S.A."
                                 << QStringList{"molinos", "sur", "sa"};
    QTest::newRow("initials apart") << "Lacteos S. R. L." << QStringList{"lacteos", "srl"};
    QTest::newRow("abbreviations")
        << "Coop. Agrícola Ltda. Dpto. Norte"
        << QStringList{"cooperativa", "agricola", "limitada", "departamento", "norte"};
    QTest::newRow("the company's form in words")
        << "Molinos Sociedad Anónima" << QStringList{"molinos", "sa"};
    QTest::newRow("a form in full")
        << "Lácteos Sociedad de Responsabilidad Limitada" << QStringList{"lacteos", "srl"};
    QTest::newRow("words without meaning")
        << "Silo de la Estación y el Puerto" << QStringList{"silo", "estacion", "puerto"};
    QTest::newRow("numbers kept") << "Dto. 5% contado" << QStringList{"descuento", "5", "contado"};
    QTest::newRow("nothing") << " - . " << QStringList{};
    QTest::newRow("Cía. and the ordinal sign") << "Cía. Nº 5" << QStringList{"compania", "no", "5"};
    // Compatibility characters are folded to the letters they stand for.
    QTest::newRow("full-width letters and a ligature")
        << "ＳＩＬＯ ﬁnca" << QStringList{"silo", "finca"};
}

void TestNameMatching::words() {
    QFETCH(QString, name);
    QFETCH(QStringList, words);
    QCOMPARE(NameMatching::words(name), words);
}

void TestNameMatching::ratioIsTheIndelSimilarity_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("expected");
    // RapidFuzz's fuzz.ratio gives the same figures.
    QTest::newRow("kitten") << "kitten"
                            << "sitting" << 100.0 * 8 / 13;
    QTest::newRow("same") << "silo"
                          << "silo" << 100.0;
    QTest::newRow("nothing alike") << "abc"
                                   << "xyz" << 0.0;
    QTest::newRow("both empty") << ""
                                << "" << 100.0;
    QTest::newRow("one empty") << "abc"
                               << "" << 0.0;
    QTest::newRow("over a machine word")
        << QString(70, 'a') + "b" << QString(70, 'a') + "c" << 100.0 * 140 / 142;
    QTest::newRow("past two words, apart") << QString(130, 'x') + "yz"
                                           << "yz" + QString(130, 'x') << 100.0 * 260 / 264;
}

void TestNameMatching::ratioIsTheIndelSimilarity() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, expected);
    QCOMPARE(NameMatching::ratio(a, b), expected);
    QCOMPARE(NameMatching::ratio(b, a), expected);
}

void TestNameMatching::similarity_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("least");
    QTest::addColumn<int>("most");
    QTest::newRow("same name") << "Cooperativa Agraria"
                               << "Cooperativa Agraria" << 100 << 100;
    QTest::newRow("case and accents") << "BONIFICACIÓN POR VOLUMEN"
                                      << "Bonificacion por volumen" << 100 << 100;
    QTest::newRow("word order") << "Agraria Cooperativa"
                                << "Cooperativa Agraria" << 100 << 100;
    QTest::newRow("abbreviations") << "Coop. Agraria Ltda."
                                   << "Cooperativa Agraria Limitada" << 100 << 100;
    QTest::newRow("a misspelling") << "Cooperatva Agraria"
                                   << "Cooperativa Agraria" << 95 << 99;
    // One name's words inside the other's: token-set 100; token-sort 200·10/26 ("norte silo"
    // against "norte silo viejo"); their mean, 88.5 less a hair, rounds to 88.
    QTest::newRow("a word more") << "Silo Norte"
                                 << "Silo Norte Viejo" << 88 << 88;
    QTest::newRow("nothing alike") << "Transportes Rápidos"
                                   << "Silo Norte" << 0 << 49;
    QTest::newRow("no words") << "..."
                              << "Silo" << 0 << 0;
}

void TestNameMatching::similarity() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, least);
    QFETCH(int, most);
    const int score = NameMatching::similarity(a, b);
    QVERIFY2(score >= least && score <= most, qPrintable(QString::number(score)));
    QCOMPARE(NameMatching::similarity(b, a), score);
}

void TestNameMatching::indexFindsTheNamesWorthScoring() {
    QStringList names;
    for (int i = 0; i < 2000; ++i)
        names << QStringLiteral("Cliente %1 de la zona %2").arg(i).arg(i % 7);
    names << "Cooperativa Agraria del Norte"
          << "Molinos Harineros SA";
    const NameMatching::Index index(names);
    QCOMPARE(index.size(), 2002);
    // Misspelt and in another order: still among the few handed over, with the rest unread.
    const std::vector<int> found =
        index.candidates(NameMatching::words("Norte, Cooperatva Agraria"), 5);
    QVERIFY(found.size() <= 5);
    QVERIFY(std::find(found.cbegin(), found.cend(), 2000) != found.cend());
    const std::vector<int> molinos = index.candidates(NameMatching::words("MOLINOS HARINEROS"), 3);
    QVERIFY(std::find(molinos.cbegin(), molinos.cend(), 2001) != molinos.cend());
    // A name that shares nothing finds nothing; asking again finds the same.
    QVERIFY(index.candidates(NameMatching::words("Xqz"), 5).empty());
    QCOMPARE(index.candidates(NameMatching::words("Norte, Cooperatva Agraria"), 5).size(),
             found.size());
}

void TestNameMatching::indexCountsBeyondSixteenBits() {
    // One word of many ideographs in a seeded order: more distinct trigrams than 16 bits count.
    QString name;
    quint32 state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        name += QChar(char16_t(0x4E00 + (state >> 16) % 50));
    }
    const QStringList words = NameMatching::words(name);
    QVERIFY(NameMatching::trigrams(words).size() > 65536);
    const NameMatching::Index index({name, QStringLiteral("Silo Norte")});
    // The name itself is found once, and nothing else shares a trigram with it.
    QCOMPARE(index.candidates(words, 3), std::vector<int>{0});
}

QUENDAL_APPLESS_TEST_MAIN(TestNameMatching)
#include "tst_name_matching.moc"
