/*
 * The main window assembles the connection panel, the page control with the equivalence pages, the
 * record buttons and the log page, and wires their events to handlers run through runGuarded. Work
 * flows from connecting, to selecting a company, to editing records. conectar opens the database
 * and loads companies; selecionarEmpresa opens the tables and gives the company to the
 * record-button controller trataBotoes; each page shown switches that controller to the page's
 * dataset. atualizarEstadoDosControles derives the panel's enabled states from the connection and
 * company. habilitarEdicao follows the save button's state to switch the editors. An
 * application-wide event filter turns Enter key releases into moving the focus to the next
 * control.
 */
#include "form_main.h"

#include "coverage_dialog.h"

#include "connection_identifier.h"
#include "diagnostics.h"
#include "errors.h"
#include "version.h"

#include "action.h"
#include "equivalence_kinds.h"
#include "event_guard.h"
#include "focus_navigation.h"
#include "grid_toolkit.h"
#include "lookup_combo_box.h"
#include "message_boxes.h"
#include "modulo_dados.h"
#include "page_control.h"
#include "pictures.h"
#include "trata_botoes_de_cadastro.h"
#include "widgets.h"

#include <QCloseEvent>
#include <QDate>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

namespace {

// The page control's place in the fixed-size window is fixed as well.
PageControl* makePages(QWidget* window) {
    auto* pages = new PageControl(QStringLiteral("pgDados"), window);
    pages->setGeometry(0, 209, 759, 342);
    return pages;
}

} // namespace

// equivalences adds its pages to pgDados and log receives pgDados, so the page control is made
// first.
TFormMain::TFormMain(TModuloDados& moduloDados, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ModuloDados(moduloDados)
    , actions(this)
    , panel(this, moduloDados)
    , pgDados(makePages(this))
    , equivalences(pgDados, moduloDados)
    , buttons(this, actions)
    , log(pgDados) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(
        QStringLiteral(
            "Integración Dazezevivizas Otros Sistemas x Quendal - %1 - [Req. Quendal 18.11.6]")
            .arg(QLatin1String(quendalVersion)));
    setWindowIcon(Pictures::windowIcon());
    setFont(tahoma(8));
    // The window cannot be resized, and its background is painted with the palette's button
    // colour.
    setFixedSize(759, 585);
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    // Centred on the primary screen; with no screen, the window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The mapping toolkit on each page, from its grid's context menu.
    for (const EquivalencePage& page : std::as_const(equivalences.pages))
        toolkits << new GridToolkit(page, EquivalenceKinds::ofDataset(page.dataset->name()),
                                    moduloDados, this,
                                    [this](qint32 company, const EquivalenceKind& kind) {
                                        mostrarSinEquivalencia(company, kind);
                                    });

    actions.ActionSalir->setOnExecute([this] { ActionSalirExecute(); });
    onClick(panel.btConectar, &TFormMain::btConectarClick);
    onClick(panel.cxBtnDesconectar, &TFormMain::cxBtnDesconectarClick);
    onClick(panel.btnSelEmpresa, &TFormMain::btnSelEmpresaClick);
    onClick(panel.btnAlterarEmpresa, &TFormMain::btnAlterarEmpresaClick);
    onClick(panel.btnResumenCobertura, &TFormMain::btnResumenCoberturaClick);
    buttons.btnNovo->setOnClick([this] { btnNovoClick(); });
    buttons.btnGravar->setOnClick([this] { btnGravarClick(); });
    buttons.btnCancelar->setOnClick([this] { btnCancelarClick(); });
    // Returns false, and so keeps the current page, while the controller is in edit mode.
    pgDados->setOnPageChanging([this](QWidget* NewPage) {
        bool AllowChange = true;
        pgDadosPageChanging(NewPage, AllowChange);
        return AllowChange;
    });
    connect(pgDados, &PageControl::pageShown, this,
            [this](QWidget* page) { runGuarded([this, page] { pageShown(page); }); });
    // Once a lost connection is replaced, the page shown is read again on the new one, after
    // the action that replaced it; a record being typed is left as it is.
    connect(
        &moduloDados.OSCadaSession, &Session::reconnected, this,
        [this] { runGuarded([this] { pageReconnected(); }); }, Qt::QueuedConnection);
    applyTabOrder();
    // An application filter sees the key events of every widget; eventFilter narrows them to this
    // window's widgets. It is removed in the destructor so that no event reaches a destroyed
    // window.
    qApp->installEventFilter(this);
    FormCreate();
}

TFormMain::~TFormMain() {
    qApp->removeEventFilter(this);
}

