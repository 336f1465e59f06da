// The mapping toolkit on real schemas: coverage, orphans, compare, copy, CSV out and in.
#include "csv_files.h"
#include "database_connection.h"
#include "errors.h"
#include "guarded_test.h"
#include "logon_presets.h"
#include "mapping_toolkit.h"
#include "page_rows.h"
#include "schema_fixture.h"

#include <QBuffer>
#include <QTest>

namespace {

// Looked up once by name for the whole test; the seeded rows show "descuentos" storing integer
// codes in EQVDEPR against BALDEPR, and "planes" storing text codes in EQVPLFI, which the
// rejection messages check against V_CFGPLFI.
const EquivalenceKind& discounts = *EquivalenceKinds::find("descuentos");
const EquivalenceKind& plans = *EquivalenceKinds::find("planes");

// Turns each equivalence into "company:other>quendal", so company 1, other code 109 and Quendal
// code 9 give "1:109>9". The lines keep the list's order, so a comparison with a fixed list also
// checks the order in which the toolkit returns rows.
QStringList describe(const QList<Mapping::Equivalence>& list) {
    QStringList lines;
    for (const Mapping::Equivalence& e : list)
        lines << QString("%1:%2>%3").arg(e.company).arg(e.otherCode.toString()).arg(e.quendalCode);
    return lines;
}

} // namespace

// Every test starts from the rows that init seeds, on a fresh fixture, connection and toolkit, so
// no test sees another's writes.
class TestMappingToolkit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void coverageCountsAndListsUnmappedCodes();
    void orphansArePointersToCodesThatAreGone();
    void compareTwoCompanies();
    void copyAddsWhatIsMissingAndNeverChangesARow();
    void copyIsAllOrNothing();
    void copyFailingAfterItsFirstRowWritesNothing();
    void exportWritesEveryRowWithItsName();
    void exportThatCannotWriteSaysSo();
    void exportQuotesWhatAReaderWouldSplit_data();
    void exportQuotesWhatAReaderWouldSplit();
    void importRejectsBadLines_data();
    void importRejectsBadLines();
    void importTakesWhatTheFileSays_data();
    void importTakesWhatTheFileSays();
    void fileNotUtf8IsRefusedNamingItsLine();
    void importAcceptsWhatSpreadsheetsWrite_data();
    void importAcceptsWhatSpreadsheetsWrite();
    void importThenExportGivesTheSameRows();
    void cancelledImportWritesNothing_data();
    void cancelledImportWritesNothing();
    void importWithABadLineAfterManyGoodOnesWritesNothing();
    void importOfAnotherKindAfterAFullChunk();
    void bulkInsertKeepsEveryValueAsGiven();
    void bulkInsertRefusedMidwayWritesNothing_data();
    void bulkInsertRefusedMidwayWritesNothing();

private:
    // The argument is a table followed by its condition, e.g. "EQVDEPR WHERE NCODIEMPR = 3", which
    // becomes "SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 3".
    qlonglong count(const QString& where) const {
        return fixture->integrationNumber("SELECT COUNT(*) FROM " + where);
    }
    // Gives a whole table as one string that does not depend on row order, used to prove an
    // operation wrote nothing.
    QString tableSnapshot(const QString& table) const;
    // Created in init in this order; cleanup resets them in the reverse order, so the toolkit goes
    // before the connection it was given, and the connection before the fixture that opened it.
    std::unique_ptr<SchemaFixture> fixture;
    std::unique_ptr<DatabaseConnection> connection;
    std::unique_ptr<Mapping::Toolkit> toolkit;
};

// Seeds BALDEPR codes 1 to 5. Company 1 maps other codes 101, 102 and 109 to Quendal codes 1, 2
// and 9, and 9 is not in BALDEPR. Company 2 maps 101 to 1, 102 to 3 and 204 to 4. Company 3 maps
// nothing. Plans: CT to 7 and 30D to 8 for company 1, and HUER to 99, which CFGPLFI lacks; OTRO to
// 7 for company 2.
void TestMappingToolkit::init() {
    fixture = std::make_unique<SchemaFixture>();
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Uno'), (2, 'Dos'), (3, 'Tres'), (4, 'Cuatro'),"
                 " (5, 'Cinco')");
    fixture->integration(
        "INSERT INTO EQVEMPR VALUES (1, 'Norte'), (2, 'Sur'), (3, 'Vacía');"
        // Company 1: two mapped codes and one whose Quendal code is gone.
        "INSERT INTO EQVDEPR VALUES (1, 101, 1), (2, 102, 1), (9, 109, 1);"
        // Company 2: one the same, one mapped differently, one of its own.
        "INSERT INTO EQVDEPR VALUES (1, 101, 2), (3, 102, 2), (4, 204, 2);"
        "INSERT INTO CFGPLFI VALUES (7, 'NORTE'), (8, 'SUR'), (9, 'ESTE'), (10, 'OESTE');"
        "INSERT INTO EQVPLFI VALUES (7, 'CT', 1), (8, '30D', 1), (99, 'HUER', 1);"
        "INSERT INTO EQVPLFI VALUES (7, 'OTRO', 2);");
    // The toolkit runs on this same connection, so tableSnapshot reads what the toolkit's own
    // session sees.
    connection = fixture->openConnection();
    toolkit = std::make_unique<Mapping::Toolkit>(*connection, "ERPDB");
}

void TestMappingToolkit::cleanup() {
    toolkit.reset();
    connection.reset();
    fixture.reset();
}

