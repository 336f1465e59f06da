// The mapping assistant on every engine: a small hand-made list of the other system's codes,
// each with the proposal and rank it must get; the codes it must leave alone; adding what a
// person accepts under the import's rules.
#include "assistant.h"
#include "guarded_test.h"
#include "schema_fixture.h"

#include <QBuffer>
#include <QTest>

namespace {

const EquivalenceKind& kindNamed(const QString& name) {
    return *EquivalenceKinds::find(name);
}

// A suggestion as one line: the code, then each proposal as "code:score".
QString line(const Mapping::Suggestion& suggestion) {
    QStringList proposals;
    for (const Mapping::Proposal& proposal : suggestion.proposals)
        proposals << QStringLiteral("%1:%2").arg(proposal.quendalCode).arg(proposal.score);
    return suggestion.otherCode.toString() + QStringLiteral(" -> ") + proposals.join(' ');
}

} // namespace

// A list read as CSV in `encoding`.
static MappingCsv::ReadOptions readAs(MappingCsv::Encoding encoding) {
    MappingCsv::ReadOptions reading;
    reading.encoding = encoding;
    return reading;
}

class TestAssistant : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void proposals_data();
    void proposals();
    void proposalsComeBestFirstAndTiesAlike();
    void theNameDecides_data();
    void theNameDecides();
    void aScoreTellsWhatToTrust_data();
    void aScoreTellsWhatToTrust();
    void codesOnlyOnceAndPadded();
    void theListAsAFile();
    void acceptAddsUnderTheImportsRules();

private:
    Mapping::SuggestionReport suggest(const QString& kind, const QByteArray& csv) {
        QBuffer file;
        file.setData(csv);
        file.open(QIODevice::ReadOnly);
        return assistant->suggest(kindNamed(kind), 1, file, readAs(MappingCsv::Encoding::Utf8));
    }
    std::unique_ptr<SchemaFixture> fixture;
    std::unique_ptr<DatabaseConnection> connection;
    std::unique_ptr<Mapping::Toolkit> toolkit;
    std::unique_ptr<Mapping::Assistant> assistant;
};

void TestAssistant::init() {
    fixture = std::make_unique<SchemaFixture>();
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Descuento Contado'),"
                 " (2, 'Bonificación por Volumen'), (3, 'Cooperativa Agraria Limitada'),"
                 " (4, 'Descuento Socio Cooperativa'), (5, 'Pronto Pago'),"
                 " (6, 'Descuento Especial Exportación'), (7, 'Bonificación Cosecha'),"
                 " (8, 'Pronto Pago')");
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Norte'), (2, 'Sur');"
                         "INSERT INTO EQVDEPR VALUES (5, 900, 1), (1, 101, 2);"
                         "INSERT INTO CFGPLFI VALUES (1, 'Contado'), (2, '30 días'),"
                         " (3, '60 días'), (10, 'Cosecha Trigo');"
                         "INSERT INTO EQVPLFI VALUES (2, 'P30', 1)");
    connection = fixture->openConnection();
    toolkit = std::make_unique<Mapping::Toolkit>(*connection, "ERPDB");
    assistant = std::make_unique<Mapping::Assistant>(*toolkit);
}

void TestAssistant::cleanup() {
    assistant.reset();
    toolkit.reset();
    connection.reset();
    fixture.reset();
}

void TestAssistant::proposals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("best");
    QTest::addColumn<int>("least"); // the best proposal's score, at least
    QTest::newRow("the exact name") << "Descuento Contado" << 1 << 100;
    QTest::newRow("accents and case") << "BONIFICACION POR VOLUMEN" << 2 << 100;
    QTest::newRow("word order") << "Agraria Cooperativa Limitada" << 3 << 100;
    QTest::newRow("abbreviations") << "Coop. Agraria Ltda." << 3 << 100;
    QTest::newRow("a misspelling") << "Descuento Especial Exportacoin" << 6 << 90;
    QTest::newRow("the discount's own abbreviation") << "Dto. socio coop." << 4 << 100;
}

