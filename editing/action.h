// editing/: the record-button controller and the window behaviour it works through.
#pragma once

#include <QAction>
#include <functional>

// A named user command: caption, shortcut, enabled flag and an execute handler that can
// be replaced while the program runs.
class Action : public QAction {
    Q_OBJECT
public:
    Action(const QString& name, const QString& caption, const QKeySequence& shortcut,
           QObject* parent);

    // Replaces the execute handler.
    void setOnExecute(std::function<void()> handler) { onExecute_ = std::move(handler); }
    // Runs the execute handler when the action is enabled; a disabled action does nothing.
    void execute();

private:
    std::function<void()> onExecute_;
};