// Each row's cells are joined with commas and the rows with '|'. The query has no ORDER BY, so the
// rows are sorted first; otherwise two reads of unchanged data could compare unequal.
QString TestMappingToolkit::tableSnapshot(const QString& table) const {
    QStringList rows;
    for (const QList<QVariant>& row :
         connection->query(QString("SELECT * FROM %1").arg(table), {}).rows) {
        QStringList cells;
        for (const QVariant& value : row)
            cells << value.toString();
        rows << cells.join(',');
    }
    rows.sort();
    return rows.join('|');
}

// For discounts in company 1, BALDEPR has 5 codes. Only 1 and 2 are mapped, because 109 points to
// the missing code 9. That leaves 3, 4 and 5, listed with their names. Company 3 has no plans, so
// all 4 CFGPLFI codes are unmapped. Company 1's plans map 7 and 8; HUER's 99 does not count.
void TestMappingToolkit::coverageCountsAndListsUnmappedCodes() {
    const Mapping::Coverage coverage = toolkit->coverage(discounts, 1);
    QCOMPARE(coverage.codes, 5);
    QCOMPARE(coverage.mapped, 2); // the orphan maps no code that exists
    QStringList unmapped;
    for (const Mapping::QuendalCode& code : coverage.unmapped)
        unmapped << QString("%1 %2").arg(code.code).arg(code.name);
    QCOMPARE(unmapped, QStringList({"3 Tres", "4 Cuatro", "5 Cinco"}));
    QCOMPARE(toolkit->coverage(plans, 3).unmapped.size(), 4);
    QCOMPARE(toolkit->coverage(plans, 1).mapped, 2);
}

// std::nullopt searches every company: only 109 to 9 points to a missing code, since company 2's
// 204 maps to 4, which exists. For plans, company 1 has HUER to 99; company 2's OTRO maps to 7,
// which exists, so it has none.
void TestMappingToolkit::orphansArePointersToCodesThatAreGone() {
    QCOMPARE(describe(toolkit->orphans(discounts, std::nullopt)), QStringList{"1:109>9"});
    QCOMPARE(describe(toolkit->orphans(plans, 1)), QStringList{"1:HUER>99"});
    QCOMPARE(describe(toolkit->orphans(plans, 2)), QStringList());
}

// Matched by the other system's code: 101 maps to 1 in both (same = 1); 102 maps to 2 in company 1
// and 3 in company 2 (mapped differently); 109 is only in company 1; 204 is only in company 2.
void TestMappingToolkit::compareTwoCompanies() {
    const Mapping::Comparison result = toolkit->compare(discounts, 1, 2);
    QCOMPARE(describe(result.onlyInFirst), QStringList{"1:109>9"});
    QCOMPARE(describe(result.onlyInSecond), QStringList{"2:204>4"});
    QCOMPARE(result.mappedDifferently.size(), 1);
    QCOMPARE(result.mappedDifferently.at(0).first.otherCode.toInt(), 102);
    QCOMPARE(result.mappedDifferently.at(0).first.quendalCode, 2);
    QCOMPARE(result.mappedDifferently.at(0).second.quendalCode, 3);
    QCOMPARE(result.same, 1);
}

// Planning into company 3 offers 101 and 102 and refuses 109 for its missing code. The snapshot
// taken before planning proves that planning alone writes nothing; only applyCopy adds the two
// rows.
void TestMappingToolkit::copyAddsWhatIsMissingAndNeverChangesARow() {
    const QString before = tableSnapshot("EQVDEPR");
    // Into a company that has nothing: all but the orphan.
    Mapping::CopyPlan plan = toolkit->planCopy(discounts, 1, 3);
    QCOMPARE(describe(plan.toAdd), QStringList({"3:101>1", "3:102>2"}));
    QCOMPARE(plan.refused.size(), 1);
    QCOMPARE(plan.refused.at(0).reason, QString("el código Quendal 9 no existe en BALDEPR"));
    QCOMPARE(tableSnapshot("EQVDEPR"), before); // planning writes nothing
    toolkit->applyCopy(plan);
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), 2);

    // Into a company that has some: the same one is left, the different one refused.
    plan = toolkit->planCopy(discounts, 1, 2);
    // Into company 2, 101 to 1 already exists and counts as already there. 102 is refused because
    // company 2 maps it to 3, and 109 is refused as before, so nothing is left to add.
    QCOMPARE(plan.toAdd.size(), 0);
    QCOMPARE(plan.alreadyThere, 1);
    QStringList reasons;
    for (const Mapping::Refusal& refusal : plan.refused)
        reasons << refusal.reason;
    QCOMPARE(reasons,
             QStringList({"el código otro sistema 102 ya está asignado al código Quendal 3",
                          "el código Quendal 9 no existe en BALDEPR"}));

    // A Quendal code that may be mapped once: refused where it is mapped already.
    plan = toolkit->planCopy(plans, 1, 2);
    // Plans let a Quendal code be mapped only once per company. 30D to 8 is added; CT to 7 is
    // refused because company 2 already maps 7 as OTRO.
    QCOMPARE(describe(plan.toAdd), QStringList{"2:30D>8"});
    QCOMPARE(plan.refused.at(0).reason,
             QString("el código Quendal 7 ya tiene la equivalencia OTRO"));
    const QString plansBefore = tableSnapshot("EQVPLFI");
    toolkit->applyCopy(plan);
    QCOMPARE(count("EQVPLFI WHERE NCODIEMPR = 2"), 2);
    // Only the first row of the earlier sorted snapshot is checked; the next line proves that
    // company 2's OTRO row is unchanged.
    QVERIFY(tableSnapshot("EQVPLFI").contains(plansBefore.section('|', 0, 0)));
    QCOMPARE(count("EQVPLFI WHERE NCODIEMPR = 2 AND NCODIEQVP = 'OTRO' AND NCODIPLFI = 7"), 1);

    // A kind that maps a Quendal code more than once copies another code for one mapped.
    fixture->integration("INSERT INTO EQVDEPR VALUES (1, 111, 1)");
    // With 111 to 1 added to company 1, discounts accept a second other code for Quendal code 1.
    // So 111 is offered for company 2 even though company 2 already maps 101 to 1.
    plan = toolkit->planCopy(discounts, 1, 2);
    QCOMPARE(describe(plan.toAdd), QStringList{"2:111>1"});
}