void TestAssistant::proposals() {
    QFETCH(QString, name);
    QFETCH(int, best);
    QFETCH(int, least);
    const Mapping::SuggestionReport report = suggest(
        "descuentos", "codigo_otro_sistema,nombre_otro_sistema\n555,\"" + name.toUtf8() + "\"\n");
    QCOMPARE(report.suggestions.size(), 1);
    const Mapping::Suggestion& suggestion = report.suggestions.constFirst();
    QVERIFY(!suggestion.proposals.isEmpty());
    QCOMPARE(suggestion.proposals.constFirst().quendalCode, best);
    QVERIFY2(suggestion.proposals.constFirst().score >= least, qPrintable(line(suggestion)));
    // The best by a margin: the next is another name.
    if (suggestion.proposals.size() > 1)
        QVERIFY2(suggestion.proposals.at(1).score < suggestion.proposals.constFirst().score,
                 qPrintable(line(suggestion)));
}

void TestAssistant::proposalsComeBestFirstAndTiesAlike() {
    const Mapping::SuggestionReport report =
        suggest("descuentos", "nombre_otro_sistema;codigo_otro_sistema\n"
                              "Transporte terrestre;105\n"
                              "Pronto pago;106\n"
                              "Pronto Pago;900\n"
                              "Algo muy distinto;7\n");
    // The code the company maps already is left alone; the others keep the file's order.
    QCOMPARE(report.codes, 4);
    QCOMPARE(report.alreadyMapped, 1);
    QCOMPARE(report.suggestions.size(), 3);
    QCOMPARE(report.suggestions.at(0).otherCode.toInt(), 105);
    // Nothing alike: no proposal above a low score.
    for (const Mapping::Proposal& proposal : report.suggestions.at(0).proposals)
        QVERIFY2(proposal.score < 50, qPrintable(line(report.suggestions.at(0))));
    // Two Quendal names alike: the lower code first, every time, told as a tie and scored below
    // a sure answer (two names the same, neither above the other: 100 less the margin of 10).
    const Mapping::Suggestion& tie = report.suggestions.at(1);
    QCOMPARE(tie.proposals.at(0).quendalCode, 5);
    QCOMPARE(tie.proposals.at(1).quendalCode, 8);
    QVERIFY(tie.proposals.at(0).tied);
    QCOMPARE(tie.proposals.at(0).score, 90);
    QCOMPARE(tie.proposals.at(1).score, 90);
    QCOMPARE(tie.proposals.at(0).quendalName, QString("Pronto Pago"));
    QVERIFY(tie.proposals.size() <= 3);
    // The other system's code is a Quendal code, the name nothing alike: no proposal.
    QVERIFY2(report.suggestions.at(2).proposals.isEmpty(),
             qPrintable(line(report.suggestions.at(2))));
    for (const Mapping::Suggestion& suggestion : report.suggestions) {
        for (qsizetype i = 1; i < suggestion.proposals.size(); ++i) {
            const Mapping::Proposal& before = suggestion.proposals.at(i - 1);
            const Mapping::Proposal& after = suggestion.proposals.at(i);
            QVERIFY2(before.score > after.score ||
                         (before.score == after.score && before.quendalCode < after.quendalCode),
                     qPrintable(line(suggestion)));
        }
    }
    // The same list, the same answer.
    const Mapping::SuggestionReport again =
        suggest("descuentos", "nombre_otro_sistema;codigo_otro_sistema\n"
                              "Transporte terrestre;105\nPronto pago;106\nPronto Pago;900\n"
                              "Algo muy distinto;7\n");
    for (qsizetype i = 0; i < report.suggestions.size(); ++i)
        QCOMPARE(line(again.suggestions.at(i)), line(report.suggestions.at(i)));
}

void TestAssistant::theNameDecides_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("best"); // 0: no proposal
    QTest::addColumn<bool>("tied");
    // 5 and 8 are both "Pronto Pago".
    QTest::newRow("two names alike: the lower code, told as a tie")
        << QByteArray("Pronto pago") << 106 << 5 << true;
    QTest::newRow("two names alike, one of them the outside code: that one, no tie")
        << QByteArray("Pronto pago") << 8 << 8 << false;
    QTest::newRow("the equal code lifts no name less alike")
        << QByteArray("Descuento Contado") << 6 << 1 << false;
    QTest::newRow("an empty name") << QByteArray("") << 1 << 0 << false;
    QTest::newRow("a blank name") << QByteArray("\"   \"") << 1 << 0 << false;
    QTest::newRow("nothing alike, its code a Quendal code")
        << QByteArray("Zzzz nada parecido") << 7 << 0 << false;
    // Two words alike each way: "Cooperativa" with 4 (and 3), "Exportación" with 6 alone. The
    // rarer word tells more.
    QTest::newRow("a rare word outweighs a common one")
        << QByteArray("Exportacion Cooperativa Descuento") << 999 << 6 << false;
}

