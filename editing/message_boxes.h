// editing/: the record-button controller and the window behaviour it works through.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

enum class MessageKind { Information, Warning, Error, Question };

// One message box as the program asks for it.
struct MessageBoxRequest {
    MessageKind kind = MessageKind::Information;
    QWidget* owner = nullptr;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Shown on request ("Mostrar detalles…"); none when empty.
    QString detailedText = {};
};

// Every message box of the program goes through this service, so that tests can read
// and answer them.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows the box and returns the button the user chose.
    virtual QMessageBox::StandardButton show(const MessageBoxRequest& request) = 0;
};

// The service in use: real dialogs unless another was installed.
MessageBoxService& messageBoxes();
// Installs a service (nullptr: the real dialogs again). The caller keeps ownership.
void setMessageBoxes(MessageBoxService* service);

// The titles of the warning and error boxes.
inline const QString warningTitle = QStringLiteral("Advertencia");
inline const QString errorTitle = QStringLiteral("Error");

// A warning with the single button OK.
void showWarning(QWidget* owner, const QString& text);
// An information with the single button OK: what was done.
void showInformation(QWidget* owner, const QString& title, const QString& text);
// An error with the single button OK, and details to show on request when given.
void showError(QWidget* owner, const QString& text, const QString& title = errorTitle,
               const QString& detailedText = QString());