// The plan is made before the other session starts, so it still offers 102 for company 3.
void TestMappingToolkit::copyIsAllOrNothing() {
    // Another session maps code 102 for company 3 meanwhile and has not committed: the copy
    // cannot add it, so it adds nothing.
    const Mapping::CopyPlan plan = toolkit->planCopy(discounts, 1, 3);
    QCOMPARE(plan.toAdd.size(), 2);
    {
        // While this handle lives, another session holds an uncommitted row for company 3's code
        // 102. Applying the copy then fails, with either of the two messages accepted below.
        auto other = fixture->holdUncommitted("INSERT INTO EQVDEPR VALUES (2, 102, 3)");
        try {
            toolkit->applyCopy(plan);
            QFAIL("the copy was written");
        } catch (const DatabaseError& error) {
            QVERIFY2(error.message() == "Record is locked by another user" ||
                         error.message().startsWith("ORA-00001"),
                     qPrintable(error.message()));
        }
    }
    // Once the holder leaves scope, company 3 has no rows, so 101 was not kept either. The second
    // applyCopy then writes both, which shows the held row was never committed.
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), 0);
    toolkit->applyCopy(plan);
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), 2);
}

// forEngine takes the SQLite form first and the PostgreSQL one second. Both refuse other code 102,
// which is the plan's second row, after 101 has gone in; a count of zero shows the first row was
// undone with it.
void TestMappingToolkit::copyFailingAfterItsFirstRowWritesNothing() {
    // The database refuses the second row, once the first has gone in.
    fixture->integration(SchemaFixture::forEngine(
        "CREATE TRIGGER REFUSE BEFORE INSERT ON EQVDEPR WHEN NEW.NCODIEQVD = 102 BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END;",
        "CREATE FUNCTION REFUSE() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.NCODIEQVD = 102 THEN RAISE 'refused'; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER REFUSE BEFORE INSERT ON EQVDEPR FOR EACH ROW EXECUTE FUNCTION REFUSE();"));
    const Mapping::CopyPlan plan = toolkit->planCopy(discounts, 1, 3);
    QCOMPARE(describe(plan.toAdd), QStringList({"3:101>1", "3:102>2"}));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, toolkit->applyCopy(plan));
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), 0);
}

// Kinds come out in the order given and rows in each kind in other-code order; the plans rows come
// in text order: 30D, CT, HUER. Lines end in CR LF, and orphans 109 and HUER have an empty name.
// The return value of 6 is the number of data rows, without the title.
void TestMappingToolkit::exportWritesEveryRowWithItsName() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QCOMPARE(MappingCsv::exportMappings(*toolkit, {&discounts, &plans}, 1, buffer, {';', false}),
             6);
    QCOMPARE(QString::fromUtf8(buffer.data()),
             QString("tipo;empresa;codigo_otro_sistema;codigo_quendal;nombre_quendal\r\n"
                     "descuentos;1;101;1;Uno\r\n"
                     "descuentos;1;102;2;Dos\r\n"
                     "descuentos;1;109;9;\r\n"
                     "planes;1;30D;8;SUR\r\n"
                     "planes;1;CT;7;NORTE\r\n"
                     "planes;1;HUER;99;\r\n"));
}

// Each row gives Quendal code 1's name, the separator and the field expected in the export.
// Quoting happens for the separator in use, quotes (doubled inside), CR, LF and blanks at either
// end. The other separator, inner blanks and an empty name stay bare.
void TestMappingToolkit::exportQuotesWhatAReaderWouldSplit_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain, with accents") << "Ñandú" << ';' << QByteArray("Ñandú");
    QTest::newRow("the separator") << "Norte; sur" << ';' << QByteArray("\"Norte; sur\"");
    QTest::newRow("the other separator") << "Norte, sur" << ';' << QByteArray("Norte, sur");
    QTest::newRow("a comma as the separator")
        << "Norte, sur" << ',' << QByteArray("\"Norte, sur\"");
    QTest::newRow("quotes") << "El \"Uno\"" << ';' << QByteArray("\"El \"\"Uno\"\"\"");
    QTest::newRow("a line break") << "Uno\ndos" << ';' << QByteArray("\"Uno\ndos\"");
    QTest::newRow("a carriage return") << "Uno\rdos" << ';' << QByteArray("\"Uno\rdos\"");
    QTest::newRow("a leading blank") << " Uno" << ';' << QByteArray("\" Uno\"");
    QTest::newRow("a trailing tab") << "Uno\t" << ';' << QByteArray("\"Uno\t\"");
    QTest::newRow("blanks inside only") << "Uno dos" << ';' << QByteArray("Uno dos");
    QTest::newRow("empty") << "" << ';' << QByteArray("");
}