void TFormMain::onClick(QPushButton* button, void (TFormMain::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
}

void TFormMain::applyTabOrder() {
    // The chain runs from the tab bar through the pages, the log, the buttons and the panel; each
    // adjacent pair is linked.
    QList<QWidget*> chain{pgDados->tabBar()};
    chain << equivalences.tabOrder() << log.cxMemoLog << buttons.tabOrder() << panel.tabOrder();
    for (int i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain.at(i), chain.at(i + 1));
}

void TFormMain::FormCreate() {
    panel.edtBaseQuendal->setText(ModuloDados.BaseDados());
    panel.edDatabase->setText(ModuloDados.DatabaseConection());
    // Start-up asks nothing: why the fields came up empty is told on the log page.
    if (!ModuloDados.settingsProblem().isEmpty())
        appendLog({ModuloDados.settingsProblem()});
    // The controller gets this list and the first page's dataset. FormShow later opens that same
    // page, so the two agree from the start.
    listaDeAcoes = std::make_unique<QList<Action*>>(actions.all());
    trataBotoes =
        std::make_unique<TTrataBotoesDeCadastro>(&ModuloDados.ODSDePr, *listaDeAcoes, this);
}

void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows the application asks for run FormShow; show events from the window system are
    // skipped.
    if (!event->spontaneous())
        runGuarded([this] { FormShow(); });
}

void TFormMain::FormShow() {
    atualizarEstadoDosControles();
    pgDados->setActivePage(equivalences.tsDescProdutos);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    runGuarded([this] { FormClose(); });
    // The close is accepted whatever FormClose does.
    event->accept();
}

void TFormMain::FormClose() {
    // The controller holds the list: it goes first, so that nothing refers to a freed list.
    trataBotoes.reset();
    listaDeAcoes.reset();
}

// Only non-repeated key releases inside this window are handled, except in widgets for which
// keepsEnterKey holds. FormKeyUp zeroes the key when it acts, and that zero consumes the event.
// For example, Return becomes 0 and returns true, while Tab stays as it is and returns false.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyRelease || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this)
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    int key = keyEvent->key();
    if (keyEvent->isAutoRepeat() || keepsEnterKey(watched))
        return false;
    runGuarded([this, &key] { FormKeyUp(key); });
    return key == 0;
}

void TFormMain::FormKeyUp(int& Key) {
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    Key = 0;
    moveFocusToNextControl(this, true);
}

void TFormMain::mostrarSinEquivalencia(qint32 company, const EquivalenceKind& kind) {
    // If no company, or another one, is selected, the current one is released, the requested one
    // is set in the combo and selected before the page is shown.
    if (!ModuloDados.empresaEstaSelecionada() || ModuloDados.CodigoEmpresa() != company) {
        if (ModuloDados.empresaEstaSelecionada())
            alterarEmpresa();
        panel.comboEmpresa->setValue(company);
        selecionarEmpresa();
    }
    for (qsizetype i = 0; i < equivalences.pages.size(); ++i) {
        const EquivalencePage& page = equivalences.pages.at(i);
        // Kinds are compared by address, so only the very object ofDataset returns for the page's
        // dataset matches.
        if (&EquivalenceKinds::ofDataset(page.dataset->name()) == &kind) {
            pgDados->setActivePage(page.page);
            toolkits.at(i)->showUnmapped();
        }
    }
}

void TFormMain::ActionSalirExecute() {
    close();
}

void TFormMain::btConectarClick() {
    conectar();
}

void TFormMain::cxBtnDesconectarClick() {
    desconectar();
}

void TFormMain::btnSelEmpresaClick() {
    selecionarEmpresa();
}

void TFormMain::btnAlterarEmpresaClick() {
    alterarEmpresa();
}

void TFormMain::btnResumenCoberturaClick() {
    showCoverageSummary(this, ModuloDados, [this](qint32 company, const EquivalenceKind& kind) {
        mostrarSinEquivalencia(company, kind);
    });
}

void TFormMain::conectar() {
    // The database name is taken from the panel before the fields are checked.
    atualizarBaseDados();
    if (!validarDadosDeConexao())
        return;
    try {
        conectarNaBase();
        atualizarEstadoDosControles();
    } catch (const std::exception& error) {
        // The user sees the fixed message; why it failed goes to the diagnostic log.
        const QString password = panel.edPassword->text();
        qCWarning(lcDatabase).noquote()
            << "Conectar falló para" << shownIdentifier(panel.edDatabase->text()) << "como"
            << panel.edUsername->text() << ":"
            << withoutPasswords(QString::fromUtf8(error.what()), password);
        showError(this,
                  QStringLiteral(
                      "No fue posible conectar en la base de datos. Por favor llamar Virelto S.A"),
                  errorTitle, withoutPasswords(whyConnectingFailed(error), password));
        // The password's line says that one was given, never what it is.
        appendLog({QStringLiteral("ERROR : No fue posible conectar en la base de datos"),
                   shownIdentifier(panel.edDatabase->text()), panel.edUsername->text(),
                   QStringLiteral("********")});
    }
}

