#include "focus_navigation.h"

#include <QWidget>

namespace {

bool takesTabFocus(QWidget* widget, QWidget* window) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() &&
           widget->isVisibleTo(window) && widget->window() == window;
}

} // namespace

void moveFocusToNextControl(QWidget* window, bool forward) {
    QWidget* start = window->focusWidget() ? window->focusWidget() : window;
    QWidget* candidate = start;
    do {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate != start && takesTabFocus(candidate, window)) {
            candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    } while (candidate != start);
}

namespace {
const char* const keepsEnterProperty = "quendalKeepsEnterKey";
}

void setKeepsEnterKey(QWidget* control) {
    control->setProperty(keepsEnterProperty, true);
}

bool keepsEnterKey(const QObject* control) {
    return control->property(keepsEnterProperty).toBool();
}
