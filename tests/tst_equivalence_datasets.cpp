// The thirteen datasets as the data module builds them: statements, variables, fields.
#include "guarded_test.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"

#include <QTest>

namespace {

// One line per field: name, type name, size, required or optional, visible or hidden, then "
// read-only" only when set, the label and the width. For example: NCODIPLFI Integer(0) required
// visible label='NCODIPLFI' width=10.
QString describe(const Field& field) {
    return QString("%1 %2(%3) %4 %5%6 label='%7' width=%8")
        .arg(field.name(), fieldTypeName(field.type()))
        .arg(field.size())
        .arg(field.isRequired() ? "required" : "optional", field.isVisible() ? "visible" : "hidden",
             field.isReadOnly() ? " read-only" : "", field.displayLabel())
        .arg(field.displayWidth());
}

} // namespace

// One data module serves every slot: it is built in initTestCase and deleted in cleanupTestCase.
// Each data row's tag is the objectName of the dataset it checks, and dataset() looks it up.
class TestEquivalenceDatasets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void statements_data();
    void statements();
    void fieldsAndVariables_data();
    void fieldsAndVariables();
    void dataSourcesAndOrder();

private:
    Dataset& dataset(const QString& name) const;
    // The registry points at a path that does not exist, and the module is built without
    // connecting, so every dataset stays inactive.
    RegFileRegistry registry{"/nonexistent/quendal.reg"};
    // Owned by the test; null until initTestCase runs.
    TModuloDados* module = nullptr;
};

void TestEquivalenceDatasets::initTestCase() {
    module = new TModuloDados(registry);
}

void TestEquivalenceDatasets::cleanupTestCase() {
    delete module;
}

Dataset& TestEquivalenceDatasets::dataset(const QString& name) const {
    // findChild searches all descendants by objectName and returns the first match.
    Dataset* found = module->findChild<Dataset*>(name);
    if (!found)
        qFatal("no dataset %s", qPrintable(name));
    return *found;
}

