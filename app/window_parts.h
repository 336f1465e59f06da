// app/: the window and its start-up.
#pragma once

#include <QList>

class Action;
class ActionButton;
class LookupComboBox;
class PageControl;
class QFrame;
class QGroupBox;
class QLabel;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TModuloDados;
class UpperCaseLineEdit;

// The five actions of the window, in the action list ActionList1.
struct WindowActions {
    explicit WindowActions(QWidget* window);
    QObject* ActionList1;
    Action* ActionNuevo;
    Action* ActionGrabar;
    Action* ActionCancelar;
    Action* ActionEliminar;
    Action* ActionSalir;
    QList<Action*> all() const;
};

// The connection and company panel, the group box gbConectar at the top of the window.
struct ConnectionPanel {
    ConnectionPanel(QWidget* window, TModuloDados& moduloDados);
    QGroupBox* gbConectar;
    QLabel* cxLabel4;
    UpperCaseLineEdit* edDatabase;
    QLabel* cxLabel3;
    UpperCaseLineEdit* edUsername;
    QLabel* cxLabel1;
    UpperCaseLineEdit* edPassword;
    QLabel* cxLabel2;
    UpperCaseLineEdit* edtBaseQuendal;
    QPushButton* btConectar;
    QPushButton* cxBtnDesconectar;
    QLabel* cxLabel5;
    LookupComboBox* comboEmpresa;
    QPushButton* btnSelEmpresa;
    QPushButton* btnAlterarEmpresa;
    // Where every company stands, once connected.
    QPushButton* btnResumenCobertura;
    QLabel* Image1;
    // The controls in their tab order.
    QList<QWidget*> tabOrder() const;
};

// The record buttons, the panel pnBotoes at the bottom of the window.
struct RecordButtonPanel {
    RecordButtonPanel(QWidget* window, const WindowActions& actions);
    QFrame* pnBotoes;
    ActionButton* btnNovo;
    ActionButton* btnGravar;
    ActionButton* btnCancelar;
    ActionButton* btnRemover;
    ActionButton* btnSair;
    QList<QWidget*> tabOrder() const;
};

// The page "LOG" with the memo of connection events.
struct LogPage {
    explicit LogPage(PageControl* pages);
    QWidget* tsLog;
    QPlainTextEdit* cxMemoLog;
};
