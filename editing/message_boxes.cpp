#include "message_boxes.h"

namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Question:
        return QMessageBox::Question;
    case MessageKind::Information:
        break;
    }
    return QMessageBox::Information;
}

class DialogMessageBoxes : public MessageBoxService {
public:
    QMessageBox::StandardButton show(const MessageBoxRequest& request) override {
        QMessageBox box(iconOf(request.kind), request.title, request.text, request.buttons,
                        request.owner);
        if (request.defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(request.defaultButton);
        if (!request.detailedText.isEmpty())
            box.setDetailedText(request.detailedText);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
};

DialogMessageBoxes dialogs;
MessageBoxService* installed = nullptr;

} // namespace

MessageBoxService& messageBoxes() {
    return installed ? *installed : dialogs;
}

void setMessageBoxes(MessageBoxService* service) {
    installed = service;
}

void showWarning(QWidget* owner, const QString& text) {
    messageBoxes().show(
        {MessageKind::Warning, owner, warningTitle, text, QMessageBox::Ok, QMessageBox::NoButton});
}

void showInformation(QWidget* owner, const QString& title, const QString& text) {
    messageBoxes().show(
        {MessageKind::Information, owner, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

void showError(QWidget* owner, const QString& text, const QString& title,
               const QString& detailedText) {
    messageBoxes().show({MessageKind::Error, owner, title, text, QMessageBox::Ok,
                         QMessageBox::NoButton, detailedText});
}