void TestEquivalenceDatasets::statements_data() {
    QTest::addColumn<QStringList>("lines");
    // The three joined datasets list their columns one by one and take the name from the V_CFG
    // view, keeping only the current company's rows.
    QTest::newRow("odsEQVPLFI") << QStringList{"SELECT EQVPLFI.ROWID,",
                                               "       EQVPLFI.NCODIPLFI,",
                                               "       EQVPLFI.NCODIEQVP,",
                                               "       V_CFGPLFI.CNOMEPLFI,",
                                               "       EQVPLFI.NCODIEMPR",
                                               "  FROM EQVPLFI, V_CFGPLFI",
                                               " WHERE EQVPLFI.NCODIPLFI = V_CFGPLFI.NCODIPLFI",
                                               "   AND EQVPLFI.NCODIEMPR = :NCODIEMPR"};
    // The described datasets select every EQV column, plus a scalar subquery that reads the ERP
    // name from the schema bound to :USUARIO_LOGADO and calls it DESC_QUENDAL.
    QTest::newRow("ODSDePr") << QStringList{
        "SELECT EQVDEPR.ROWID,",
        "       EQVDEPR.*,",
        "       (SELECT T.CNOMEDEPR",
        "          FROM :USUARIO_LOGADO.BALDEPR T",
        "         WHERE T.NCODIDEPR = EQVDEPR.NCODIDEPR) DESC_QUENDAL",
        "  FROM EQVDEPR",
        " WHERE EQVDEPR.NCODIEMPR = :NCODIEMPR"};
    // The only one to name the ERP table itself in the subquery instead of the alias T.
    QTest::newRow("ODSVaRi") << QStringList{
        "SELECT EQVVARI.ROWID,",
        "       EQVVARI.*,",
        "       (SELECT BALVARI.CNOMEVARI",
        "          FROM :USUARIO_LOGADO.BALVARI",
        "         WHERE BALVARI.NCODIVARI = EQVVARI.NCODIVARI) DESC_QUENDAL",
        "  FROM EQVVARI",
        " WHERE EQVVARI.NCODIEMPR = :NCODIEMPR"};
    QTest::newRow("ODSEnti") << QStringList{
        "SELECT EQVENTI.ROWID,",
        "       EQVENTI.*,",
        "       (SELECT T.CNOMEENTI",
        "          FROM :USUARIO_LOGADO.CFGENTI T",
        "         WHERE T.NCODIENTI = EQVENTI.NCODIENTI) DESC_QUENDAL",
        "  FROM EQVENTI",
        " WHERE EQVENTI.NCODIEMPR = :NCODIEMPR"};
    QTest::newRow("ODSLoca") << QStringList{
        "SELECT EQVLOCA.ROWID,",
        "       EQVLOCA.*,",
        "       (SELECT T.CNOMELOCA",
        "          FROM :USUARIO_LOGADO.CFGLOCA T",
        "         WHERE T.NCODILOCA = EQVLOCA.NCODILOCA) DESC_QUENDAL",
        "  FROM EQVLOCA",
        " WHERE EQVLOCA.NCODIEMPR = :NCODIEMPR"};
    QTest::newRow("ODSMerc") << QStringList{
        "SELECT EQVMERC.ROWID,",
        "       EQVMERC.*,",
        "       (SELECT T.CNOMEMERC",
        "          FROM :USUARIO_LOGADO.FATMERC T",
        "         WHERE T.NCODIMERC = EQVMERC.NCODIMERC) DESC_QUENDAL",
        "  FROM EQVMERC",
        " WHERE EQVMERC.NCODIEMPR = :NCODIEMPR"};
    QTest::newRow("ODSSilo") << QStringList{
        "SELECT EQVSILO.ROWID,",
        "       EQVSILO.*,",
        "       (SELECT T.CNOMESILO",
        "          FROM :USUARIO_LOGADO.BALSILO T",
        "         WHERE T.NCODISILO = EQVSILO.NCODISILO) DESC_QUENDAL",
        "  FROM EQVSILO",
        " WHERE EQVSILO.NCODIEMPR = :NCODIEMPR"};
    // Codes the company has not mapped yet, sorted by name. DESCRICAO pads the code to three
    // digits with zeros, then adds a space and the name: code 7 named Norte gives "007 Norte".
    QTest::newRow("odsV_CFGPLFI") << QStringList{
        "SELECT NCODIPLFI,",
        "       CNOMEPLFI,",
        "       (LPAD(NCODIPLFI, 3, 0) || ' ' || CNOMEPLFI) DESCRICAO",
        "  FROM V_CFGPLFI",
        " WHERE NOT EXISTS (SELECT NULL",
        "          FROM EQVPLFI",
        "         WHERE EQVPLFI.NCODIPLFI = V_CFGPLFI.NCODIPLFI",
        "           AND EQVPLFI.NCODIEMPR = :NCODIEMPR)",
        " ORDER BY CNOMEPLFI"};
    QTest::newRow("odsV_CFGESTA") << QStringList{
        "SELECT NCODIESTA,",
        "       CNOMEESTA,",
        "       (LPAD(NCODIESTA, 3, 0) || ' ' || CNOMEESTA) DESCRICAO",
        "  FROM V_CFGESTA",
        " WHERE NOT EXISTS (SELECT NULL",
        "          FROM EQVESTA",
        "         WHERE EQVESTA.NCODIESTA = V_CFGESTA.NCODIESTA",
        "           AND EQVESTA.NCODIEMPR = :NCODIEMPR)",
        " ORDER BY CNOMEESTA"};
    QTest::newRow("odsV_CFGMUNI") << QStringList{
        "SELECT NCODIMUNI,",
        "       CNOMEMUNI,",
        "       (LPAD(NCODIMUNI, 3, 0) || ' ' || CNOMEMUNI) DESCRICAO",
        "  FROM V_CFGMUNI",
        " WHERE NOT EXISTS (SELECT NULL",
        "          FROM EQVMUNI",
        "         WHERE EQVMUNI.NCODIMUNI = V_CFGMUNI.NCODIMUNI",
        "           AND EQVMUNI.NCODIEMPR = :NCODIEMPR)",
        " ORDER BY CNOMEMUNI"};
    // Same shape as odsEQVPLFI, for municipalities.
    QTest::newRow("odsEQVMUNI") << QStringList{"SELECT EQVMUNI.ROWID,",
                                               "       EQVMUNI.NCODIMUNI,",
                                               "       EQVMUNI.NCODIEQVM,",
                                               "       V_CFGMUNI.CNOMEMUNI,",
                                               "       EQVMUNI.NCODIEMPR",
                                               "  FROM EQVMUNI, V_CFGMUNI",
                                               " WHERE EQVMUNI.NCODIMUNI = V_CFGMUNI.NCODIMUNI",
                                               "   AND EQVMUNI.NCODIEMPR = :NCODIEMPR"};
    QTest::newRow("odsEQVESTA") << QStringList{"SELECT EQVESTA.ROWID,",
                                               "       EQVESTA.NCODIESTA,",
                                               "       EQVESTA.NCODIEQVE,",
                                               "       V_CFGESTA.CNOMEESTA,",
                                               "       EQVESTA.NCODIEMPR",
                                               "  FROM EQVESTA, V_CFGESTA",
                                               " WHERE EQVESTA.NCODIESTA = V_CFGESTA.NCODIESTA",
                                               "   AND EQVESTA.NCODIEMPR = :NCODIEMPR"};
    // The only statement in lower case; it has no company filter and is sorted by company name.
    QTest::newRow("odsEmpresa") << QStringList{"SELECT eqvempr.rowid,", "       eqvempr.ncodiempr,",
                                               "       eqvempr.cnomeempr", "  FROM eqvempr",
                                               " ORDER BY eqvempr.cnomeempr"};
}

