// The data module's operations on real schemas: logon, company list, opening and
// closing the company-bound datasets, and what each leaves behind when it fails.
#include "dataset_values.h"
#include "equivalence_datasets.h"
#include "errors.h"
#include "guarded_test.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "schema_fixture.h"

#include <QTest>
#include <limits>

namespace {

// Logon user for every successful conectarBase in these tests, always paired with the fixture's
// password; the failure tests log on as "OTRO" instead.
const QString user = "QUENDAL_INTEGRA";

} // namespace

// Each slot gets a fresh schema fixture, registry and module from init, and cleanup discards them,
// so rows inserted, tables dropped or connections made by one test never reach the next.
class TestModuloDados : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void connectAndLoadCompanies();
    void failedLogonStaysDisconnected();
    void reconnectClosesEverythingAndKeepsCompany();
    void openTablesOpensTwelveForTheCompany();
    void openTablesFailureLeavesStateAsStated();
    void openTablesOrder_data();
    void openTablesOrder();
    void schemaNames_data();
    void schemaNames();
    void unsafeSchemaNameStillListsCompanies();
    void openTablesWithoutLogon();
    void closeTablesKeepsCompanyList();
    void companySelection_data();
    void companySelection();
    void schemaChangeWaitsForNextOpen();
    void lookupListsOfferUnmappedCodes();
    void descriptionsAndJoins();
    void afterPostHandlersRereadPostedDataset();
    void disconnectKeepsCompanyCode();
    void reopenedRowsAreWhatTheDatabaseHoldsNow_data();
    void reopenedRowsAreWhatTheDatabaseHoldsNow();

private:
    // The twelve datasets OpenTables opens for a company. Tests loop over them to check that all
    // are open or all closed, and the failure test reports their state in this order. odsEmpresa
    // is left out because only carregaEmpresas opens it.
    QList<Dataset*> companyBound() const;
    std::unique_ptr<SchemaFixture> fixture;
    std::unique_ptr<RegFileRegistry> registry;
    // Built from the registry in init, so cleanup must destroy it before the registry.
    std::unique_ptr<TModuloDados> module;
};

void TestModuloDados::init() {
    fixture = std::make_unique<SchemaFixture>();
    // ERP master rows. BALDEPR code 2 exists here but only company 2 maps it, which the reopen
    // tests use when they map it for company 1.
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Pronto pago'), (2, 'Volumen');"
                 "INSERT INTO BALVARI VALUES (1, 'Soja DM');"
                 "INSERT INTO CFGENTI VALUES (1, 'Juan Pérez');"
                 "INSERT INTO CFGLOCA VALUES (1, 'Young');"
                 "INSERT INTO FATMERC VALUES (1, 'Trigo');"
                 "INSERT INTO BALSILO VALUES (1, 'Silo 1');");
    // Integration rows. Company 1 maps BALDEPR codes 1 and 3, and code 3 has no master row.
    // Company 2 maps code 2. EQVPLFI maps plans 7 and 99 for company 1, and 99 has no CFGPLFI row.
    // It maps plan 42 for company 2.
    fixture->integration(
        "INSERT INTO EQVEMPR VALUES (1, 'Zafra S.A.'), (2, 'Agro Este'), (3, 'Molinos');"
        "INSERT INTO EQVDEPR VALUES (1, 101, 1), (3, 103, 1), (2, 201, 2);"
        "INSERT INTO EQVVARI VALUES (1, 101, 1);"
        "INSERT INTO EQVENTI VALUES (1, 101, 1);"
        "INSERT INTO EQVLOCA VALUES (1, 101, 1);"
        "INSERT INTO EQVMERC VALUES (1, 101, 1);"
        "INSERT INTO EQVSILO VALUES (1, 101, 1);"
        "INSERT INTO CFGPLFI VALUES (7, 'NORTE'), (42, 'CENTRO'), (1234, 'ESTE'), (5, 'OESTE');"
        "INSERT INTO CFGESTA VALUES (1, 'Artigas'), (2, 'Salto');"
        "INSERT INTO CFGMUNI VALUES (1, 'Bella Unión');"
        "INSERT INTO EQVPLFI VALUES (7, 'CT', 1), (99, 'HUER', 1), (42, 'X', 2);"
        "INSERT INTO EQVESTA VALUES (1, 11, 1);"
        "INSERT INTO EQVMUNI VALUES (1, 21, 1);");
    registry = std::make_unique<RegFileRegistry>(fixture->folder() + "/none.reg");
    module = std::make_unique<TModuloDados>(*registry);
}

