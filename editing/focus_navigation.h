#pragma once

class QWidget;

// Moves the focus of a window as the dialog-navigation request does: forward (or
// backward) from the control that has it to the next control in tab order that is a tab
// stop and can take the focus, wrapping round at the end.
void moveFocusToNextControl(QWidget* window, bool forward = true);