// The data tag names both the row and the dataset, so a tag with no matching dataset aborts in
// dataset().
void TestEquivalenceDatasets::statements() {
    QFETCH(QStringList, lines);
    QCOMPARE(dataset(QTest::currentDataTag()).statementLines(), lines);
}

void TestEquivalenceDatasets::fieldsAndVariables_data() {
    // Each variable as name=kind, the kind as its integer, in the order it was declared.
    QTest::addColumn<QString>("variables");
    // Empty for the V_CFG views and odsEmpresa, which have no table to write back to.
    QTest::addColumn<QString>("updatingTable");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("odsEQVPLFI")
        << QString(":NCODIEMPR=3") << QString("EQVPLFI")
        << QStringList{"NCODIPLFI Integer(0) required visible label='NCODIPLFI' width=10",
                       "NCODIEQVP String(6) required visible label='NCODIEQVP' width=6",
                       "CNOMEPLFI String(30) optional visible label='CNOMEPLFI' width=30",
                       "NCODIEMPR Integer(0) required visible label='NCODIEMPR' width=10"};
    // The company column is hidden, and the computed DESC_QUENDAL is the only read-only field.
    QTest::newRow("ODSDePr")
        << QString(":USUARIO_LOGADO=1 :NCODIEMPR=3") << QString("EQVDEPR")
        << QStringList{
               "NCODIEQVD Integer(0) required visible label='Código Otro Sistema' width=20",
               "NCODIDEPR Integer(0) required visible label='Código Quendal' width=15",
               "NCODIEMPR Integer(0) required hidden label='NCODIEMPR' width=10",
               "DESC_QUENDAL String(50) optional visible read-only label='Desc. Quendal' width=50"};
    QTest::newRow("ODSVaRi")
        << QString(":USUARIO_LOGADO=1 :NCODIEMPR=3") << QString("EQVVARI")
        << QStringList{
               "NCODIEQVV Integer(0) required visible label='Código Otro Sistema' width=10",
               "NCODIVARI Integer(0) required visible label='Código Quendal' width=10",
               "NCODIEMPR Integer(0) required hidden label='NCODIEMPR' width=10",
               "DESC_QUENDAL String(50) optional visible read-only label='Desc. Quendal' width=50"};
    // Entities are the only described dataset with a Quendal code width of 14; DePr has 20 and 15,
    // and the others have 10 and 10.
    QTest::newRow("ODSEnti")
        << QString(":USUARIO_LOGADO=1 :NCODIEMPR=3") << QString("EQVENTI")
        << QStringList{
               "NCODIEQVE Integer(0) required visible label='Código Otro Sistema' width=20",
               "NCODIENTI Integer(0) required visible label='Código Quendal' width=14",
               "NCODIEMPR Integer(0) required hidden label='NCODIEMPR' width=10",
               "DESC_QUENDAL String(50) optional visible read-only label='Desc. Quendal' width=50"};
    // Here NCODIEMPR is declared before USUARIO_LOGADO, unlike in the other described datasets,
    // and the comparison keeps that order.
    QTest::newRow("ODSLoca")
        << QString(":NCODIEMPR=3 :USUARIO_LOGADO=1") << QString("EQVLOCA")
        << QStringList{
               "NCODIEQVL Integer(0) required visible label='Código Otro Sistema' width=10",
               "NCODILOCA Integer(0) required visible label='Código Quendal' width=10",
               "NCODIEMPR Integer(0) required hidden label='NCODIEMPR' width=10",
               "DESC_QUENDAL String(50) optional visible read-only label='Desc. Quendal' width=50"};
    QTest::newRow("ODSMerc")
        << QString(":USUARIO_LOGADO=1 :NCODIEMPR=3") << QString("EQVMERC")
        << QStringList{
               "NCODIEQVM Integer(0) required visible label='Código Otro Sistema' width=10",
               "NCODIMERC Integer(0) required visible label='Código Quendal' width=10",
               "NCODIEMPR Integer(0) required hidden label='NCODIEMPR' width=10",
               "DESC_QUENDAL String(50) optional visible read-only label='Desc. Quendal' width=50"};
    QTest::newRow("ODSSilo")
        << QString(":USUARIO_LOGADO=1 :NCODIEMPR=3") << QString("EQVSILO")
        << QStringList{
               "NCODIEQVS Integer(0) required visible label='Código Otro Sistema' width=10",
               "NCODISILO Integer(0) required visible label='Código Quendal' width=10",
               "NCODIEMPR Integer(0) required hidden label='NCODIEMPR' width=10",
               "DESC_QUENDAL String(50) optional visible read-only label='Desc. Quendal' width=50"};
    // DESCRICAO is String(34): three padded digits, one space and the 30-character name. The name
    // is required here but optional in the joined EQVPLFI dataset.
    QTest::newRow("odsV_CFGPLFI")
        << QString(":NCODIEMPR=3") << QString("")
        << QStringList{"NCODIPLFI Integer(0) required visible label='NCODIPLFI' width=10",
                       "CNOMEPLFI String(30) required visible label='CNOMEPLFI' width=30",
                       "DESCRICAO String(34) optional visible label='DESCRICAO' width=34"};
    QTest::newRow("odsV_CFGESTA")
        << QString(":NCODIEMPR=3") << QString("")
        << QStringList{"NCODIESTA Integer(0) required visible label='NCODIESTA' width=10",
                       "CNOMEESTA String(30) required visible label='CNOMEESTA' width=30",
                       "DESCRICAO String(34) optional visible label='DESCRICAO' width=34"};
    QTest::newRow("odsV_CFGMUNI")
        << QString(":NCODIEMPR=3") << QString("")
        << QStringList{"NCODIMUNI Integer(0) required visible label='NCODIMUNI' width=10",
                       "CNOMEMUNI String(30) required visible label='CNOMEMUNI' width=30",
                       "DESCRICAO String(34) optional visible label='DESCRICAO' width=34"};
    QTest::newRow("odsEQVMUNI")
        << QString(":NCODIEMPR=3") << QString("EQVMUNI")
        << QStringList{"NCODIMUNI Integer(0) required visible label='NCODIMUNI' width=10",
                       "NCODIEQVM Integer(0) required visible label='NCODIEQVM' width=10",
                       "CNOMEMUNI String(30) optional visible label='CNOMEMUNI' width=30",
                       "NCODIEMPR Integer(0) required hidden label='NCODIEMPR' width=10"};
    QTest::newRow("odsEQVESTA")
        << QString(":NCODIEMPR=3") << QString("EQVESTA")
        << QStringList{"NCODIESTA Integer(0) required visible label='NCODIESTA' width=10",
                       "NCODIEQVE Integer(0) required visible label='NCODIEQVE' width=10",
                       "CNOMEESTA String(30) optional visible label='CNOMEESTA' width=30",
                       "NCODIEMPR Integer(0) required hidden label='NCODIEMPR' width=10"};
    // The company list has no variables and no table to write back to.
    QTest::newRow("odsEmpresa")
        << QString("") << QString("")
        << QStringList{"NCODIEMPR Integer(0) required visible label='NCODIEMPR' width=10",
                       "CNOMEEMPR String(50) required visible label='CNOMEEMPR' width=50"};
}

