// What may be added to a company's mappings, the same checks for every way of adding them,
// over the nine kinds on real schemas.
#include "addition_rules.h"
#include "database_connection.h"
#include "guarded_test.h"
#include "logon_presets.h"
#include "schema_fixture.h"

#include <QTest>

using Verdict = Mapping::AdditionRules::Verdict;

// Each test row runs on fresh schemas, because QtTest calls init() before and cleanup() after
// every row of candidates.
class TestAdditionRules : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void candidates_data();
    void candidates();

private:
    std::unique_ptr<SchemaFixture> fixture;
    std::unique_ptr<DatabaseConnection> connection;
    std::unique_ptr<Mapping::Toolkit> toolkit;
};

void TestAdditionRules::init() {
    fixture = std::make_unique<SchemaFixture>();
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Norte'), (2, 'Sur')");
    // Every kind: Quendal codes 1 to 3; company 1 maps 10 to 1; company 2 maps 13 to 3.
    for (const EquivalenceKind& kind : EquivalenceKinds::all()) {
        // ERP-master kinds get their codes in the ERP schema under sourceTable. Every other kind
        // gets them in the integration schema, in sourceTable with each "V_" removed from its
        // name.
        const QString codes = QString("INSERT INTO %1 (%2, %3) VALUES (1, 'Uno'), (2, 'Dos'), "
                                      "(3, 'Tres')")
                                  .arg(kind.source == EquivalenceKind::Source::ErpMaster
                                           ? kind.sourceTable
                                           : QString(kind.sourceTable).remove("V_"),
                                       kind.quendalCode, kind.sourceName);
        if (kind.source == EquivalenceKind::Source::ErpMaster)
            fixture->erp(codes);
        else
            fixture->integration(codes);
        fixture->integration(QString("INSERT INTO %1 (%2, %3, NCODIEMPR) VALUES ('10', 1, 1), "
                                     "('13', 3, 2)")
                                 .arg(kind.table, kind.otherCode, kind.quendalCode));
    }
    // The connection is the integration account's, the one whose reads the rules use through the
    // toolkit on ERP schema ERPDB.
    connection = fixture->openConnection();
    toolkit = std::make_unique<Mapping::Toolkit>(*connection, "ERPDB");
}

// The toolkit holds the connection, so it goes first, and the connection goes before the fixture
// that owns the schemas it uses.
void TestAdditionRules::cleanup() {
    toolkit.reset();
    connection.reset();
    fixture.reset();
}

// Each kind gets five rows, and every expectation rests on the codes and mappings init() writes.
void TestAdditionRules::candidates_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("quendal");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("reason");
    for (const EquivalenceKind& kind : EquivalenceKinds::all()) {
        const QByteArray name = kind.name.toUtf8();
        QTest::addRow("%s: mapped so already", name.constData())
            << kind.name << "10" << 1 << Verdict::AlreadyThere << "";
        QTest::addRow("%s: the other code mapped otherwise", name.constData())
            << kind.name << "10" << 2 << Verdict::Refused
            << "el código otro sistema 10 ya está asignado al código Quendal 1";
        // Code 11 is mapped nowhere, and 99 is not among the codes 1 to 3. The expected reason
        // names kind.sourceTable as declared, not the table with "V_" removed.
        QTest::addRow("%s: an unknown Quendal code", name.constData())
            << kind.name << "11" << 99 << Verdict::Refused
            << "el código Quendal 99 no existe en " + kind.sourceTable;
        // Company 1 maps 10 to Quendal 1 already, so a second code for 1 is refused only for kinds
        // whose Quendal code maps once.
        QTest::addRow("%s: the Quendal code mapped already", name.constData())
            << kind.name << "12" << 1
            << (kind.quendalCodeUnique ? Verdict::Refused : Verdict::Accepted)
            << (kind.quendalCodeUnique ? "el código Quendal 1 ya tiene la equivalencia 10" : "");
        // Only company 2 maps 13 to 3; the rules below are built for company 1.
        QTest::addRow("%s: mapped so by another company only", name.constData())
            << kind.name << "13" << 3 << Verdict::Accepted << "";
    }
}

void TestAdditionRules::candidates() {
    QFETCH(QString, kind);
    QFETCH(QString, other);
    QFETCH(int, quendal);
    QFETCH(Verdict, verdict);
    QFETCH(QString, reason);
    const EquivalenceKind& k = *EquivalenceKinds::find(kind);
    Mapping::AdditionRules rules(*toolkit, k, 1);
    // The code takes the kind's own type, text or integer, as a candidate read for that kind
    // would.
    const QVariant code =
        k.otherType == FieldType::Text ? QVariant(other) : QVariant(other.toInt());
    const Mapping::AdditionRules::Decision decision = rules.check({1, code, quendal, QString()});
    QCOMPARE(decision.verdict, verdict);
    QCOMPARE(decision.reason, reason);
    // A code refused as new is let go: the batch may offer it again, mapped otherwise.
    if (verdict == Verdict::Refused && other == "11")
        QCOMPARE(rules.check({1, code, 2, QString()}).verdict, Verdict::Accepted);
    // A candidate accepted counts as mapped for the next one of the same batch.
    if (verdict == Verdict::Accepted) {
        QCOMPARE(rules.check({1, code, quendal, QString()}).verdict, Verdict::AlreadyThere);
        // The Quendal code is changed to one that exists and differs from the accepted one. For
        // example, 1 becomes 3 and 3 becomes 2, so only the other code already taken can refuse
        // it.
        QCOMPARE(rules.check({1, code, quendal == 3 ? 2 : 3, QString()}).verdict, Verdict::Refused);
    }
}

QUENDAL_GUILESS_TEST_MAIN(TestAdditionRules)
#include "tst_addition_rules.moc"