void TestModuloDados::cleanup() {
    // Reverse of construction: the module goes before the registry it was built from, and both go
    // before the fixture whose schemas they use.
    module.reset();
    registry.reset();
    fixture.reset();
}

QList<Dataset*> TestModuloDados::companyBound() const {
    TModuloDados& m = *module;
    return {&m.odsEQVPLFI,   &m.ODSDePr,      &m.ODSVaRi,    &m.ODSEnti,
            &m.ODSLoca,      &m.ODSMerc,      &m.ODSSilo,    &m.odsV_CFGPLFI,
            &m.odsV_CFGESTA, &m.odsV_CFGMUNI, &m.odsEQVMUNI, &m.odsEQVESTA};
}

// Companies come back ordered by name, not by code (2, 3, 1). odsEmpresa carries exactly one bind
// variable, whose name includes the leading colon.
void TestModuloDados::connectAndLoadCompanies() {
    QVERIFY(!module->isConectado());
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    QVERIFY(module->isConectado());
    module->carregaEmpresas();
    QCOMPARE(columnValues(module->odsEmpresa, "CNOMEEMPR"),
             QStringList({"Agro Este", "Molinos", "Zafra S.A."}));
    QVERIFY(module->odsEmpresa.hasRowIdentity());
    QCOMPARE(module->odsEmpresa.variables().all().size(), 1);
    QCOMPARE(module->odsEmpresa.variables().all().at(0).name, QString(":USUARIO_LOGADO"));

    // With no companies left, a reload still leaves the dataset open, just empty. The variable
    // count stays at one, so reloading never adds a second copy of the variable.
    fixture->integration("DELETE FROM EQVEMPR");
    module->carregaEmpresas();
    QVERIFY(module->odsEmpresa.isActive());
    QCOMPARE(module->odsEmpresa.recordCount(), 0);
    QCOMPARE(module->odsEmpresa.variables().all().size(), 1);
}

// A rejected logon raises the database's own message. The module stays disconnected, but the
// session still records the username that was tried.
void TestModuloDados::failedLogonStaysDisconnected() {
    try {
        module->conectarBase(fixture->connectIdentifier(), "OTRO", "x");
        QFAIL("logged on as an unknown user");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), QString("ORA-01017: invalid username/password; logon denied"));
    }
    QVERIFY(!module->isConectado());
    QCOMPARE(module->OSCadaSession.logonUsername(), QString("OTRO"));
}

// A failed logon on a connected module first closes everything, odsEmpresa included, and ends
// disconnected while the company code survives. A later good logon does not reload the company
// list; that takes another carregaEmpresas.
void TestModuloDados::reconnectClosesEverythingAndKeepsCompany() {
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->carregaEmpresas();
    module->setCodigoEmpresa(1);
    module->OpenTables();
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             module->conectarBase(fixture->connectIdentifier(), "OTRO", ""));
    QVERIFY(!module->isConectado());
    QVERIFY(!module->odsEmpresa.isActive());
    for (const Dataset* ds : companyBound())
        QVERIFY2(!ds->isActive(), qPrintable(ds->name()));
    QCOMPARE(module->CodigoEmpresa(), 1);

    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    QVERIFY(module->isConectado());
    QVERIFY(!module->odsEmpresa.isActive());
}

