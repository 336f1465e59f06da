// app/: the window and its start-up.
#pragma once

#include "action.h"

#include <QLineEdit>
#include <QPushButton>
#include <functional>

// A text field that turns letters into capitals as they are typed.
class UpperCaseLineEdit : public QLineEdit {
    Q_OBJECT
public:
    UpperCaseLineEdit(const QString& name, QWidget* parent);
};

// A button linked to an action: it shows the action's caption and follows its enabled
// flag. A click executes the action, unless the button has a click handler of its own,
// which then runs alone.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    ActionButton(const QString& name, Action& action, QWidget* parent);
    void setOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }

private:
    void follow();
    Action& action_;
    std::function<void()> onClick_;
};

class QHeaderView;

// Column titles as the platform's grids showed them: one too wide for its column keeps its
// beginning and is cut at its end.
void keepTitleBeginnings(QHeaderView* header);

// A fixed font of the window: Tahoma at `points` on a 96 dots-per-inch screen.
QFont tahoma(int points, bool bold = false);
