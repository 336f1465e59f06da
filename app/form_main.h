// app/: the window and its start-up.
#pragma once

#include "equivalence_pages.h"
#include "window_parts.h"

class GridToolkit;
struct EquivalenceKind;

#include <QList>
#include <QWidget>
#include <exception>
#include <memory>

class Action;
class QPushButton;
class TTrataBotoesDeCadastro;
class TModuloDados;

// The tool's one window: the connection panel at the top, the pages in the middle and
// the record buttons at the bottom.
class TFormMain : public QWidget {
    Q_OBJECT
public:
    // Builds the window over the data module, which must outlive it, and runs FormCreate.
    explicit TFormMain(TModuloDados& moduloDados, QWidget* parent = nullptr);
    ~TFormMain() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Sees every key release of the window before the focused control does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormKeyUp(int& Key);
    void ActionSalirExecute();

    void btConectarClick();
    void cxBtnDesconectarClick();
    void btnSelEmpresaClick();
    void btnAlterarEmpresaClick();
    void btnResumenCoberturaClick();

    void conectar();
    void atualizarBaseDados();
    bool validarDadosDeConexao();
    void conectarNaBase();
    void desconectar();
    bool empresaFoiSelecionada();
    void selecionarEmpresa();
    void alterarEmpresa();
    void abrirTabelas();
    void fecharTabelas();
    void atualizarEstadoDosControles();

    // Connects a button's click to a handler, under the event guard.
    void onClick(QPushButton* button, void (TFormMain::*handler)());
    void pgDadosPageChanging(QWidget* NewPage, bool& AllowChange);
    void tsDescProdutosShow();
    void tsVariedadShow();
    void tsEntidadShow();
    void tsLocalidadShow();
    void tsMercaderiaShow();
    void tsSiloShow();
    void tabPlanoFinShow();
    void tabDepartamentoShow();
    void tabCiudadShow();
    void btnNovoClick();
    void btnGravarClick();
    void btnCancelarClick();
    void habilitarEdicao(bool habilitar);
    // Runs the show handler of an equivalence page.
    void pageShown(QWidget* page);
    // The session logged on again after losing its connection.
    void pageReconnected();

    void appendLog(const QStringList& lines);
    // From the coverage summary: the company selected (another given up first), its page of
    // the kind shown, and its codes still unmapped.
    void mostrarSinEquivalencia(qint32 company, const EquivalenceKind& kind);
    // Why a connection failed, in Spanish, for the details of the error box.
    QString whyConnectingFailed(const std::exception& error) const;
    QString nomeDaEmpresa() const;
    void applyTabOrder();

    TModuloDados& ModuloDados;
    WindowActions actions;
    std::unique_ptr<QList<Action*>> listaDeAcoes;
    std::unique_ptr<TTrataBotoesDeCadastro> trataBotoes;
    ConnectionPanel panel;
    PageControl* pgDados;
    EquivalencePages equivalences;
    QList<GridToolkit*> toolkits; // each page's, in the pages' order
    RecordButtonPanel buttons;
    LogPage log;
};