// carregaEmpresas is never called here, so odsEmpresa stays closed while all twelve open. ODSDePr
// gets two variables: USUARIO_LOGADO, which holds the schema name rather than the logon user, and
// NCODIEMPR. odsEQVPLFI gets only one.
void TestModuloDados::openTablesOpensTwelveForTheCompany() {
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->setCodigoEmpresa(1);
    module->OpenTables();
    for (const Dataset* ds : companyBound())
        QVERIFY2(ds->isActive(), qPrintable(ds->name()));
    QVERIFY(!module->odsEmpresa.isActive());
    QCOMPARE(module->ODSDePr.recordCount(), 2);
    QCOMPARE(module->ODSDePr.variables().find("USUARIO_LOGADO")->value, QVariant("ERPDB"));
    QCOMPARE(module->ODSDePr.variables().find("NCODIEMPR")->value, QVariant(1));
    QCOMPARE(module->ODSDePr.variables().all().size(), 2);
    QCOMPARE(module->ODSLoca.variables().all().at(0).name, QString(":NCODIEMPR"));
    QCOMPARE(module->odsEQVPLFI.variables().all().size(), 1);

    // A second OpenTables re-queries for the new company: only company 2's code 201 and plan
    // mapping X remain.
    module->setCodigoEmpresa(2);
    module->OpenTables();
    QCOMPARE(columnValues(module->ODSDePr, "NCODIEQVD"), QStringList({"201"}));
    QCOMPARE(columnValues(module->odsEQVPLFI, "NCODIEQVP"), QStringList({"X"}));
}

void TestModuloDados::openTablesFailureLeavesStateAsStated() {
    // Company 2 has rows of its own in every table, so each dataset shows which company
    // it was last opened for.
    fixture->integration("INSERT INTO EQVVARI VALUES (1, 202, 2);"
                         "INSERT INTO EQVENTI VALUES (1, 202, 2);"
                         "INSERT INTO EQVLOCA VALUES (1, 202, 2);"
                         "INSERT INTO EQVMERC VALUES (1, 202, 2);"
                         "INSERT INTO EQVSILO VALUES (1, 202, 2);"
                         "INSERT INTO EQVESTA VALUES (2, 202, 2);"
                         "INSERT INTO EQVMUNI VALUES (1, 202, 2);");
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->setCodigoEmpresa(1);
    module->OpenTables();
    // Dropping FATMERC after the first open makes ODSMerc, the fifth dataset in open order, fail
    // when reopened for company 2.
    fixture->erp("DROP TABLE FATMERC");
    module->setCodigoEmpresa(2);
    try {
        module->OpenTables();
        QFAIL("the merchandise dataset opened without its master table");
    } catch (const DatabaseError& error) {
        QVERIFY2(error.message().contains("FATMERC", Qt::CaseInsensitive),
                 qPrintable(error.message()));
    }
    // What each dataset holds: the other-system codes of its rows, or "closed".
    QStringList state;
    // The code shown for each dataset is the value from one of its fields. Datasets whose names
    // start with odsEQV use field 1, the rest use field 0; for example odsEQVPLFI shows CT rather
    // than its plan number 7. Closed datasets are reported as "closed" and never read.
    for (const Dataset* ds : companyBound()) {
        const QString codes =
            !ds->isActive()
                ? "closed"
                : columnValues(*ds,
                               ds->fields().at(ds->name().startsWith("odsEQV") ? 1 : 0)->name())
                      .join(',');
        state << ds->name() + ": " + codes;
    }
    // Before the failing one: opened for the new company. The failing one: closed. After
    // it: the lookups closed by the first step, the others as they were (company 1).
    QCOMPARE(state, QStringList({"odsEQVPLFI: CT", "ODSDePr: 201", "ODSVaRi: 202", "ODSEnti: 202",
                                 "ODSLoca: 202", "ODSMerc: closed", "ODSSilo: 101",
                                 "odsV_CFGPLFI: closed", "odsV_CFGESTA: closed",
                                 "odsV_CFGMUNI: closed", "odsEQVMUNI: 21", "odsEQVESTA: 11"}));
}

