#include "event_guard.h"

#include "diagnostics.h"
#include "errors.h"
#include "message_boxes.h"

#include <QApplication>

QString displayedMessage(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showDefaultError(const std::exception& error) {
    const auto* own = dynamic_cast<const Error*>(&error);
    QString message = own ? own->message() : QString::fromUtf8(error.what());
    // A box never shows nothing.
    if (message.trimmed().isEmpty())
        message = QStringLiteral("Se produjo un error sin descripción");
    qCWarning(lcWindow).noquote() << "error mostrado:" << message;
    showError(QApplication::activeWindow(), displayedMessage(message), applicationTitle);
}