void TestAssistant::aScoreTellsWhatToTrust_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("least"); // the best proposal's score lies within these
    QTest::addColumn<int>("most");
    QTest::newRow("the same name") << QByteArray("Descuento Especial Exportación") << 100 << 100;
    QTest::newRow("a common word alike only: not worth ticking")
        << QByteArray("Descuento Zafra Norte") << 1 << 79;
    QTest::newRow("a name and a word more") << QByteArray("Bonificación Cosecha Trigo") << 70 << 95;
    QTest::newRow("a tie: below a sure answer") << QByteArray("PRONTO PAGO") << 80 << 90;
}

void TestAssistant::aScoreTellsWhatToTrust() {
    QFETCH(QByteArray, name);
    QFETCH(int, least);
    QFETCH(int, most);
    const Mapping::SuggestionReport report =
        suggest("descuentos", "codigo_otro_sistema,nombre_otro_sistema\n777," + name + "\n");
    const Mapping::Suggestion& suggestion = report.suggestions.constFirst();
    QVERIFY2(!suggestion.proposals.isEmpty(), qPrintable(line(suggestion)));
    const int score = suggestion.proposals.constFirst().score;
    QVERIFY2(score >= least && score <= most, qPrintable(line(suggestion)));
}

void TestAssistant::theNameDecides() {
    QFETCH(QByteArray, name);
    QFETCH(int, code);
    QFETCH(int, best);
    QFETCH(bool, tied);
    const Mapping::SuggestionReport report =
        suggest("descuentos", "codigo_otro_sistema,nombre_otro_sistema\n" +
                                  QByteArray::number(code) + "," + name + "\n");
    QCOMPARE(report.suggestions.size(), 1);
    const QList<Mapping::Proposal>& proposals = report.suggestions.constFirst().proposals;
    if (best == 0) {
        QVERIFY2(proposals.isEmpty(), qPrintable(line(report.suggestions.constFirst())));
        return;
    }
    QCOMPARE(proposals.constFirst().quendalCode, best);
    QCOMPARE(proposals.constFirst().tied, tied);
}

void TestAssistant::codesOnlyOnceAndPadded() {
    // Financing plans: a Quendal code maps once, and the codes show three digits.
    const Mapping::SuggestionReport report =
        suggest("planes", "codigo_otro_sistema,nombre_otro_sistema\n"
                          "001,Contado\n"
                          "P31,30 dias\n"
                          "010,Cosecha de trigo\n"
                          "P30,Treinta\n");
    QCOMPARE(report.alreadyMapped, 1);
    QCOMPARE(report.suggestions.size(), 3);
    QCOMPARE(line(report.suggestions.at(0)).section(' ', 2, 2), QString("1:100"));
    // 30 días is the company's already, for P30: never proposed again.
    for (const Mapping::Proposal& proposal : report.suggestions.at(1).proposals)
        QVERIFY2(proposal.quendalCode != 2, qPrintable(line(report.suggestions.at(1))));
    QCOMPARE(report.suggestions.at(1).proposals.constFirst().quendalCode, 3);
    QCOMPARE(line(report.suggestions.at(2)).section(' ', 2, 2), QString("10:100"));
    // Another company may map it.
    QBuffer file;
    file.setData("codigo_otro_sistema,nombre_otro_sistema\nX30,30 dias\n");
    file.open(QIODevice::ReadOnly);
    const Mapping::SuggestionReport other =
        assistant->suggest(kindNamed("planes"), 2, file, readAs(MappingCsv::Encoding::Utf8));
    QCOMPARE(other.suggestions.at(0).proposals.constFirst().quendalCode, 2);
}