// The expected event order uses the same twelve datasets as companyBound, but in the order
// OpenTables opens them. odsEmpresa is watched too and appears in neither list, so OpenTables must
// never touch it.
void TestModuloDados::openTablesOrder_data() {
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<QStringList>("events");
    const QStringList opens = {"open ODSDePr",      "open ODSVaRi",      "open ODSEnti",
                               "open ODSLoca",      "open ODSMerc",      "open ODSSilo",
                               "open odsEQVPLFI",   "open odsV_CFGPLFI", "open odsEQVMUNI",
                               "open odsV_CFGMUNI", "open odsEQVESTA",   "open odsV_CFGESTA"};
    QTest::newRow("all closed") << false << opens;
    // Open already: the three lookups close first, then each closes just before it opens.
    QStringList reopen = {"close odsV_CFGPLFI", "close odsV_CFGMUNI", "close odsV_CFGESTA"};
    // open.mid(5) strips the five characters of "open " to leave the dataset name. The odsV_
    // lookups are already closed by then, so they get only their open event. The others get a
    // close followed directly by their open, e.g. "close ODSDePr", "open ODSDePr".
    for (const QString& open : opens) {
        const QString name = open.mid(5);
        if (!name.startsWith("odsV_"))
            reopen << "close " + name;
        reopen << open;
    }
    QTest::newRow("all open") << true << reopen;
}

void TestModuloDados::openTablesOrder() {
    QFETCH(bool, openBefore);
    QFETCH(QStringList, events);
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->carregaEmpresas();
    module->setCodigoEmpresa(1);
    if (openBefore)
        module->OpenTables();
    QStringList seen;
    // The connections are tied to this local receiver, so they end when the test returns. Without
    // that, cleanup's closing of datasets would fire lambdas that append to a destroyed list.
    QObject watching; // ends the watch with this test, before the module closes everything
    QList<Dataset*> watched = companyBound();
    watched << &module->odsEmpresa;
    for (Dataset* ds : watched) {
        // Any state other than Inactive is recorded as an open.
        connect(ds, &Dataset::stateChanged, &watching, [&seen, ds](DatasetState state) {
            seen << (state == DatasetState::Inactive ? "close " : "open ") + ds->name();
        });
    }
    module->OpenTables();
    QCOMPARE(seen, events);
}

// An empty message means OpenTables must succeed. Otherwise the error text must start with it, and
// forEngine supplies the wording for whichever database engine the fixture runs. The empty schema
// yields a syntax error at the dot that follows the schema name. The unsafe value is rejected by
// ODSDePr with an error naming the dataset and the value.
void TestModuloDados::schemaNames_data() {
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("message");
    QTest::newRow("upper case") << "ERPDB"
                                << "";
    QTest::newRow("lower case") << "erpdb"
                                << "";
    QTest::newRow("unknown schema")
        << "NOPE"
        << SchemaFixture::forEngine("no such table: NOPE.BALDEPR",
                                    "relation \"nope.baldepr\" does not exist");
    QTest::newRow("empty") << ""
                           << SchemaFixture::forEngine("near \".\": syntax error",
                                                       "syntax error at or near \".\"");
    QTest::newRow("unsafe") << "ERPDB.BALDEPR T --"
                            << "ODSDePr: the value 'ERPDB.BALDEPR T --'";
}

void TestModuloDados::schemaNames() {
    QFETCH(QString, schema);
    QFETCH(QString, message);
    module->setBaseDados(schema);
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    // The company list has three rows whatever the schema name is, so the schema only affects
    // OpenTables.
    module->carregaEmpresas();
    QCOMPARE(module->odsEmpresa.recordCount(), 3);
    module->setCodigoEmpresa(1);
    try {
        module->OpenTables();
        QVERIFY2(message.isEmpty(), "OpenTables succeeded");
        // Code 1 gets its BALDEPR name. Code 3 has no master row, so its description is empty.
        QCOMPARE(columnValues(module->ODSDePr, "DESC_QUENDAL"), QStringList({"Pronto pago", ""}));
    } catch (const DatabaseError& error) {
        QVERIFY2(!message.isEmpty() && error.message().startsWith(message),
                 qPrintable(error.message()));
        // ODSDePr opens first and ODSVaRi second, so after a failure neither is left open.
        QVERIFY(!module->ODSDePr.isActive());
        QVERIFY(!module->ODSVaRi.isActive());
    }
}