void TestEquivalenceDatasets::fieldsAndVariables() {
    QFETCH(QString, variables);
    QFETCH(QString, updatingTable);
    QFETCH(QStringList, fields);
    const Dataset& ds = dataset(QTest::currentDataTag());
    QStringList declared;
    // No variable may carry a value yet, since nothing is bound before a company is chosen or a
    // connection is made.
    for (const Variable& variable : ds.variables().all()) {
        declared << QString("%1=%2").arg(variable.name).arg(int(variable.kind));
        QVERIFY(variable.value.isNull());
    }
    QCOMPARE(declared.join(' '), variables);
    QCOMPARE(ds.updatingTable(), updatingTable);
    QStringList described;
    for (const auto& field : ds.fields())
        described << describe(*field);
    QCOMPARE(described, fields);
    // A field's component name joins the dataset name and the field name, as in
    // odsEQVPLFINCODIPLFI; only the first field is checked.
    QCOMPARE(ds.fields().front()->componentName(), ds.name() + ds.fields().front()->name());
    // Building the module opens no dataset.
    QCOMPARE(ds.state(), DatasetState::Inactive);
}

void TestEquivalenceDatasets::dataSourcesAndOrder() {
    QStringList datasets;
    // With FindDirectChildrenOnly, findChildren returns the direct children in the order they were
    // parented, so both lists fix the order in which the module creates them.
    for (const Dataset* ds : module->findChildren<Dataset*>(Qt::FindDirectChildrenOnly))
        datasets << ds->name();
    QStringList sources;
    for (const DataSource* source : module->findChildren<DataSource*>(Qt::FindDirectChildrenOnly))
        sources << source->objectName() + "->" + source->dataSet().name();
    QCOMPARE(datasets, QStringList({"odsEQVPLFI", "ODSDePr", "ODSVaRi", "ODSEnti", "ODSLoca",
                                    "ODSMerc", "ODSSilo", "odsV_CFGPLFI", "odsV_CFGESTA",
                                    "odsV_CFGMUNI", "odsEQVMUNI", "odsEQVESTA", "odsEmpresa"}));
    // Source names are compared exactly as they stand, each paired with the dataset it feeds.
    QCOMPARE(sources, QStringList({"dsEQVPLFI->odsEQVPLFI", "dsDePr->ODSDePr", "dsVaRi->ODSVaRi",
                                   "dsEnti->ODSEnti", "dsLoca->ODSLoca", "dsMerc->ODSMerc",
                                   "dsSilo->ODSSilo", "dsodsV_CFGPLFI->odsV_CFGPLFI",
                                   "dsV_CFGESTA->odsV_CFGESTA", "dsV_CFGMUNI->odsV_CFGMUNI",
                                   "dsEQVMUNI->odsEQVMUNI", "dsEQVESTA->odsEQVESTA",
                                   "dsEmpresa->odsEmpresa"}));
    // The session logs on as QUENDAL_INTEGRA, the same user the demo data test passes to
    // conectarBase.
    QCOMPARE(module->OSCadaSession.logonUsername(), QString("QUENDAL_INTEGRA"));
    // Only the password's length, 7, is compared.
    QCOMPARE(module->OSCadaSession.logonPassword().size(), 7);
}

QUENDAL_GUILESS_TEST_MAIN(TestEquivalenceDatasets)
#include "tst_equivalence_datasets.moc"
