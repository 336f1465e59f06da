#include "trata_botoes_de_cadastro.h"

#include "action.h"
#include "dataset.h"
#include "errors.h"
#include "focus_navigation.h"
#include "message_boxes.h"

#include <QObject>

namespace {

const QString nuevo = QStringLiteral("Nuevo");
const QString grabar = QStringLiteral("Grabar");
const QString cancelar = QStringLiteral("Cancelar");
const QString eliminar = QStringLiteral("Eliminar");
const QString salir = QStringLiteral("Salir");

QString comparable(const QString& caption) {
    qsizetype begin = 0;
    qsizetype end = caption.size();
    while (begin < end && caption.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && caption.at(end - 1).unicode() <= 32)
        --end;
    QString result = caption.mid(begin, end - begin);
    for (QChar& c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

} // namespace

TTrataBotoesDeCadastro::TTrataBotoesDeCadastro(Dataset* DataSetPadrao,
                                               const QList<Action*>& listaDeAcoes, QWidget* Handle)
    : DataSetPadrao(DataSetPadrao)
    , listaDeAcoes(listaDeAcoes)
    , Handle(Handle) {
    const QList<QPair<QString, void (TTrataBotoesDeCadastro::*)(QObject*)>> handlers{
        {nuevo, &TTrataBotoesDeCadastro::novoRegistro},
        {grabar, &TTrataBotoesDeCadastro::gravarRegistro},
        {cancelar, &TTrataBotoesDeCadastro::cancelarAlteracaoDeRegistro},
        {eliminar, &TTrataBotoesDeCadastro::removerRegistro},
    };
    for (const auto& [caption, operation] : handlers) {
        Action* acao = localizarAcao(caption);
        if (!acao)
            continue;
        acao->setOnExecute([this, operation, acao] { (this->*operation)(acao); });
        handled_ << acao;
    }
    // The window creates the controller before any dataset is open; its actions then
    // stay as the window set them.
    if (DataSetPadrao->isActive())
        verificaStatusDoDataSet();
    watchDataSet();
}

TTrataBotoesDeCadastro::~TTrataBotoesDeCadastro() {
    QObject::disconnect(stateWatch_);
    for (const QPointer<Action>& acao : std::as_const(handled_)) {
        if (acao)
            acao->setOnExecute(nullptr);
    }
}

bool TTrataBotoesDeCadastro::isEmModoDeAlteracao() const {
    return DataSetPadrao->isEditing();
}

void TTrataBotoesDeCadastro::trocarDeDataSet(Dataset* DataSetPadrao) {
    this->DataSetPadrao = DataSetPadrao;
    verificaStatusDoDataSet();
    watchDataSet();
}

void TTrataBotoesDeCadastro::watchDataSet() {
    // An edit that typing starts must be savable and cancellable at once, and a record
    // pending must not be left for "Nuevo" or "Eliminar" to act on.
    // A dataset closed by a failed reopen leaves the actions as they are, so that the user
    // can try again.
    QObject::disconnect(stateWatch_);
    stateWatch_ =
        QObject::connect(DataSetPadrao, &Dataset::stateChanged, [this](DatasetState state) {
            if (state != DatasetState::Inactive)
                verificaStatusDoDataSet();
        });
}

void TTrataBotoesDeCadastro::novoRegistro(QObject* Sender) {
    Q_UNUSED(Sender);
    DataSetPadrao->insert();
    verificaStatusDoDataSet();
    moveFocusToNextControl(Handle, true);
}

void TTrataBotoesDeCadastro::gravarRegistro(QObject* Sender) {
    Q_UNUSED(Sender);
    // What is typed counts before the check, also when the shortcut saves while the
    // focus is still in an editor.
    DataSetPadrao->updateRecord();
    informarEmpresa(*DataSetPadrao, fCodigoEmpresa);
    if (existeCampoObrigatorioVazio()) {
        messageBoxes().show({MessageKind::Warning, Handle, QStringLiteral("Error"),
                             QStringLiteral("No se puede grabar datos vazios."), QMessageBox::Ok,
                             QMessageBox::Ok});
        return;
    }
    std::exception_ptr failure;
    try {
        DataSetPadrao->post();
    } catch (const DatabaseError& error) {
        failure = error.kind() == DatabaseError::Kind::Duplicate
                      ? std::make_exception_ptr(Error(RecordMessages::alreadyStored))
                      : std::current_exception();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    verificaStatusDoDataSet();
    moveFocusToNextControl(Handle, false);
    // A record still pending keeps what the user typed: it is not re-read.
    if (!DataSetPadrao->isEditing())
        atualizarDataSet();
    if (failure)
        std::rethrow_exception(failure);
}

void TTrataBotoesDeCadastro::cancelarAlteracaoDeRegistro(QObject* Sender) {
    Q_UNUSED(Sender);
    DataSetPadrao->cancel();
    verificaStatusDoDataSet();
}

void TTrataBotoesDeCadastro::removerRegistro(QObject* Sender) {
    Q_UNUSED(Sender);
    const QMessageBox::StandardButton reply =
        messageBoxes().show({MessageKind::Question, Handle, QStringLiteral("Confirmación"),
                             QStringLiteral("Desea realmente eliminar este registro?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (reply == QMessageBox::Yes)
        DataSetPadrao->deleteRecord();
    verificaStatusDoDataSet();
}

void TTrataBotoesDeCadastro::verificaStatusDoDataSet() {
    switch (DataSetPadrao->state()) {
    case DatasetState::Browse:
        configurarModoDeNavegacao();
        break;
    case DatasetState::Edit:
    case DatasetState::Insert:
        configurarModoDeAlteracao();
        break;
    case DatasetState::Inactive:
        // Nothing to insert into or delete from: no record action may run.
        configurarModoFechado();
        break;
    }
}

void TTrataBotoesDeCadastro::setCodigoEmpresa(qint32 ACodigoEmpresa) {
    fCodigoEmpresa = ACodigoEmpresa;
}

bool TTrataBotoesDeCadastro::acaoTemCaption(const Action* acao, const QString& caption) {
    return comparable(acao->text()) == comparable(caption);
}

Action* TTrataBotoesDeCadastro::localizarAcao(const QString& caption) const {
    for (Action* acao : listaDeAcoes) {
        if (acaoTemCaption(acao, caption))
            return acao;
    }
    return nullptr;
}

void TTrataBotoesDeCadastro::configurar(bool enabledNuevo, bool enabledGrabar, bool enabledCancelar,
                                        bool enabledEliminar) {
    const QList<QPair<QString, bool>> flags{{nuevo, enabledNuevo},
                                            {grabar, enabledGrabar},
                                            {cancelar, enabledCancelar},
                                            {eliminar, enabledEliminar},
                                            {salir, true}};
    for (const auto& [caption, enabled] : flags) {
        if (Action* acao = localizarAcao(caption))
            acao->setEnabled(enabled);
    }
}

void TTrataBotoesDeCadastro::configurarModoDeNavegacao() {
    configurar(true, false, false, true);
}

void TTrataBotoesDeCadastro::configurarModoDeAlteracao() {
    configurar(false, true, true, false);
}

void TTrataBotoesDeCadastro::configurarModoFechado() {
    configurar(false, false, false, false);
}

bool TTrataBotoesDeCadastro::existeCampoObrigatorioVazio() const {
    for (const auto& campo : DataSetPadrao->fields()) {
        if (campoObrigatorioVazio(*campo))
            return true;
    }
    return false;
}

bool TTrataBotoesDeCadastro::campoObrigatorioVazio(const Field& campo) {
    return campoObrigatorio(campo) && campo.isNull();
}

bool TTrataBotoesDeCadastro::campoObrigatorio(const Field& campo) {
    return campo.isRequired();
}

void TTrataBotoesDeCadastro::atualizarDataSet() {
    DataSetPadrao->refresh();
}

void informarEmpresa(Dataset& dataSet, qint32 codigoEmpresa) {
    dataSet.fieldByName(QStringLiteral("NCODIEMPR")).setAsInteger(codigoEmpresa);
}
