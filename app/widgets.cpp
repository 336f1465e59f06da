/*
 * Small widgets and helpers shared by the window: a line edit that capitalises as the user types,
 * a button that mirrors an Action, the fixed Tahoma font, and column headers that keep their
 * titles' beginnings.
 */
#include "widgets.h"

#include "event_guard.h"

#include <QHeaderView>

UpperCaseLineEdit::UpperCaseLineEdit(const QString& name, QWidget* parent)
    : QLineEdit(parent) {
    setObjectName(name);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        // Only an edit that changes the text is rewritten. setText does not emit textEdited, so
        // this handler does not trigger itself. Because setText moves the cursor to the end, the
        // cursor is put back where the user typed.
        if (upper == text)
            return;
        const int cursor = cursorPosition();
        setText(upper);
        setCursorPosition(cursor);
    });
}

ActionButton::ActionButton(const QString& name, Action& action, QWidget* parent)
    : QPushButton(parent)
    , action_(action) {
    setObjectName(name);
    follow();
    connect(&action_, &QAction::changed, this, &ActionButton::follow);
    // A handler of the button's own runs through runGuarded, in place of the action. Without one,
    // the click executes the action.
    connect(this, &QPushButton::clicked, this, [this] {
        if (onClick_)
            runGuarded(onClick_);
        else
            action_.execute();
    });
}

void ActionButton::follow() {
    setText(action_.text());
    setEnabled(action_.isEnabled());
}

QFont tahoma(int points, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    // 8 points at 96 dots per inch are 11 pixels: pixel sizes keep the fixed layout.
    font.setPixelSize((points * 96 + 36) / 72);
    font.setBold(bold);
    return font;
}

void keepTitleBeginnings(QHeaderView* header) {
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextElideMode(Qt::ElideNone);
}