void TestModuloDados::unsafeSchemaNameStillListsCompanies() {
    // OpenTables must throw, and EQVDEPR must still have its three rows, showing the text in the
    // schema name was not run as a statement.
    module->setBaseDados("x'; DELETE FROM EQVDEPR; --");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->carregaEmpresas();
    module->setCodigoEmpresa(1);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, module->OpenTables());
    QCOMPARE(fixture->integrationNumber("SELECT COUNT(*) FROM EQVDEPR"), 3);
    QCOMPARE(module->odsEmpresa.recordCount(), 3);
}

// No setBaseDados and no logon. OpenTables reports the missing logon with this exact message.
void TestModuloDados::openTablesWithoutLogon() {
    module->setCodigoEmpresa(1);
    try {
        module->OpenTables();
        QFAIL("opened without a logon");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), QString("Not logged on"));
    }
}

// closeTables closes only the twelve. The company list stays open with its cursor on the last of
// three rows (index 2), and the company code stays 3.
void TestModuloDados::closeTablesKeepsCompanyList() {
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->carregaEmpresas();
    module->setCodigoEmpresa(3);
    module->OpenTables();
    module->odsEmpresa.last();
    module->closeTables();
    for (const Dataset* ds : companyBound())
        QVERIFY2(!ds->isActive(), qPrintable(ds->name()));
    QVERIFY(module->odsEmpresa.isActive());
    QCOMPARE(module->odsEmpresa.currentIndex(), 2);
    QCOMPARE(module->CodigoEmpresa(), 3);
    module->closeTables(); // closing closed datasets does nothing
}

// Only positive codes count as a selected company: 0, -1 and the qint32 minimum do not, while the
// maximum does. setNullEmpresa always returns the code to 0.
void TestModuloDados::companySelection_data() {
    QTest::addColumn<qint32>("code");
    QTest::addColumn<bool>("selected");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("lowest") << std::numeric_limits<qint32>::min() << false;
    QTest::newRow("one") << 1 << true;
    QTest::newRow("highest") << std::numeric_limits<qint32>::max() << true;
}

void TestModuloDados::companySelection() {
    QFETCH(qint32, code);
    QFETCH(bool, selected);
    module->setCodigoEmpresa(code);
    QCOMPARE(module->CodigoEmpresa(), code);
    QCOMPARE(module->empresaEstaSelecionada(), selected);
    module->setNullEmpresa();
    QCOMPARE(module->CodigoEmpresa(), 0);
    QVERIFY(!module->empresaEstaSelecionada());
}

// Changing the schema and clearing the company leave open datasets untouched: ODSDePr keeps its
// two rows and its "ERPDB" variable. Only the next OpenTables uses the new settings, and it fails.
void TestModuloDados::schemaChangeWaitsForNextOpen() {
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->setCodigoEmpresa(1);
    module->OpenTables();
    module->setBaseDados("NOPE");
    module->setNullEmpresa();
    QCOMPARE(module->ODSDePr.recordCount(), 2);
    QCOMPARE(module->ODSDePr.variables().find("USUARIO_LOGADO")->value, QVariant("ERPDB"));
    QVERIFY(module->odsEQVPLFI.isActive());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, module->OpenTables());
}