void TFormMain::atualizarBaseDados() {
    ModuloDados.setBaseDados(panel.edtBaseQuendal->text());
}

QString TFormMain::whyConnectingFailed(const std::exception& error) const {
    const auto* databaseError = dynamic_cast<const DatabaseError*>(&error);
    QStringList lines;
    // A database error's own reason is preferred, then its message, then the exception's text; a
    // settings problem, if any, is added as a further line.
    if (databaseError && !databaseError->reason().isEmpty())
        lines << databaseError->reason();
    else
        lines << QStringLiteral("La base de datos respondió: %1")
                     .arg(databaseError ? databaseError->message()
                                        : QString::fromUtf8(error.what()));
    if (!ModuloDados.settingsProblem().isEmpty())
        lines << ModuloDados.settingsProblem();
    return lines.join(QLatin1Char('\n'));
}

bool TFormMain::validarDadosDeConexao() {
    const QList<QPair<QLineEdit*, QString>> required{
        {panel.edDatabase, QStringLiteral("Informe el DATABASE !")},
        {panel.edUsername, QStringLiteral("Informe el USUARIO DE LA INTEGRACIÓN !")},
        {panel.edPassword, QStringLiteral("Informe la CONTRASENA DE LA INTEGRACIÓN !")},
    };
    // The fields are checked in order: database, user, password. The first empty one gets the
    // warning and the focus, and checking stops there.
    for (const auto& [field, message] : required) {
        // Blanks count as content: nothing is trimmed.
        if (field->text().isEmpty()) {
            showWarning(this, message);
            field->setFocus();
            return false;
        }
    }
    return true;
}

void TFormMain::conectarNaBase() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The scope guard restores the cursor even when the connection throws, before the caller's
    // catch shows the error.
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    ModuloDados.conectarBase(panel.edDatabase->text(), panel.edUsername->text(),
                             panel.edPassword->text());
    ModuloDados.carregaEmpresas();
    panel.comboEmpresa->update();
}

void TFormMain::desconectar() {
    ModuloDados.setNullEmpresa();
    ModuloDados.desconectarBase();
    atualizarEstadoDosControles();
    // The datasets are closed: no record action may run, and nothing can be typed, until
    // a company is selected.
    trataBotoes->verificaStatusDoDataSet();
    habilitarEdicao(false);
}

bool TFormMain::empresaFoiSelecionada() {
    // An index of -1 means no company is chosen in the combo.
    if (panel.comboEmpresa->currentIndex() >= 0)
        return true;
    showWarning(this, QStringLiteral("Seleccione la empresa!"));
    panel.comboEmpresa->setFocus();
    return false;
}

void TFormMain::selecionarEmpresa() {
    if (!empresaFoiSelecionada())
        return;
    // Without a connection, nothing happens and nothing is said.
    if (!ModuloDados.isConectado())
        return;
    // The company code comes from the combo's value, and the tables open for that company.
    ModuloDados.setCodigoEmpresa(panel.comboEmpresa->value().toInt());
    abrirTabelas();
    appendLog({QStringLiteral("--> Iniando conección <--"),
               QLocale().toString(QDate::currentDate(), QLocale::ShortFormat),
               QStringLiteral("    Empresa seleccionada --> ") + nomeDaEmpresa()});
    atualizarEstadoDosControles();
    trataBotoes->verificaStatusDoDataSet();
    trataBotoes->setCodigoEmpresa(ModuloDados.CodigoEmpresa());
}

void TFormMain::alterarEmpresa() {
    appendLog({QStringLiteral("--> Cerrando conección con ") + nomeDaEmpresa()});
    ModuloDados.setNullEmpresa();
    fecharTabelas();
    atualizarEstadoDosControles();
    trataBotoes->verificaStatusDoDataSet();
    // The editors follow the save button's enabled state as the controller left it.
    habilitarEdicao(buttons.btnGravar->isEnabled());
}

void TFormMain::abrirTabelas() {
    ModuloDados.OpenTables();
}

void TFormMain::fecharTabelas() {
    ModuloDados.closeTables();
}