void TestMappingToolkit::exportQuotesWhatAReaderWouldSplit() {
    QFETCH(QString, name);
    QFETCH(char, separator);
    QFETCH(QByteArray, field);
    // Sets code 1's name to the row's text, doubling single quotes so that the SQL literal holds
    // it.
    fixture->erp(
        QString("UPDATE BALDEPR SET %1 = '%2' WHERE %3 = 1")
            .arg(discounts.sourceName, QString(name).replace("'", "''"), discounts.quendalCode));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Company 1 exports 101, 102 and 109, hence 3. The expected bytes are the 101 row with the
    // field, then the 102 row bare, so a quoted field that spilled into the next row would also
    // fail the match.
    QCOMPARE(MappingCsv::exportMappings(*toolkit, {&discounts}, 1, buffer, {separator, false}), 3);
    const QByteArray sep(1, separator);
    const QByteArray expected = "descuentos" + sep + "1" + sep + "101" + sep + "1" + sep + field +
                                "\r\n" + "descuentos" + sep + "1" + sep + "102" + sep + "2" + sep +
                                "Dos\r\n";
    QVERIFY2(buffer.data().contains(expected), buffer.data().constData());
}

// A buffer opened read-only makes every write fail, and the export must throw instead of returning
// a count.
void TestMappingToolkit::exportThatCannotWriteSaysSo() {
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    try {
        MappingCsv::exportMappings(*toolkit, {&discounts}, 1, readOnly);
        QFAIL("an export that wrote nothing was told as done");
    } catch (const Error& error) {
        QVERIFY2(error.message().startsWith("No se pudo escribir el archivo"),
                 qPrintable(error.message()));
    }
}