// odsV_CFGPLFI offers plans the company has not mapped. Company 1 maps 7 and 99, leaving 42, 1234
// and 5, ordered by name. DESCRICAO is the code padded to three digits and then the name: 42 gives
// "042 CENTRO", while 1234 gives "123 ESTE", keeping only three characters. State 1 is mapped, so
// only Salto is offered. The one municipality is mapped, so that lookup is empty, and it has no
// row identity.
void TestModuloDados::lookupListsOfferUnmappedCodes() {
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->setCodigoEmpresa(1);
    module->OpenTables();
    // Company 1 maps plan 7; ordered by name.
    QCOMPARE(columnValues(module->odsV_CFGPLFI, "DESCRICAO"),
             QStringList({"042 CENTRO", "123 ESTE", "005 OESTE"}));
    QCOMPARE(columnValues(module->odsV_CFGPLFI, "NCODIPLFI"), QStringList({"42", "1234", "5"}));
    QCOMPARE(columnValues(module->odsV_CFGESTA, "CNOMEESTA"), QStringList({"Salto"}));
    QCOMPARE(module->odsV_CFGMUNI.recordCount(), 0);
    QVERIFY(!module->odsV_CFGMUNI.hasRowIdentity());

    // Company 2 maps plan 42 only: 7 is offered again.
    module->setCodigoEmpresa(2);
    // Company 2 maps only plan 42, so 7 is offered again. The municipality mapped by company 1 is
    // offered to company 2.
    module->OpenTables();
    QCOMPARE(columnValues(module->odsV_CFGPLFI, "DESCRICAO"),
             QStringList({"123 ESTE", "007 NORTE", "005 OESTE"}));
    QCOMPARE(columnValues(module->odsV_CFGMUNI, "DESCRICAO"), QStringList({"001 Bella Unión"}));
}

// ODSDePr keeps mapped codes that have no master row: code 3 is listed, and the value at column 3
// of its row is null. odsEQVPLFI instead drops mappings that are missing from its view, so plan 99
// disappears.
void TestModuloDados::descriptionsAndJoins() {
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->setCodigoEmpresa(1);
    module->OpenTables();
    // Quendal code 3 has no master row: listed, with no description.
    QCOMPARE(columnValues(module->ODSDePr, "NCODIDEPR"), QStringList({"1", "3"}));
    QVERIFY(module->ODSDePr.valueAt(1, 3).isNull());
    QCOMPARE(module->ODSEnti.fieldByName("DESC_QUENDAL").asString(), QString("Juan Pérez"));
    QCOMPARE(module->ODSVaRi.fieldByName("DESC_QUENDAL").asString(), QString("Soja DM"));
    // Plan 99 is missing from the view: not listed.
    QCOMPARE(columnValues(module->odsEQVPLFI, "NCODIPLFI"), QStringList({"7"}));
    QCOMPARE(columnValues(module->odsEQVPLFI, "CNOMEPLFI"), QStringList({"NORTE"}));
    QCOMPARE(columnValues(module->odsEQVMUNI, "CNOMEMUNI"), QStringList({"Bella Unión"}));
    QVERIFY(module->odsEQVMUNI.hasRowIdentity());
}

void TestModuloDados::afterPostHandlersRereadPostedDataset() {
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->setCodigoEmpresa(1);
    module->OpenTables();
    // Rows are written straight to the database: state 2 for company 1, and a municipality mapping
    // for company 2.
    fixture->integration("INSERT INTO EQVESTA VALUES (2, 12, 1);"
                         "INSERT INTO EQVMUNI VALUES (1, 22, 2);");
    // The handler re-reads the dataset it is passed, not odsEQVPLFI. odsEQVESTA now has both
    // states, with the cursor on the first row.
    module->odsEQVPLFIAfterPost(&module->odsEQVESTA);
    QCOMPARE(columnValues(module->odsEQVESTA, "CNOMEESTA"), QStringList({"Artigas", "Salto"}));
    QCOMPARE(module->odsEQVESTA.currentIndex(), 0);
    // The lookup still offers the code just mapped until the next OpenTables.
    QCOMPARE(columnValues(module->odsV_CFGESTA, "CNOMEESTA"), QStringList({"Salto"}));
    module->OpenTables();
    QCOMPARE(module->odsV_CFGESTA.recordCount(), 0);

    // The new municipality mapping belongs to company 2, so company 1 still sees one row. ODSDePr
    // is not re-read by this handler and keeps its two rows.
    module->odsEQVMUNIAfterPost(&module->odsEQVMUNI);
    QCOMPARE(module->odsEQVMUNI.recordCount(), 1);
    QCOMPARE(module->ODSDePr.recordCount(), 2);
}

