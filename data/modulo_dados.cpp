/*
 * Holds the database session and the thirteen datasets, each with its data source, and drives
 * their life: settings, logon, company choice and opening. fBaseDados, from the settings or
 * setBaseDados, is the schema substituted into :USUARIO_LOGADO, and fCodigoEmpresa is bound to
 * :NCODIEMPR. So conectarBase and a schema come before carregaEmpresas, and a company code before
 * OpenTables. OpenTables closes and reopens each dataset with the current values.
 */
#include "modulo_dados.h"

#include "equivalence_datasets.h"
#include "logon_presets.h"
#include "settings_registry.h"

namespace {

const QString schemaVariable = QStringLiteral("USUARIO_LOGADO");
const QString companyVariable = QStringLiteral("NCODIEMPR");

// Design-time logon values; conectarBase always sets its own before logging on.
void presetLogon(Session& session) {
    session.setLogonUsername(LogonPresets::userName);
    session.setLogonPassword(LogonPresets::password);
    session.setLogonDatabase(QStringLiteral("QUENDAL"));
}

// Key paths of the settings, tried in this order.
const char* const settingsKeys[] = {
    "\\Software\\Virelto S.R.L\\Quendal",
    "\\SOFTWARE\\Wow6432Node\\Virelto S.R.L\\Quendal",
};

} // namespace

TModuloDados::TModuloDados(SettingsRegistry& registry, QObject* parent)
    : QObject(parent)
    , OSCadaSession(QStringLiteral("OSCadaSession"), this)
    , odsEQVPLFI(OSCadaSession, EquivalenceDatasets::odsEQVPLFI(), this)
    , ODSDePr(OSCadaSession, EquivalenceDatasets::ODSDePr(), this)
    , ODSVaRi(OSCadaSession, EquivalenceDatasets::ODSVaRi(), this)
    , ODSEnti(OSCadaSession, EquivalenceDatasets::ODSEnti(), this)
    , ODSLoca(OSCadaSession, EquivalenceDatasets::ODSLoca(), this)
    , ODSMerc(OSCadaSession, EquivalenceDatasets::ODSMerc(), this)
    , ODSSilo(OSCadaSession, EquivalenceDatasets::ODSSilo(), this)
    , odsV_CFGPLFI(OSCadaSession, EquivalenceDatasets::odsV_CFGPLFI(), this)
    , odsV_CFGESTA(OSCadaSession, EquivalenceDatasets::odsV_CFGESTA(), this)
    , odsV_CFGMUNI(OSCadaSession, EquivalenceDatasets::odsV_CFGMUNI(), this)
    , odsEQVMUNI(OSCadaSession, EquivalenceDatasets::odsEQVMUNI(), this)
    , odsEQVESTA(OSCadaSession, EquivalenceDatasets::odsEQVESTA(), this)
    , odsEmpresa(OSCadaSession, EquivalenceDatasets::odsEmpresa(), this)
    , dsEQVPLFI(QStringLiteral("dsEQVPLFI"), odsEQVPLFI, this)
    , dsDePr(QStringLiteral("dsDePr"), ODSDePr, this)
    , dsVaRi(QStringLiteral("dsVaRi"), ODSVaRi, this)
    , dsEnti(QStringLiteral("dsEnti"), ODSEnti, this)
    , dsLoca(QStringLiteral("dsLoca"), ODSLoca, this)
    , dsMerc(QStringLiteral("dsMerc"), ODSMerc, this)
    , dsSilo(QStringLiteral("dsSilo"), ODSSilo, this)
    , dsodsV_CFGPLFI(QStringLiteral("dsodsV_CFGPLFI"), odsV_CFGPLFI, this)
    , dsV_CFGESTA(QStringLiteral("dsV_CFGESTA"), odsV_CFGESTA, this)
    , dsV_CFGMUNI(QStringLiteral("dsV_CFGMUNI"), odsV_CFGMUNI, this)
    , dsEQVMUNI(QStringLiteral("dsEQVMUNI"), odsEQVMUNI, this)
    , dsEQVESTA(QStringLiteral("dsEQVESTA"), odsEQVESTA, this)
    , dsEmpresa(QStringLiteral("dsEmpresa"), odsEmpresa, this)
    , registry_(registry) {
    setObjectName(QStringLiteral("ModuloDados"));
    // These are only presets: conectarBase replaces all three before it logs on.
    presetLogon(OSCadaSession);
    // Each posting hook here only refreshes the dataset that was posted, after each insert or
    // edit.
    odsEQVPLFI.setAfterPost([this](Dataset* posted) { odsEQVPLFIAfterPost(posted); });
    odsEQVESTA.setAfterPost([this](Dataset* posted) { odsEQVPLFIAfterPost(posted); });
    odsEQVMUNI.setAfterPost([this](Dataset* posted) { odsEQVMUNIAfterPost(posted); });
}

TModuloDados::~TModuloDados() {
    OSCadaSession.logOff();
}

void TModuloDados::DataModuleCreate() {
    carregarConfiguracoes();
}

