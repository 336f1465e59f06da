/*
 * Keeps the program running when a handler's std::exception reaches the event loop: it goes to the
 * default error box and the event counts as handled.
 */
#include "guarded_application.h"

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showDefaultError(error);
    }
    return true;
}
