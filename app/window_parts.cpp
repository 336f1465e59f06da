/*
 * Builds the main window's fixed parts at fixed pixel positions: the actions with their function
 * keys, the connection panel, the row of record buttons and the log page. WindowActions must exist
 * before RecordButtonPanel, whose buttons follow its actions. Each panel's tabOrder lists the
 * controls meant to take Tab, in order. The helpers give labels, fields and buttons the same
 * 8-point Tahoma, and the connection panel's group box draws its frame through EtchedFrameStyle.
 */
#include "window_parts.h"

#include "action.h"
#include "logon_presets.h"
#include "lookup_combo_box.h"
#include "modulo_dados.h"
#include "page_control.h"
#include "pictures.h"
#include "widgets.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <qdrawutil.h>

namespace {

// The panel's frame etched, as on the window it was designed as; the style's own frame is a
// picture, whose first loading would load every image plugin during start-up.
class EtchedFrameStyle : public QProxyStyle {
public:
    // Proxies a new instance of the application's current style, chosen by name. The group box
    // owns the style as its parent, so the style is deleted with the box.
    explicit EtchedFrameStyle(QObject* owner)
        : QProxyStyle(QApplication::style()->name()) {
        setParent(owner);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameGroupBox)
            return QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Below the title, which the style draws above the frame.
        const int top = option->fontMetrics.height() + 3;
        // The rectangle is drawn sunken, in the palette's light and dark shades, which gives the
        // etched line.
        qDrawShadeRect(painter, option->rect.adjusted(0, top, 0, 0), option->palette, true);
    }
};

QLabel* label(const QString& name, const QString& caption, int left, int top, QWidget* parent) {
    auto* result = new QLabel(caption, parent);
    result->setObjectName(name);
    result->setFont(tahoma(8, true));
    // adjustSize fits the label to its bold caption, and move then places its top-left corner.
    result->adjustSize();
    result->move(left, top);
    return result;
}

UpperCaseLineEdit* textField(const QString& name, int top, const QColor& background,
                             QWidget* parent) {
    auto* field = new UpperCaseLineEdit(name, parent);
    // Every field takes the same column, 256 pixels from the left, 291 wide and 21 high; only its
    // top differs.
    field->setGeometry(256, top, 291, 21);
    field->setMaxLength(100);
    field->setFont(tahoma(8, true));
    // Clicks may focus the fields, but Tab and Enter pass them by.
    field->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, Qt::black);
    field->setPalette(palette);
    return field;
}

QPushButton* button(const QString& name, const QString& caption, const QRect& geometry, bool bold,
                    bool tabStop, QWidget* parent) {
    auto* result = new QPushButton(caption, parent);
    result->setObjectName(name);
    result->setGeometry(geometry);
    result->setFont(tahoma(8, bold));
    // A button that is not a tab stop still takes focus on a click.
    result->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    return result;
}

} // namespace

WindowActions::WindowActions(QWidget* window)
    : ActionList1(new QObject(window)) {
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    const auto make = [this, window](const char* name, const char* caption, Qt::Key key) {
        auto* action =
            new Action(QLatin1String(name), QLatin1String(caption), QKeySequence(key), ActionList1);
        // Each action is added to the window so its function key works across the window's
        // widgets.
        window->addAction(action);
        return action;
    };
    ActionNuevo = make("ActionNuevo", "Nuevo", Qt::Key_F3);
    ActionGrabar = make("ActionGrabar", "Grabar", Qt::Key_F6);
    ActionCancelar = make("ActionCancelar", "Cancelar", Qt::Key_F7);
    ActionEliminar = make("ActionEliminar", "Eliminar", Qt::Key_F5);
    ActionSalir = make("ActionSalir", "Salir", Qt::Key_F10);
    // Only Salir starts enabled.
    for (Action* action : {ActionNuevo, ActionGrabar, ActionCancelar, ActionEliminar})
        action->setEnabled(false);
}

// Returns the same five actions, in the order they were made.
QList<Action*> WindowActions::all() const {
    return {ActionNuevo, ActionGrabar, ActionCancelar, ActionEliminar, ActionSalir};
}