void TModuloDados::carregarConfiguracoes() {
    bool opened = false;
    // The first path that opens wins. Wow6432Node is where 64-bit Windows keeps the keys of 32-bit
    // programs.
    for (const char* path : settingsKeys) {
        if (registry_.openKey(QString::fromLatin1(path))) {
            opened = true;
            break;
        }
    }
    if (!opened) {
        // When neither path opens, the reason is kept in settingsProblem_ and both settings keep
        // their earlier values.
        settingsProblem_ = registry_.whyNoKey();
        return;
    }
    // The key is closed whether the reading succeeds or not.
    struct KeyCloser {
        SettingsRegistry& key;
        ~KeyCloser() { key.closeKey(); }
    } closer{registry_};
    lerConfiguracoes(registry_);
}

void TModuloDados::lerConfiguracoes(SettingsRegistry& key) {
    const auto read = [&key](const QString& name) {
        // A missing value reads as an empty string, so an absent setting clears any earlier value.
        return key.valueExists(name) ? key.readString(name) : QString();
    };
    fDatabaseConection = read(QStringLiteral("DatabaseConection"));
    fBaseDados = read(QStringLiteral("BaseDados"));
}

void TModuloDados::conectarBase(const QString& aDatabase, const QString& aUsuario,
                                const QString& aSenha) {
    // Logging off first lets a new logon replace a live connection.
    if (OSCadaSession.isConnected())
        OSCadaSession.logOff();
    OSCadaSession.setLogonDatabase(aDatabase);
    OSCadaSession.setLogonUsername(aUsuario);
    OSCadaSession.setLogonPassword(aSenha);
    OSCadaSession.logOn();
}

void TModuloDados::desconectarBase() {
    if (OSCadaSession.isConnected())
        OSCadaSession.logOff();
}

bool TModuloDados::isConectado() const {
    return OSCadaSession.isConnected();
}

void TModuloDados::carregaEmpresas() {
    abrirComUsuario(odsEmpresa, fBaseDados);
}

void TModuloDados::setCodigoEmpresa(qint32 ACodigoEmpresa) {
    fCodigoEmpresa = ACodigoEmpresa;
}

void TModuloDados::setNullEmpresa() {
    setCodigoEmpresa(0);
}

bool TModuloDados::empresaEstaSelecionada() const {
    // A code of zero or below counts as no company, which is how setNullEmpresa clears the choice.
    return fCodigoEmpresa > 0;
}

void TModuloDados::setBaseDados(const QString& ABaseDados) {
    fBaseDados = ABaseDados;
}

void TModuloDados::OpenTables() {
    // The lookup lists are closed first; each reopens only after its equivalence dataset below.
    odsV_CFGPLFI.close();
    odsV_CFGMUNI.close();
    odsV_CFGESTA.close();
    for (Dataset* described : {&ODSDePr, &ODSVaRi, &ODSEnti, &ODSLoca, &ODSMerc, &ODSSilo})
        abrirComUsuarioEEmpresa(*described, fBaseDados, fCodigoEmpresa);
    // Each joined dataset is opened just before its lookup list.
    for (Dataset* companyBound :
         {&odsEQVPLFI, &odsV_CFGPLFI, &odsEQVMUNI, &odsV_CFGMUNI, &odsEQVESTA, &odsV_CFGESTA})
        abrirComEmpresa(*companyBound, fCodigoEmpresa);
}

void TModuloDados::closeTables() {
    // odsEmpresa is not in this list, so the company list stays open.
    for (Dataset* companyBound :
         {&odsV_CFGPLFI, &odsV_CFGMUNI, &odsV_CFGESTA, &ODSDePr, &ODSVaRi, &ODSLoca, &ODSMerc,
          &ODSSilo, &ODSEnti, &odsEQVPLFI, &odsEQVMUNI, &odsEQVESTA})
        companyBound->close();
}

void TModuloDados::odsEQVPLFIAfterPost(Dataset* DataSet) {
    refreshDataSet(DataSet);
}

void TModuloDados::odsEQVMUNIAfterPost(Dataset* DataSet) {
    refreshDataSet(DataSet);
}

void TModuloDados::refreshDataSet(Dataset* DataSet) {
    DataSet->refresh();
}

// Close, set, open: the variables take their new values while the dataset is closed, and the open
// runs the statement with them even if it was open before.
Dataset& abrirComUsuario(Dataset& ds, const QString& schema) {
    ds.close();
    ds.declareAndSet(schemaVariable, VariableKind::Substitution, schema);
    ds.open();
    return ds;
}

// The same steps for the described datasets, whose statements need both the schema and the
// company.
Dataset& abrirComUsuarioEEmpresa(Dataset& ds, const QString& schema, qint32 code) {
    ds.close();
    ds.declareAndSet(schemaVariable, VariableKind::Substitution, schema);
    ds.declareAndSet(companyVariable, VariableKind::Integer, code);
    ds.open();
    return ds;
}

// Only the company, for the joined datasets and the lookup lists, which name no ERP schema.
Dataset& abrirComEmpresa(Dataset& ds, qint32 code) {
    ds.close();
    ds.declareAndSet(companyVariable, VariableKind::Integer, code);
    ds.open();
    return ds;
}
