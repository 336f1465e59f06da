// editing/: the record-button controller and the window behaviour it works through.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

class Action;
class Dataset;
class Field;
class QObject;
class QWidget;

// Gives the window's record actions "Nuevo", "Grabar", "Cancelar" and "Eliminar" their
// meaning over the current dataset, and keeps the actions enabled to match its state, whatever
// changed it (an editor that starts an edit as the user types, too). It finds the actions by
// caption and owns nothing.
class TTrataBotoesDeCadastro {
public:
    // Makes its operations the execute handlers of the four record actions of
    // `listaDeAcoes` (which must outlive it) and, when the dataset is open, sets the
    // actions from its state. `Handle` is the window that owns its message boxes and
    // whose focus it moves.
    TTrataBotoesDeCadastro(Dataset* DataSetPadrao, const QList<Action*>& listaDeAcoes,
                           QWidget* Handle);
    // Takes its handlers back from the actions.
    ~TTrataBotoesDeCadastro();
    TTrataBotoesDeCadastro(const TTrataBotoesDeCadastro&) = delete;
    TTrataBotoesDeCadastro& operator=(const TTrataBotoesDeCadastro&) = delete;

    // True while the current dataset is in edit or insert state.
    bool isEmModoDeAlteracao() const;
    // Makes the dataset current, then sets the actions from its state, and again at every
    // change of its state.
    void trocarDeDataSet(Dataset* DataSetPadrao);
    // Inserts a blank record, sets the actions, moves the focus forward.
    void novoRegistro(QObject* Sender);
    // Stamps the company, refuses a record with an empty required field, posts; a
    // duplicate becomes "Estos datos ya estan cadastrados.". The actions are set and the
    // focus moves back whatever the post did; a failure then passes on.
    void gravarRegistro(QObject* Sender);
    // Drops the pending change and sets the actions.
    void cancelarAlteracaoDeRegistro(QObject* Sender);
    // Asks, deletes on Yes, and sets the actions after either reply.
    void removerRegistro(QObject* Sender);
    // Browse state: "Nuevo" and "Eliminar"; edit or insert: "Grabar" and "Cancelar";
    // closed: none of the four. "Salir" is always enabled.
    void verificaStatusDoDataSet();
    // The company code written into every record saved from now on.
    void setCodigoEmpresa(qint32 ACodigoEmpresa);

    // True when the captions are equal once characters up to the blank are cut from both
    // ends and the letters a to z are turned into capitals (no other letter is).
    static bool acaoTemCaption(const Action* acao, const QString& caption);

private:
    Action* localizarAcao(const QString& caption) const;
    void configurar(bool nuevo, bool grabar, bool cancelar, bool eliminar);
    void configurarModoDeNavegacao();
    void configurarModoDeAlteracao();
    void configurarModoFechado();
    bool existeCampoObrigatorioVazio() const;
    static bool campoObrigatorioVazio(const Field& campo);
    static bool campoObrigatorio(const Field& campo);
    void atualizarDataSet();
    // Follows the state of the current dataset from now on.
    void watchDataSet();

    Dataset* DataSetPadrao;
    QMetaObject::Connection stateWatch_;
    const QList<Action*>& listaDeAcoes;
    QWidget* Handle;
    qint32 fCodigoEmpresa = 0;
    QList<QPointer<Action>> handled_;
};

// Writes the company code into the field NCODIEMPR of the dataset's current record.
void informarEmpresa(Dataset& dataSet, qint32 codigoEmpresa);