void TestMappingToolkit::importRejectsBadLines_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("rejected");
    const QByteArray head = "codigo_otro_sistema,codigo_quendal\n";
    QTest::newRow("not an integer") << "descuentos" << head + "1x,3\n300,4\n"
                                    << QStringList{"2: el código otro sistema '1x' no es un número "
                                                   "entero entre -2147483648 y 2147483647"};
    // 2147483648 is one more than the largest 32-bit integer, and the message names both ends of
    // the range.
    QTest::newRow("past 32 bits") << "descuentos" << head + "300,2147483648\n"
                                  << QStringList{"2: el código Quendal '2147483648' no es un "
                                                 "número entero entre -2147483648 y 2147483647"};
    QTest::newRow("too long") << "planes" << head + "ABCDEFG,9\n"
                              << QStringList{"2: el código otro sistema 'ABCDEFG' tiene más de 6 "
                                             "caracteres o caracteres que no se pueden grabar"};
    // An unquoted blank code counts as empty; compare the quoted " 300" further down, which keeps
    // its blank and is then not an integer.
    QTest::newRow("blank codes") << "descuentos" << head + " ,3\n300,\n"
                                 << QStringList{"2: el código otro sistema está vacío",
                                                "3: el código Quendal está vacío"};
    QTest::newRow("unknown Quendal code")
        << "descuentos" << head + "300,77\n"
        << QStringList{"2: el código Quendal 77 no existe en BALDEPR"};
    QTest::newRow("twice in the file")
        << "descuentos" << head + "300,3\n301,4\n300,5\n"
        << QStringList{"4: el código otro sistema 300 ya está en la línea 2"};
    QTest::newRow("Quendal code twice where it maps once")
        << "planes" << head + "A1,9\nA2,9\n"
        << QStringList{"3: el código Quendal 9 ya está en la línea 2"};
    // Whatever became of a code's first line, a second line with it names the first.
    QTest::newRow("twice in the file, refused the first time")
        << "descuentos" << head + "300,77\n300,3\n"
        << QStringList{"2: el código Quendal 77 no existe en BALDEPR",
                       "3: el código otro sistema 300 ya está en la línea 2"};
    QTest::newRow("twice in the file, stored so already")
        << "descuentos" << head + "102,2\n102,2\n"
        << QStringList{"3: el código otro sistema 102 ya está en la línea 2"};
    QTest::newRow("Quendal code twice, its first line refused for the other code")
        << "planes" << head + "CT,9\nA2,9\n"
        << QStringList{"2: el código otro sistema CT ya está asignado al código Quendal 7",
                       "3: el código Quendal 9 ya está en la línea 2"};
    QTest::newRow("Quendal code twice, unknown the first time")
        << "planes" << head + "A1,77\nA2,77\n"
        << QStringList{"2: el código Quendal 77 no existe en V_CFGPLFI",
                       "3: el código Quendal 77 ya está en la línea 2"};
    QTest::newRow("mapped otherwise in the table")
        << "descuentos" << head + "102,3\n"
        << QStringList{"2: el código otro sistema 102 ya está asignado al código Quendal 2"};
    QTest::newRow("Quendal code mapped in the table")
        << "planes" << head + "NUEVO,7\n"
        << QStringList{"2: el código Quendal 7 ya tiene la equivalencia CT"};
    QTest::newRow("short line") << "descuentos" << head + "300\n"
                                << QStringList{"2: la línea tiene 1 columnas y la línea de "
                                               "títulos 2"};
    // A name with an unquoted comma shifts the code into a field no title names.
    QTest::newRow("a field more than the titles")
        << "planes"
        << QByteArray("codigo_quendal,nombre_quendal,codigo_otro_sistema\n"
                      "9,ESTE,CS26\n10,Cosecha, soja,CS27\n")
        << QStringList{"3: la línea tiene 4 columnas y la línea de títulos 3"};
    // Only the file's first bytes are a byte-order mark; in a field it is the code's own.
    QTest::newRow("a byte-order mark inside a field, quoted or not")
        << "planes"
        << QByteArray("codigo_otro_sistema,codigo_quendal\r\n\xEF\xBB\xBF"
                      "AB,9\r\nAB,9\r\n\"\xEF\xBB\xBF"
                      "CD\",9\r\n")
        << QStringList{"2: el código otro sistema '\\uFEFFAB' tiene un carácter invisible "
                       "(U+FEFF)",
                       "4: el código otro sistema '\\uFEFFCD' tiene un carácter invisible "
                       "(U+FEFF)"};
    QTest::newRow("lines ended by a CR alone")
        << "planes" << QByteArray("codigo_otro_sistema,codigo_quendal\rA1,9\r\rA2,77\rA1,10\r")
        << QStringList{"4: el código Quendal 77 no existe en V_CFGPLFI",
                       "5: el código otro sistema A1 ya está en la línea 2"};
    {
        // A file longer than the reader's chunk, whose second chunk starts with the mark.
        QByteArray longFile = head;
        qint64 line = 1;
        for (int code = 10000; longFile.size() + 8 <= 65536 - 20; ++code, ++line)
            longFile += QByteArray::number(code) + ",3\n";
        const qsizetype room = 65536 - longFile.size() - 3; // ",3\n"
        longFile += QByteArray::number(99999).rightJustified(room, '0') + ",3\n";
        longFile += "\xEF\xBB\xBF"
                    "5,3\n";
        QTest::newRow("a later chunk that starts with a byte-order mark")
            << "descuentos" << longFile
            << QStringList{QString::number(line + 2) +
                           ": el código otro sistema '\\uFEFF5' tiene un carácter invisible "
                           "(U+FEFF)"};
    }
    // A tipo column naming no known kind is refused even when the caller gave a kind.
    QTest::newRow("an unknown kind") << "descuentos"
                                     << QByteArray("tipo,codigo_otro_sistema,codigo_quendal\n"
                                                   "granos,300,3\n")
                                     << QStringList{"2: no hay un tipo 'granos'"};
    QTest::newRow("lines as the file has them, blank ones counted")
        << "descuentos" << QByteArray("codigo_otro_sistema,codigo_quendal\n300,3\n\n\n301,77\n")
        << QStringList{"5: el código Quendal 77 no existe en BALDEPR"};
    QTest::newRow("a record whose quoted field spans lines")
        << "planes"
        << QByteArray("codigo_otro_sistema,codigo_quendal,nombre_quendal\n"
                      "A1,9,\"dos\nlíneas\"\nA2,77,x\n")
        << QStringList{"4: el código Quendal 77 no existe en V_CFGPLFI"};
    QTest::newRow("quoted blanks an integer code cannot hold")
        << "descuentos" << head + "\" 300\",3\n"
        << QStringList{"2: el código otro sistema ' 300' no es un número entero entre "
                       "-2147483648 y 2147483647"};
    QTest::newRow("an escape character") << "planes" << head + "A\x1b[2J,9\n"
                                         << QStringList{"2: el código otro sistema "
                                                        "'A\\u001B[2J' tiene un carácter de "
                                                        "control (U+001B)"};
    QTest::newRow("a delete character") << "planes" << head + "A\x7f,9\n"
                                        << QStringList{"2: el código otro sistema 'A\\u007F' "
                                                       "tiene un carácter de control (U+007F)"};
    QTest::newRow("a mark that turns the text around")
        << "planes"
        << head + "A\xe2\x80\xae"
                  "B,9\n"
        << QStringList{"2: el código otro sistema 'A\\u202EB' tiene un carácter de control "
                       "(U+202E)"};
    // "%1" is compared as plain text in both lines and must come out unchanged in the message.
    QTest::newRow("a code that looks like a placeholder")
        << "planes" << head + "A%1,9\nA%1,10\n"
        << QStringList{"3: el código otro sistema A%1 ya está en la línea 2"};
}

// The import is called on the kind under test for company 1. The written flag and a table snapshot
// taken before both prove that a file with any refused line changes nothing.
void TestMappingToolkit::importRejectsBadLines() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, rejected);
    const QString table = EquivalenceKinds::find(kind)->table;
    const QString before = tableSnapshot(table);
    QBuffer buffer(&csv);
    buffer.open(QIODevice::ReadOnly);
    const MappingCsv::ImportReport report =
        MappingCsv::importMappings(*toolkit, EquivalenceKinds::find(kind), 1, buffer);
    QStringList shown;
    for (const MappingCsv::RejectedLine& line : report.rejected)
        shown << QString::number(line.line) + ": " + line.reason;
    QCOMPARE(shown, rejected);
    QVERIFY(!report.written);
    QCOMPARE(tableSnapshot(table), before); // one bad line: nothing written
}