void TestModuloDados::disconnectKeepsCompanyCode() {
    // Called while disconnected, desconectarBase does nothing and does not throw.
    module->desconectarBase(); // not connected: nothing
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->carregaEmpresas();
    module->setCodigoEmpresa(2);
    module->OpenTables();
    // Disconnecting closes the company list and all twelve datasets but keeps company code 2.
    module->desconectarBase();
    QVERIFY(!module->isConectado());
    QVERIFY(!module->odsEmpresa.isActive());
    for (const Dataset* ds : companyBound())
        QVERIFY2(!ds->isActive(), qPrintable(ds->name()));
    QCOMPARE(module->CodigoEmpresa(), 2);
}

// Each change is "kind:statement", with kind one of integration, erp or own. "own:105" instead
// maps BALDEPR code 2 to code 105 for company 1 through a second dataset. names lists ODSDePr's
// descriptions, one per row, in the order columnValues returns them.
void TestModuloDados::reopenedRowsAreWhatTheDatabaseHoldsNow_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("nothing changed") << "" << QStringList{"Pronto pago", ""};
    QTest::newRow("another session, integration schema")
        << "integration:INSERT INTO EQVDEPR VALUES (2, 104, 1)"
        << QStringList{"Pronto pago", "", "Volumen"};
    QTest::newRow("another session, ERP schema")
        << "erp:UPDATE BALDEPR SET CNOMEDEPR = 'Contado' WHERE NCODIDEPR = 1"
        << QStringList{"Contado", ""};
    QTest::newRow("this session, through another dataset")
        << "own:105" << QStringList{"Pronto pago", "", "Volumen"};
}

void TestModuloDados::reopenedRowsAreWhatTheDatabaseHoldsNow() {
    QFETCH(QString, change);
    QFETCH(QStringList, names);
    module->setBaseDados("ERPDB");
    module->conectarBase(fixture->connectIdentifier(), user, fixture->password());
    module->setCodigoEmpresa(1);
    module->OpenTables();
    // Only the first colon splits kind from statement, so any later colons stay in the statement.
    // The empty row gives an empty kind and matches no branch.
    const QString kind = change.section(':', 0, 0);
    const QString what = change.section(':', 1);
    if (kind == "integration") {
        fixture->integration(what);
    } else if (kind == "erp") {
        fixture->erp(what);
    } else if (kind == "own") {
        // This second dataset uses ODSDePr's definition on the module's own session, so the insert
        // comes from the same session the module reads with.
        Dataset other(module->OSCadaSession, EquivalenceDatasets::ODSDePr());
        abrirComUsuarioEEmpresa(other, "ERPDB", 1);
        other.insert();
        other.fieldByName("NCODIEQVD").setValue(what.toInt());
        other.fieldByName("NCODIDEPR").setValue(2);
        other.fieldByName("NCODIEMPR").setValue(1);
        other.post();
    }
    // Each way of reading again: a refresh, and a close and open as "Nuevo" does.
    module->ODSDePr.refresh();
    QCOMPARE(columnValues(module->ODSDePr, "DESC_QUENDAL"), names);
    module->OpenTables();
    QCOMPARE(columnValues(module->ODSDePr, "DESC_QUENDAL"), names);
    // Rows changed in memory are never served again as they are.
    module->ODSDePr.insert();
    module->ODSDePr.cancel();
    module->ODSDePr.close();
    module->ODSDePr.open();
    QCOMPARE(columnValues(module->ODSDePr, "DESC_QUENDAL"), names);
    QVERIFY(module->ODSDePr.hasRowIdentity());
}

QUENDAL_GUILESS_TEST_MAIN(TestModuloDados)
#include "tst_modulo_dados.moc"
