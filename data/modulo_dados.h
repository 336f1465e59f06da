// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include "dataset.h"
#include "session.h"

#include <QObject>

class SettingsRegistry;

// The one holder of the database session, the thirteen datasets with their data
// sources, the settings, the ERP schema name and the current company code.
class TModuloDados : public QObject {
    Q_OBJECT
public:
    // Builds the session and the datasets, all closed. The settings are read by
    // DataModuleCreate, which start-up runs next. `registry` must outlive the module.
    explicit TModuloDados(SettingsRegistry& registry, QObject* parent = nullptr);
    ~TModuloDados() override;

    // The module's on-create event: reads the settings. Throws Error when a value is
    // of the wrong type; the fields read before it keep their text, the others stay empty.
    void DataModuleCreate();

    const QString& DatabaseConection() const { return fDatabaseConection; }
    // Why no settings were read at creation, in Spanish (no settings file, one that cannot
    // be read, one without the key); empty when they were.
    const QString& settingsProblem() const { return settingsProblem_; }
    const QString& BaseDados() const { return fBaseDados; }
    qint32 CodigoEmpresa() const { return fCodigoEmpresa; }

    // Logs the session on with these values; a connected session is logged off first,
    // which closes every dataset. Failures pass to the caller.
    void conectarBase(const QString& aDatabase, const QString& aUsuario, const QString& aSenha);
    // Logs the session off when it is connected.
    void desconectarBase();
    bool isConectado() const;
    // (Re)opens the company list.
    void carregaEmpresas();
    // Stores the company code; nothing is reopened.
    void setCodigoEmpresa(qint32 ACodigoEmpresa);
    void setNullEmpresa();
    // True when the company code is greater than 0.
    bool empresaEstaSelecionada() const;
    // Stores the ERP schema name for the next carregaEmpresas or OpenTables.
    void setBaseDados(const QString& ABaseDados);
    // (Re)opens the twelve company-bound datasets in their fixed order; the first
    // failure stops the sequence and passes to the caller.
    void OpenTables();
    // Closes the twelve company-bound datasets; the company list stays open.
    void closeTables();

    // After-post handlers: both re-read the dataset that was posted.
    void odsEQVPLFIAfterPost(Dataset* DataSet);
    void odsEQVMUNIAfterPost(Dataset* DataSet);

    Session OSCadaSession;
    Dataset odsEQVPLFI;
    Dataset ODSDePr;
    Dataset ODSVaRi;
    Dataset ODSEnti;
    Dataset ODSLoca;
    Dataset ODSMerc;
    Dataset ODSSilo;
    Dataset odsV_CFGPLFI;
    Dataset odsV_CFGESTA;
    Dataset odsV_CFGMUNI;
    Dataset odsEQVMUNI;
    Dataset odsEQVESTA;
    Dataset odsEmpresa;
    DataSource dsEQVPLFI;
    DataSource dsDePr;
    DataSource dsVaRi;
    DataSource dsEnti;
    DataSource dsLoca;
    DataSource dsMerc;
    DataSource dsSilo;
    DataSource dsodsV_CFGPLFI;
    DataSource dsV_CFGESTA;
    DataSource dsV_CFGMUNI;
    DataSource dsEQVMUNI;
    DataSource dsEQVESTA;
    DataSource dsEmpresa;

private:
    void carregarConfiguracoes();
    void lerConfiguracoes(SettingsRegistry& key);
    void refreshDataSet(Dataset* DataSet);

    SettingsRegistry& registry_;
    QString settingsProblem_;
    QString fDatabaseConection;
    QString fBaseDados;
    qint32 fCodigoEmpresa = 0;
};

// Close the dataset, set USUARIO_LOGADO to the schema name, open it.
Dataset& abrirComUsuario(Dataset& ds, const QString& schema);
// Close, set USUARIO_LOGADO and NCODIEMPR, open.
Dataset& abrirComUsuarioEEmpresa(Dataset& ds, const QString& schema, qint32 code);
// Close, set NCODIEMPR, open.
Dataset& abrirComEmpresa(Dataset& ds, qint32 code);