void TFormMain::atualizarEstadoDosControles() {
    const bool conectado = ModuloDados.isConectado();
    panel.btConectar->setEnabled(!conectado);
    // Every other state derives from btConectar's. Connected: disconnect is enabled and the
    // connection fields are not. The combo and select button are enabled only while connected with
    // no company. Change company is enabled only with a company selected and the connection up.
    // For example, connected with a company selected, only disconnect, change company and the
    // coverage summary are enabled.
    panel.cxBtnDesconectar->setEnabled(!panel.btConectar->isEnabled());
    for (QWidget* field :
         {static_cast<QWidget*>(panel.edPassword), static_cast<QWidget*>(panel.edUsername),
          static_cast<QWidget*>(panel.edDatabase), static_cast<QWidget*>(panel.edtBaseQuendal)})
        field->setEnabled(panel.btConectar->isEnabled());
    panel.comboEmpresa->setEnabled(!panel.btConectar->isEnabled() &&
                                   !ModuloDados.empresaEstaSelecionada());
    panel.btnSelEmpresa->setEnabled(panel.comboEmpresa->isEnabled());
    panel.btnAlterarEmpresa->setEnabled(!panel.comboEmpresa->isEnabled() &&
                                        panel.cxBtnDesconectar->isEnabled());
    panel.btnResumenCobertura->setEnabled(conectado);
}

void TFormMain::appendLog(const QStringList& lines) {
    for (const QString& line : lines)
        log.cxMemoLog->appendPlainText(line);
}

QString TFormMain::nomeDaEmpresa() const {
    return ModuloDados.odsEmpresa.fieldByName(QStringLiteral("CNOMEEMPR")).asString();
}

void TFormMain::pgDadosPageChanging(QWidget* NewPage, bool& AllowChange) {
    Q_UNUSED(NewPage);
    // The page asked for plays no part: any change is refused while a record is being edited.
    AllowChange = !trataBotoes->isEmModoDeAlteracao();
}

void TFormMain::pageShown(QWidget* page) {
    const QList<QPair<QWidget*, void (TFormMain::*)()>> handlers{
        {equivalences.tsDescProdutos, &TFormMain::tsDescProdutosShow},
        {equivalences.tsVariedad, &TFormMain::tsVariedadShow},
        {equivalences.tsEntidad, &TFormMain::tsEntidadShow},
        {equivalences.tsLocalidad, &TFormMain::tsLocalidadShow},
        {equivalences.tsMercaderia, &TFormMain::tsMercaderiaShow},
        {equivalences.tsSilo, &TFormMain::tsSiloShow},
        {equivalences.tabPlanoFin, &TFormMain::tabPlanoFinShow},
        {equivalences.tabDepartamento, &TFormMain::tabDepartamentoShow},
        {equivalences.tabCiudad, &TFormMain::tabCiudadShow},
    };
    // Only the handler of the page shown runs; the log page matches none and leaves the
    // controller's dataset as it was.
    for (const auto& [shown, handler] : handlers) {
        if (shown == page)
            (this->*handler)();
    }
}

void TFormMain::tsDescProdutosShow() {
    trataBotoes->trocarDeDataSet(&ModuloDados.ODSDePr);
}

void TFormMain::tsVariedadShow() {
    trataBotoes->trocarDeDataSet(&ModuloDados.ODSVaRi);
}

void TFormMain::tsEntidadShow() {
    trataBotoes->trocarDeDataSet(&ModuloDados.ODSEnti);
}

void TFormMain::tsLocalidadShow() {
    trataBotoes->trocarDeDataSet(&ModuloDados.ODSLoca);
}

void TFormMain::tsMercaderiaShow() {
    trataBotoes->trocarDeDataSet(&ModuloDados.ODSMerc);
}

void TFormMain::tsSiloShow() {
    trataBotoes->trocarDeDataSet(&ModuloDados.ODSSilo);
}

void TFormMain::tabPlanoFinShow() {
    trataBotoes->trocarDeDataSet(&ModuloDados.odsEQVPLFI);
}

void TFormMain::tabDepartamentoShow() {
    trataBotoes->trocarDeDataSet(&ModuloDados.odsEQVESTA);
}

void TFormMain::tabCiudadShow() {
    trataBotoes->trocarDeDataSet(&ModuloDados.odsEQVMUNI);
}

void TFormMain::btnNovoClick() {
    // The tables are opened again before a new record is started.
    abrirTabelas();
    trataBotoes->novoRegistro(buttons.btnNovo);
    habilitarEdicao(buttons.btnGravar->isEnabled());
}

void TFormMain::btnGravarClick() {
    trataBotoes->gravarRegistro(buttons.btnGravar);
    habilitarEdicao(buttons.btnGravar->isEnabled());
}

void TFormMain::btnCancelarClick() {
    trataBotoes->cancelarAlteracaoDeRegistro(buttons.btnCancelar);
    habilitarEdicao(buttons.btnGravar->isEnabled());
}

void TFormMain::pageReconnected() {
    const EquivalencePage* page = equivalences.find(pgDados->activePage());
    // The log page, or any other page, gets nullptr and nothing is read.
    if (page && page->dataset->state() == DatasetState::Browse)
        page->dataset->refresh();
}

void TFormMain::habilitarEdicao(bool habilitar) {
    // All the pages' editors take the same state at once.
    for (QWidget* editor : std::as_const(equivalences.editors))
        editor->setEnabled(habilitar);
}