void TestAssistant::theListAsAFile() {
    // A Windows spreadsheet's file: ';', Windows-1252, a bad line and a code twice.
    QBuffer file;
    file.setData("C\xF3"
                 "digo;Codigo_Otro_Sistema;NOMBRE_OTRO_SISTEMA\r\n"
                 "x;101;Bonificaci\xF3n por volumen\r\n"
                 "x;abc;Algo\r\n"
                 "\r\n"
                 "x;101;Otra vez\r\n");
    file.open(QIODevice::ReadOnly);
    const Mapping::SuggestionReport report = assistant->suggest(
        kindNamed("descuentos"), 1, file, readAs(MappingCsv::Encoding::Windows1252));
    QCOMPARE(report.suggestions.size(), 1);
    QCOMPARE(report.suggestions.at(0).otherName, QString("Bonificación por volumen"));
    QCOMPARE(report.suggestions.at(0).line, 2);
    QCOMPARE(report.suggestions.at(0).proposals.constFirst().quendalCode, 2);
    QCOMPARE(report.rejected.size(), 2);
    QCOMPARE(report.rejected.at(0).line, 3);
    QVERIFY(report.rejected.at(0).reason.contains("no es un número entero"));
    QCOMPARE(report.rejected.at(1).line, 5);
    QCOMPARE(report.rejected.at(1).reason,
             QString("el código otro sistema 101 ya está en la línea 2"));
    // A name longer than any ERP name by far is refused with its line; one at the limit is
    // read.
    QBuffer longNames;
    longNames.setData("codigo_otro_sistema,nombre_otro_sistema\n301," + QByteArray(300, 'a') +
                      "\n302," + QByteArray(301, 'b') + "\n");
    longNames.open(QIODevice::ReadOnly);
    const Mapping::SuggestionReport limited = assistant->suggest(
        kindNamed("descuentos"), 1, longNames, readAs(MappingCsv::Encoding::Utf8));
    QCOMPARE(limited.suggestions.size(), 1);
    QCOMPARE(limited.suggestions.at(0).otherName, QString(300, 'a'));
    QCOMPARE(limited.rejected.size(), 1);
    QCOMPARE(limited.rejected.at(0).line, 3);
    QCOMPARE(limited.rejected.at(0).reason, QString("el nombre tiene más de 300 caracteres"));
    // Without the names' column it says which column is missing.
    QBuffer bare;
    bare.setData("codigo_otro_sistema\n1\n");
    bare.open(QIODevice::ReadOnly);
    try {
        assistant->suggest(kindNamed("descuentos"), 1, bare, readAs(MappingCsv::Encoding::Utf8));
        QFAIL("read");
    } catch (const Error& error) {
        QCOMPARE(error.message(),
                 QString("La primera línea del CSV no tiene la columna nombre_otro_sistema."));
    }
}

void TestAssistant::acceptAddsUnderTheImportsRules() {
    const EquivalenceKind& planes = kindNamed("planes");
    // Two codes to one Quendal code that maps once: refused, nothing written.
    Mapping::Assistant::Acceptance done =
        assistant->accept(planes, 1, {{0, "001", 1, {}}, {0, "002", 1, {}}, {0, "010", 10, {}}});
    QCOMPARE(done.refused.size(), 1);
    QCOMPARE(done.refused.at(0).equivalence.otherCode.toString(), QString("002"));
    QVERIFY2(done.refused.at(0).reason == "el código Quendal 1 ya tiene la equivalencia 001",
             qPrintable(done.refused.at(0).reason));
    QCOMPARE(done.added, 0);
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVPLFI"), 1);
    // Accepted together, in one transaction; one stored so already is no error.
    done = assistant->accept(planes, 1, {{0, "001", 1, {}}, {0, "010", 10, {}}, {0, "P30", 2, {}}});
    QVERIFY(done.refused.isEmpty());
    QCOMPARE(done.added, 2);
    QCOMPARE(done.alreadyThere, 1);
    QCOMPARE(fixture->integrationColumn("SELECT NCODIEQVP || '=' || NCODIPLFI FROM EQVPLFI WHERE "
                                        "NCODIEMPR = 1 ORDER BY NCODIEQVP"),
             QStringList({"001=1", "010=10", "P30=2"}));
}

QUENDAL_GUILESS_TEST_MAIN(TestAssistant)
#include "tst_assistant.moc"