ConnectionPanel::ConnectionPanel(QWidget* window, TModuloDados& moduloDados)
    : gbConectar(new QGroupBox(QStringLiteral("Datos para la Conección "), window)) {
    gbConectar->setObjectName(QStringLiteral("gbConectar"));
    // The style is set on this group box alone, so every other widget keeps the application's
    // style.
    gbConectar->setStyle(new EtchedFrameStyle(gbConectar));
    gbConectar->setGeometry(0, 0, 759, 209);
    // autoFillBackground, together with a white Window colour, paints the whole panel white behind
    // its children.
    gbConectar->setAutoFillBackground(true);
    QPalette white = gbConectar->palette();
    white.setColor(QPalette::Window, Qt::white);
    gbConectar->setPalette(white);
    QWidget* box = gbConectar;
    // QPalette() is the application's default palette. Database and base fields therefore get the
    // usual text-field colour, while the user name and password fields get silver.
    const QColor windowColour = QPalette().color(QPalette::Base);
    const QColor silver(0xC0, 0xC0, 0xC0);

    cxLabel4 = label(QStringLiteral("cxLabel4"), QStringLiteral("Logon Database:"), 149, 13, box);
    edDatabase = textField(QStringLiteral("edDatabase"), 12, windowColour, box);
    cxLabel3 =
        label(QStringLiteral("cxLabel3"), QStringLiteral("Usuário Integración:"), 128, 35, box);
    edUsername = textField(QStringLiteral("edUsername"), 34, silver, box);
    // The user name and password start filled from LogonPresets.
    edUsername->setText(LogonPresets::userName);
    cxLabel1 =
        label(QStringLiteral("cxLabel1"), QStringLiteral("Contrasena Integración:"), 106, 57, box);
    edPassword = textField(QStringLiteral("edPassword"), 56, silver, box);
    edPassword->setText(LogonPresets::password);
    cxLabel2 = label(QStringLiteral("cxLabel2"), QStringLiteral("Base Quendal:"), 168, 80, box);
    edtBaseQuendal = textField(QStringLiteral("edtBaseQuendal"), 79, windowColour, box);

    // Conectar and Desconectar take focus on a click only; they are bold and carry the 32 x 32
    // plug pictures.
    btConectar = button(QStringLiteral("btConectar"), QStringLiteral("Conectar"),
                        QRect(307, 103, 105, 40), true, false, box);
    btConectar->setIcon(Pictures::connectPicture());
    btConectar->setIconSize(QSize(32, 32));
    cxBtnDesconectar = button(QStringLiteral("cxBtnDesconectar"), QStringLiteral("Desconectar"),
                              QRect(422, 103, 125, 40), true, false, box);
    cxBtnDesconectar->setIcon(Pictures::disconnectPicture());
    cxBtnDesconectar->setIconSize(QSize(32, 32));

    cxLabel5 = label(QStringLiteral("cxLabel5"), QStringLiteral("Empresa:"), 194, 150, box);
    comboEmpresa = new LookupComboBox(QStringLiteral("comboEmpresa"), box);
    comboEmpresa->setGeometry(256, 149, 291, 21);
    comboEmpresa->setFont(tahoma(8));
    comboEmpresa->setFocusPolicy(Qt::StrongFocus);
    // The combo lists dsEmpresa, keyed by NCODIEMPR, with two columns: the internal code and the
    // company name.
    comboEmpresa->setList(moduloDados.dsEmpresa, QStringLiteral("NCODIEMPR"),
                          {{QStringLiteral("NCODIEMPR"), QStringLiteral("Cód. Interno")},
                           {QStringLiteral("CNOMEEMPR"), QStringLiteral("Empresa")}},
                          1, true);
    // Unlike the buttons above, Seleccionar Empresa and Cambiar Empresa are tab stops, and their
    // font is not bold.
    btnSelEmpresa = button(QStringLiteral("btnSelEmpresa"), QStringLiteral("Seleccionar Empresa"),
                           QRect(307, 178, 105, 25), false, true, box);
    btnAlterarEmpresa =
        button(QStringLiteral("btnAlterarEmpresa"), QStringLiteral("Cambiar Empresa"),
               QRect(422, 178, 125, 25), false, true, box);
    // Beside the specified controls, out of their tab order (the grids' menus have it too).
    btnResumenCobertura =
        button(QStringLiteral("btnResumenCobertura"), QStringLiteral("Resumen de cobertura…"),
               QRect(557, 178, 190, 25), false, false, box);

    Image1 = new QLabel(box);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(552, 12, 200, 65);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The 500 x 138 logo scaled to 200 pixels wide is about 55 pixels high, so it fits inside the
    // label's 65.
    Image1->setPixmap(Pictures::logo().scaledToWidth(200, Qt::SmoothTransformation));
}

// btnResumenCobertura is not in this list, in line with its click-only focus.
QList<QWidget*> ConnectionPanel::tabOrder() const {
    return {edDatabase,       edUsername,   edPassword,    edtBaseQuendal,   btConectar,
            cxBtnDesconectar, comboEmpresa, btnSelEmpresa, btnAlterarEmpresa};
}

RecordButtonPanel::RecordButtonPanel(QWidget* window, const WindowActions& actions)
    : pnBotoes(new QFrame(window)) {
    pnBotoes->setObjectName(QStringLiteral("pnBotoes"));
    pnBotoes->setGeometry(0, 551, 759, 34);
    pnBotoes->setFrameShape(QFrame::NoFrame);
    // Each button is 130 pixels wide. Novo, Grabar, Cancelar and Eliminar sit edge to edge from 0
    // to 520, and Salir stands apart at 629, ending at 759, the panel's width.
    const auto make = [this](const char* name, Action* action, int left, bool tabStop) {
        auto* result = new ActionButton(QLatin1String(name), *action, pnBotoes);
        result->setGeometry(left, 0, 130, 34);
        result->setFont(tahoma(8, true));
        result->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        return result;
    };
    btnNovo = make("btnNovo", actions.ActionNuevo, 0, true);
    btnGravar = make("btnGravar", actions.ActionGrabar, 130, true);
    btnCancelar = make("btnCancelar", actions.ActionCancelar, 260, false);
    btnRemover = make("btnRemover", actions.ActionEliminar, 390, false);
    btnSair = make("btnSair", actions.ActionSalir, 629, false);
}

QList<QWidget*> RecordButtonPanel::tabOrder() const {
    // Salir comes right after the two tab-stop buttons and before Cancelar and Eliminar.
    return {btnNovo, btnGravar, btnSair, btnCancelar, btnRemover};
}

LogPage::LogPage(PageControl* pages)
    : tsLog(new QWidget)
    , cxMemoLog(new QPlainTextEdit(tsLog)) {
    tsLog->setObjectName(QStringLiteral("tsLog"));
    cxMemoLog->setObjectName(QStringLiteral("cxMemoLog"));
    cxMemoLog->setReadOnly(true);
    // With no wrapping and both scroll bars always on, long log lines scroll sideways instead of
    // folding.
    cxMemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    cxMemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxMemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxMemoLog->setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(tsLog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxMemoLog);
    // The page is filled before it is handed to the page control, where its tab reads LOG.
    pages->addPage(tsLog, QStringLiteral("LOG"));
}
