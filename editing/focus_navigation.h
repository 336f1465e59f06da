// editing/: the record-button controller and the window behaviour it works through.
#pragma once

class QObject;
class QWidget;

// Moves the focus of a window as the dialog-navigation request does: forward (or
// backward) from the control that has it to the next control in tab order that is a tab
// stop and can take the focus, wrapping round at the end.
void moveFocusToNextControl(QWidget* window, bool forward = true);

// Marks a control that answers Enter itself (a find box): the window's move to the next
// control on Enter leaves it alone.
void setKeepsEnterKey(QWidget* control);
bool keepsEnterKey(const QObject* control);
