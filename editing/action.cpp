/*
 * Wraps QAction so that the name, caption and window-wide shortcut are set when it is built. A
 * trigger runs the stored callback through runGuarded.
 */
#include "action.h"

#include "event_guard.h"

Action::Action(const QString& name, const QString& caption, const QKeySequence& shortcut,
               QObject* parent)
    : QAction(caption, parent) {
    setObjectName(name);
    setShortcut(shortcut);
    setShortcutContext(Qt::WindowShortcut);
    connect(this, &QAction::triggered, this, [this] {
        // With no callback set, a trigger does nothing.
        if (onExecute_)
            runGuarded(onExecute_);
    });
}

void Action::execute() {
    trigger(); // QAction ignores a trigger while disabled
}