// The counts are accepted, already there and skipped, in that order. Stored rows are "<table>
// <other>=<quendal>" for company 1, checked with storedMappings.
void TestMappingToolkit::importTakesWhatTheFileSays_data() {
    QTest::addColumn<QString>("kind"); // empty: each row to its tipo
    QTest::addColumn<bool>("windows1252");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QList<qint64>>("counts"); // accepted, already there, skipped
    QTest::addColumn<QStringList>("stored");   // "<table> <other>=<quendal>" for company 1
    // The separator here is ';' with CR LF, and the byte 0xD1 is read as Ñ only because the
    // encoding option says Windows-1252.
    QTest::newRow("a spreadsheet's Windows-1252 file, said so")
        << "planes" << true << QByteArray("codigo_otro_sistema;codigo_quendal\r\nA\xd1O1;9\r\n")
        << QList<qint64>{1, 0, 0} << QStringList{"EQVPLFI AÑO1=9"};
    // 101 to 1 and 102 to 2 already exist for company 1, so they count as already there, and only
    // 300 is accepted.
    QTest::newRow("rows stored so already are no error")
        << "descuentos" << false
        << QByteArray("codigo_otro_sistema,codigo_quendal\n101,1\n300,3\n102,2\n")
        << QList<qint64>{1, 2, 0} << QStringList{"EQVDEPR 300=3"};
    // With descuentos asked for, the planes row is counted as skipped, not refused.
    QTest::newRow("another kind's rows skipped")
        << "descuentos" << false
        << QByteArray("tipo,empresa,codigo_otro_sistema,codigo_quendal\n"
                      "planes,1,NEW,10\ndescuentos,1,300,3\n")
        << QList<qint64>{1, 0, 1} << QStringList{"EQVDEPR 300=3"};
    // An empty kind passes nullptr, so each row goes to the kind its tipo names, matched whatever
    // its case ("PLANES").
    QTest::newRow("each row to its tipo")
        << "" << false
        << QByteArray("tipo,codigo_otro_sistema,codigo_quendal\n"
                      "descuentos,300,3\nPLANES,NEW,10\n")
        << QList<qint64>{2, 0, 0} << QStringList{"EQVDEPR 300=3", "EQVPLFI NEW=10"};
    QTest::newRow("blank lines anywhere, before the titles too")
        << "descuentos" << false
        << QByteArray("\n  \r\ncodigo_otro_sistema,codigo_quendal\n\n300,3\n\n")
        << QList<qint64>{1, 0, 0} << QStringList{"EQVDEPR 300=3"};
    QTest::newRow("a quoted code keeps its blanks")
        << "planes" << false << QByteArray("codigo_otro_sistema,codigo_quendal\n\" AB\",9\n")
        << QList<qint64>{1, 0, 0} << QStringList{"EQVPLFI  AB=9"};
}

void TestMappingToolkit::importTakesWhatTheFileSays() {
    QFETCH(QString, kind);
    QFETCH(bool, windows1252);
    QFETCH(QByteArray, csv);
    QFETCH(QList<qint64>, counts);
    QFETCH(QStringList, stored);
    QBuffer buffer(&csv);
    buffer.open(QIODevice::ReadOnly);
    MappingCsv::ImportOptions options;
    options.encoding = windows1252 ? MappingCsv::Encoding::Windows1252 : MappingCsv::Encoding::Utf8;
    const MappingCsv::ImportReport report = MappingCsv::importMappings(
        *toolkit, kind.isEmpty() ? nullptr : EquivalenceKinds::find(kind), 1, buffer, options);
    QVERIFY(report.rejected.isEmpty());
    QCOMPARE((QList<qint64>{report.accepted, report.alreadyThere, report.skipped}), counts);
    QVERIFY(report.written);
    for (const QString& row : stored) {
        // section(' ', 1) takes everything after the first blank, so "EQVPLFI  AB=9" gives " AB=9"
        // and the code's leading blank is checked too.
        const EquivalenceKind& k = *EquivalenceKinds::find(row.section(' ', 0, 0));
        QVERIFY2(storedMappings(*fixture, k, 1).contains(row.section(' ', 1)), qPrintable(row));
    }
    // What was read back out is what the file said: a code with blanks is quoted.
    if (kind == "planes" && !windows1252) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // Only the plans row whose code keeps a blank is checked on the way out: " AB" must be
        // quoted, with code 9's name ESTE after it.
        MappingCsv::exportMappings(*toolkit, {&plans}, 1, out);
        QVERIFY2(out.data().contains("planes,1,\" AB\",9,ESTE\r\n"), out.data().constData());
    }
}

void TestMappingToolkit::fileNotUtf8IsRefusedNamingItsLine() {
    QByteArray csv("codigo_otro_sistema;codigo_quendal\r\nB1;9\r\nA\xd1O1;10\r\n");
    QBuffer buffer(&csv);
    buffer.open(QIODevice::ReadOnly);
    const QString before = tableSnapshot("EQVPLFI");
    try {
        MappingCsv::importMappings(*toolkit, &plans, 1, buffer);
        QFAIL("a file that is not UTF-8 was read as UTF-8");
    } catch (const MappingCsv::EncodingError& error) {
        QCOMPARE(error.line(), 3);
        QVERIFY2(error.message().startsWith("La línea 3 del archivo no es texto UTF-8") &&
                     error.message().contains("--encoding windows-1252"),
                 qPrintable(error.message()));
    }
    QCOMPARE(tableSnapshot("EQVPLFI"), before);
}

