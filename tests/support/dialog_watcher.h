// tests/: what the window's tests share.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs a test's inspection of the next modal dialog to open, from the event loop while the
// dialog waits. It owns its pollers: a dialog that never opens, or one the inspection leaves
// open, fails the test at cleanup instead of leaving a poller over a finished test's locals.
class DialogWatcher : public QObject {
public:
    void whenDialogOpens(std::function<void(QDialog*)> inspect) {
        auto* poll = new QTimer(this);
        poll->setInterval(5);
        connect(poll, &QTimer::timeout, this, [this, poll, inspect] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll->stop();
            poll->deleteLater();
            inspect(dialog);
            if (dialog->isVisible()) {
                failures << dialog->windowTitle() + ": left open";
                dialog->reject();
            }
        });
        poll->start();
    }
    // What went wrong, for cleanup to report; the pollers still waiting are stopped.
    QStringList finish() {
        QStringList found = failures;
        for (QTimer* poll : findChildren<QTimer*>()) {
            if (poll->isActive())
                found << "a dialog that was expected never opened";
            delete poll;
        }
        failures.clear();
        return found;
    }

private:
    QStringList failures;
};

// The entry of a grid's toolkit menu by its object name, the menu brought up to date as when it
// is shown.
inline QAction* toolkitEntry(QWidget& grid, const QString& name) {
    QMenu* menu = grid.findChild<QMenu*>(QStringLiteral("mnuHerramientas"));
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->objectName() == name)
            return action;
    }
    qFatal("no entry %s", qPrintable(name));
}
