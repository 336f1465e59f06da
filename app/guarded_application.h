// app/: the window and its start-up.
#pragma once

#include "event_guard.h"

#include <QApplication>

// The application object. Every handler of the program runs under runGuarded; should an
// exception still reach the event loop, it is shown the same way and the program goes on.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
