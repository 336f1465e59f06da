// editing/: the record-button controller and the window behaviour it works through.
#pragma once

#include <QString>
#include <exception>

// The application's title, shown on the default error box.
inline const QString applicationTitle =
    QStringLiteral("Integración Dazezevivizas Otros Sistemas con Q U E N D A L.");

// The message as the default handler shows it: a full stop is appended when the last
// character's code is higher than the full stop's.
QString displayedMessage(const QString& message);

// The default exception handler: the message in an error box titled with the
// application's title; the program goes on.
void showDefaultError(const std::exception& error);

// Runs an event handler at the boundary between the window toolkit and the program: an
// exception it raises goes to the default handler and no further, so that it never
// unwinds through the toolkit.
template <class Handler> void runGuarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showDefaultError(error);
    }
}