void TestMappingToolkit::importAcceptsWhatSpreadsheetsWrite_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<char>("separator");
    QTest::newRow("commas") << QByteArray("codigo_otro_sistema,codigo_quendal,nombre_quendal\n"
                                          "A1,9,ESTE\nA2,10,OESTE\n")
                            << ',';
    QTest::newRow("semicolons, byte-order mark, CR LF")
        << QByteArray("\xEF\xBB\xBF"
                      "codigo_otro_sistema;codigo_quendal;nombre_quendal\r\n"
                      "A1;9;ESTE\r\nA2;10;\"OESTE; el de siempre\"\r\n")
        << ';';
    QTest::newRow("a quoted title holding the other separator")
        << QByteArray("codigo_otro_sistema;codigo_quendal;\"nota, con, tres, comas\"\n"
                      "A1;9;x\nA2;10;y\n")
        << ';';
    QTest::newRow("titles in any case")
        << QByteArray("Codigo_Otro_Sistema,CODIGO_QUENDAL\nA1,9\nA2,10\n") << ',';
    QTest::newRow("quoted separator and quotes, columns in another order")
        << QByteArray("nombre_quendal,codigo_quendal,codigo_otro_sistema\n"
                      "\"Este, \"\"nuevo\"\"\",9,\"A1\"\n,10,A2\n")
        << ',';
}

// A dry run into company 3 reports the detected separator, 2 data lines and 2 accepted, and still
// writes nothing. The test then passes the same buffer again without seeking, and the real import
// must store both pairs.
void TestMappingToolkit::importAcceptsWhatSpreadsheetsWrite() {
    QFETCH(QByteArray, csv);
    QFETCH(char, separator);
    QBuffer buffer(&csv);
    buffer.open(QIODevice::ReadOnly);
    // A dry run first: everything checked, nothing written.
    MappingCsv::ImportOptions dryRun;
    dryRun.dryRun = true;
    MappingCsv::ImportReport report =
        MappingCsv::importMappings(*toolkit, &plans, 3, buffer, dryRun);
    QCOMPARE(report.separator, separator);
    QCOMPARE(report.lines, 2);
    QCOMPARE(report.accepted, 2);
    QVERIFY(report.rejected.isEmpty());
    QCOMPARE(count("EQVPLFI WHERE NCODIEMPR = 3"), 0);
    report = MappingCsv::importMappings(*toolkit, &plans, 3, buffer);
    QVERIFY(report.written);
    QCOMPARE(count("EQVPLFI WHERE NCODIEMPR = 3 AND ((NCODIEQVP = 'A1' AND NCODIPLFI = 9) OR "
                   "(NCODIEQVP = 'A2' AND NCODIPLFI = 10))"),
             2);
}

// A negative code, zero and the largest 32-bit integer, in the order the export lists them, with
// names and CR LF. The exported bytes must equal the imported file, title included.
void TestMappingToolkit::importThenExportGivesTheSameRows() {
    QByteArray csv = "tipo,empresa,codigo_otro_sistema,codigo_quendal,nombre_quendal\r\n"
                     "descuentos,3,-7,5,Cinco\r\n"
                     "descuentos,3,0,3,Tres\r\n"
                     "descuentos,3,2147483647,4,Cuatro\r\n";
    QBuffer in(&csv);
    in.open(QIODevice::ReadOnly);
    QVERIFY(MappingCsv::importMappings(*toolkit, &discounts, 3, in).written);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    MappingCsv::exportMappings(*toolkit, {&discounts}, 3, out);
    QCOMPARE(out.data(), csv);
}

void TestMappingToolkit::cancelledImportWritesNothing_data() {
    QTest::addColumn<bool>("whileWriting");
    QTest::newRow("while the lines are checked") << false;
    QTest::newRow("while they are written") << true;
}

// The progress callback returns false to stop. When checking, it stops at once. When writing, it
// lets checking through, since progress stays at or below 25000 lines read, and stops at the first
// report beyond that. Both ways must end in the same message and leave company 3 empty.
void TestMappingToolkit::cancelledImportWritesNothing() {
    QFETCH(bool, whileWriting);
    QByteArray csv = "codigo_otro_sistema,codigo_quendal\n";
    // Other codes 100000 to 124999, with Quendal codes 1 to 5 in turn.
    for (int line = 0; line < 25000; ++line)
        csv += QByteArray::number(100000 + line) + "," + QByteArray::number(1 + line % 5) + "\n";
    QBuffer buffer(&csv);
    buffer.open(QIODevice::ReadOnly);
    // Checking reports lines read (up to 25000); writing reports beyond them.
    const auto progress = [whileWriting](qint64 done) {
        return whileWriting && done <= 25000;
    };
    try {
        MappingCsv::importMappings(*toolkit, &discounts, 3, buffer, {}, progress);
        QFAIL("the import was not cancelled");
    } catch (const Error& error) {
        QCOMPARE(error.message(), QString("Cancelado: no se grabó nada."));
    }
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), 0);
}

void TestMappingToolkit::importWithABadLineAfterManyGoodOnesWritesNothing() {
    // Beyond a chunk of good lines, already sent to the database, then one refused.
    QByteArray csv = "codigo_otro_sistema,codigo_quendal\n";
    for (int line = 0; line < 6000; ++line)
        csv += QByteArray::number(100000 + line) + "," + QByteArray::number(1 + line % 5) + "\n";
    csv += "100010,2\n";
    QBuffer buffer(&csv);
    buffer.open(QIODevice::ReadOnly);
    const MappingCsv::ImportReport report =
        MappingCsv::importMappings(*toolkit, &discounts, 3, buffer);
    QVERIFY(!report.written);
    QCOMPARE(report.rejected.size(), 1);
    QCOMPARE(report.rejected.front().line, 6002);
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), 0);
    // The connection goes on, and the same file without its bad line goes in whole.
    csv.chop(9);
    buffer.seek(0);
    QVERIFY(MappingCsv::importMappings(*toolkit, &discounts, 3, buffer).written);
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), 6000);
}

