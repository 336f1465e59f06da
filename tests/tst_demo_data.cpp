// The demo data set, read through the tool itself: every company has mappings and open
// codes on every page, and the names keep their accents.
#include "dataset_values.h"
#include "demo_data.h"
#include "errors.h"
#include "guarded_test.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "schema_fixture.h"

#include <QTest>

// Every slot builds its own SchemaFixture and writes the demo data into it, so no test sees rows
// or a connection left by another.
class TestDemoData : public QObject {
    Q_OBJECT
private slots:
    void everyCompanyHasMappedAndOpenCodes();
    void namesKeepTheirAccents();
    void secondRunTellsItsFirstErrorOnOneLine();

private:
    // Bundles a connected data module: registry is declared before module, so it is constructed
    // first and the module is handed a registry that already exists. The constructor sets the
    // base, connects as QUENDAL_INTEGRA with the fixture's identifier and password, then loads the
    // companies, so odsEmpresa is filled before any test reads it.
    struct Tool {
        explicit Tool(const SchemaFixture& fixture)
            : registry(fixture.folder() + "/none.reg")
            , module(registry) {
            module.setBaseDados("ERPDB");
            module.conectarBase(fixture.connectIdentifier(), "QUENDAL_INTEGRA", fixture.password());
            module.carregaEmpresas();
        }
        RegFileRegistry registry;
        TModuloDados module;
    };
};

void TestDemoData::everyCompanyHasMappedAndOpenCodes() {
    SchemaFixture fixture;
    DemoData::writeDemoData(fixture.target());
    Tool tool(fixture);
    TModuloDados& m = tool.module;
    // The demo data holds five companies; the third test counts the same five rows in EQVEMPR.
    QCOMPARE(m.odsEmpresa.recordCount(), 5);
    for (const QString& code : columnValues(m.odsEmpresa, "NCODIEMPR")) {
        // The company code is set before OpenTables, so every dataset opens on that company's rows
        // only.
        m.setCodigoEmpresa(code.toInt());
        m.OpenTables();
        // Nine mapping datasets; each must have at least one row for every company, and the
        // failure message names the company and the dataset.
        for (Dataset* mappings : {&m.ODSDePr, &m.ODSVaRi, &m.ODSEnti, &m.ODSLoca, &m.ODSMerc,
                                  &m.ODSSilo, &m.odsEQVPLFI, &m.odsEQVESTA, &m.odsEQVMUNI}) {
            QVERIFY2(mappings->recordCount() > 0, qPrintable(code + " " + mappings->name()));
            // Every mapping points at a code the ERP knows, so it shows a name.
            const QString name = mappings->fields()
                                     .at(mappings == &m.odsEQVPLFI || mappings == &m.odsEQVESTA ||
                                                 mappings == &m.odsEQVMUNI
                                             ? 2
                                             : 3)
                                     ->name();
            // The name column is index 2 in the three joined datasets (code, other system's code,
            // name, company) and index 3 in the rest, where DESC_QUENDAL follows the company
            // column. QString() compares equal to both null and empty strings, so any mapping
            // whose code finds no name fails here.
            QVERIFY2(!columnValues(*mappings, name).contains(QString()),
                     qPrintable(code + " " + mappings->name()));
        }
        // The three views list codes the company has not mapped yet, so each company must still
        // have some open codes on each page.
        for (Dataset* open : {&m.odsV_CFGPLFI, &m.odsV_CFGESTA, &m.odsV_CFGMUNI})
            QVERIFY2(open->recordCount() > 0, qPrintable(code + " " + open->name()));
    }
}

void TestDemoData::namesKeepTheirAccents() {
    SchemaFixture fixture;
    DemoData::writeDemoData(fixture.target());
    Tool tool(fixture);
    TModuloDados& m = tool.module;
    // The company list is read straight from odsEmpresa, filled when the Tool was built, before
    // any company is chosen.
    QVERIFY(columnValues(m.odsEmpresa, "CNOMEEMPR").contains("Acopiadora Ñandubay S.R.L."));
    // Only company 1 is opened; the accented descriptions below are looked for in its rows.
    m.setCodigoEmpresa(1);
    m.OpenTables();
    QStringList shown;
    // The six described datasets share the DESC_QUENDAL column; municipality names come from the
    // open-code view instead.
    for (Dataset* described :
         {&m.ODSDePr, &m.ODSVaRi, &m.ODSEnti, &m.ODSLoca, &m.ODSMerc, &m.ODSSilo})
        shown << columnValues(*described, "DESC_QUENDAL");
    shown << columnValues(m.odsV_CFGMUNI, "CNOMEMUNI");
    // Each expected string holds a non-ASCII letter. The last check then rejects U+00C3, the
    // character that the UTF-8 lead byte of letters such as á, í, ñ, ó and ú turns into when the
    // bytes are read as Latin-1.
    QVERIFY2(shown.contains("Bonificación por volumen 2%"), qPrintable(shown.join(", ")));
    QVERIFY2(shown.contains("Maíz DM 53i54"), qPrintable(shown.join(", ")));
    QVERIFY2(shown.contains("Juan Núñez"), qPrintable(shown.join(", ")));
    QVERIFY2(shown.contains("Tacuarembó"), qPrintable(shown.join(", ")));
    // No UTF-8 read as Latin-1 anywhere.
    QVERIFY2(!shown.join(' ').contains(QChar(0xC3)), qPrintable(shown.join(", ")));
}

void TestDemoData::secondRunTellsItsFirstErrorOnOneLine() {
    SchemaFixture fixture;
    // The first write must succeed on an empty fixture; only the second one is expected to throw.
    DemoData::writeDemoData(fixture.target());
    try {
        DemoData::writeDemoData(fixture.target());
        // Reached only if the second write threw nothing.
        QFAIL("the demo data was written twice");
    } catch (const Error& error) {
        // The whole message must fit on one line, so no driver detail or second line is carried
        // along.
        QVERIFY2(!error.message().contains('\n'), qPrintable(error.message()));
        // forEngine picks between the SQLite and the PostgreSQL wording, so the check holds on
        // whichever engine the fixture runs.
        QVERIFY2(error.message().contains(SchemaFixture::forEngine(
                     "UNIQUE constraint failed", "duplicate key value violates unique constraint")),
                 qPrintable(error.message()));
    }
    // After the failed second run, EQVEMPR still holds the five companies from the first.
    QCOMPARE(fixture.integrationNumber("SELECT COUNT(*) FROM EQVEMPR"), 5);
}

QUENDAL_GUILESS_TEST_MAIN(TestDemoData)
#include "tst_demo_data.moc"