// A null kind lets each row choose its table, and the last line returns to descuentos after the
// planes line, giving 6001 discount rows.
void TestMappingToolkit::importOfAnotherKindAfterAFullChunk() {
    // The second kind's codes are read when its first line comes, after a chunk of the first
    // kind has gone to the database within the same write.
    QByteArray csv = "tipo,codigo_otro_sistema,codigo_quendal\n";
    for (int line = 0; line < 6000; ++line)
        csv += "descuentos," + QByteArray::number(100000 + line) + "," +
               QByteArray::number(1 + line % 5) + "\n";
    csv += "planes,NUEVO,9\ndescuentos,99,1\n";
    QBuffer buffer(&csv);
    buffer.open(QIODevice::ReadOnly);
    const MappingCsv::ImportReport report =
        MappingCsv::importMappings(*toolkit, nullptr, 3, buffer);
    QVERIFY(report.rejected.isEmpty());
    QVERIFY(report.written);
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), 6001);
    QCOMPARE(count("EQVPLFI WHERE NCODIEMPR = 3 AND NCODIEQVP = 'NUEVO' AND NCODIPLFI = 9"), 1);
}

// Eleven plans codes for company 3, each paired with Quendal code 100 + i. Both lists are sorted
// before the comparison because equivalences may return them in any order.
void TestMappingToolkit::bulkInsertKeepsEveryValueAsGiven() {
    // Texts a bulk path must carry as they are (an escape, a separator, a null's mark, a
    // quote, accents, blanks at the ends), and more rows than one statement or one chunk.
    const QStringList texts{"A\\B",  "TAB\tX", "L1\nL2", "\\N",  "'Q'", "\"D\"",
                            "ÑANDÚ", " BL ",   "--c",    "E'x'", ";,"};
    QList<Mapping::Equivalence> plansToAdd;
    for (qsizetype i = 0; i < texts.size(); ++i)
        plansToAdd.append({3, texts.at(i), qint32(100 + i), {}});
    toolkit->insert(plans, plansToAdd);
    QStringList stored;
    for (const Mapping::Equivalence& e : toolkit->equivalences(plans, 3))
        stored << QString("%1>%2").arg(e.otherCode.toString()).arg(e.quendalCode);
    QStringList expected;
    for (qsizetype i = 0; i < texts.size(); ++i)
        expected << QString("%1>%2").arg(texts.at(i)).arg(100 + i);
    stored.sort();
    expected.sort();
    QCOMPARE(stored, expected);

    // Other codes -2000 to 3122, paired with Quendal codes 1 to 5 in turn.
    constexpr int rows = 5123; // beyond a chunk of 5000, and a last statement not full
    QList<Mapping::Equivalence> discountsToAdd;
    for (int i = 0; i < rows; ++i)
        discountsToAdd.append({3, -2000 + i, 1 + i % 5, {}});
    toolkit->insert(discounts, discountsToAdd);
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), rows);
    // Every pair as given: the sums of the codes and of their products.
    QCOMPARE(fixture->integrationNumber("SELECT SUM(NCODIEQVD) FROM EQVDEPR WHERE NCODIEMPR = 3"),
             qlonglong(-2000) * rows + qlonglong(rows) * (rows - 1) / 2);
    qlonglong products = 0;
    for (int i = 0; i < rows; ++i)
        products += qlonglong(-2000 + i) * (1 + i % 5);
    QCOMPARE(fixture->integrationNumber(
                 "SELECT SUM(NCODIEQVD * NCODIDEPR) FROM EQVDEPR WHERE NCODIEMPR = 3"),
             products);
}

// Where the duplicate goes in the list of 12345 rows; 12345 is the list's length, so that row puts
// it last.
void TestMappingToolkit::bulkInsertRefusedMidwayWritesNothing_data() {
    QTest::addColumn<int>("position");
    // The statement that fails may still be running when the next rows are sent.
    QTest::newRow("near the end") << 12345;
    QTest::newRow("in the first rows") << 20;
}

void TestMappingToolkit::bulkInsertRefusedMidwayWritesNothing() {
    QFETCH(int, position);
    // Rows enough for several chunks, each of which the database takes in turn.
    QList<Mapping::Equivalence> toAdd;
    for (int i = 0; i < 12345; ++i)
        toAdd.append({3, 5000 + i, 1, {}});
    // 5010 is already the row at index 10. The copy maps it to 2, so the whole insert must fail
    // with nothing kept.
    toAdd.insert(position, {3, 5010, 2, {}}); // the other system's code again
    try {
        toolkit->insert(discounts, toAdd);
        QFAIL("a duplicate code was written");
    } catch (const DatabaseError& error) {
        QVERIFY2(error.message().startsWith("ORA-00001"), qPrintable(error.message()));
    }
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), 0);
    // The connection goes on, and the same rows without the duplicate all go in.
    QCOMPARE(toolkit->equivalences(discounts, 1).size(), 3);
    toAdd.removeAt(position);
    toolkit->insert(discounts, toAdd);
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3"), 12345);
    // 17344 is 5000 + 12344, the last row's code, so the rows reached the end of the list.
    QCOMPARE(count("EQVDEPR WHERE NCODIEMPR = 3 AND NCODIEQVD = 17344 AND NCODIDEPR = 1"), 1);
}

QUENDAL_GUILESS_TEST_MAIN(TestMappingToolkit)
#include "tst_mapping_toolkit.moc"
