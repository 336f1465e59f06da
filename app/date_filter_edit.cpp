/*
 * Combines a line edit and a calendar popup into one optional date. The text is parsed on demand
 * by typedDate, and shown_ remembers the last date announced, so changed fires only when the
 * result really differs. A day picked on the calendar is written into the field and takes the same
 * textChanged path as typing.
 */
#include "date_filter_edit.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

std::optional<QDate> typedDate(const QString& text) {
    // The two-digit form is tried first, then the form with one-digit day and month; surrounding
    // blanks are trimmed first.
    for (const QString& format : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("d/M/yyyy")}) {
        const QDate date = QDate::fromString(text.trimmed(), format);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

} // namespace

DateFilterEdit::DateFilterEdit(QWidget* parent, const QString& name)
    : QWidget(parent)
    , field_(new QLineEdit(this))
    , calendar_(new QCalendarWidget(this)) {
    auto* button = new QToolButton(this);
    field_->setObjectName(name);
    field_->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    field_->setClearButtonEnabled(true);
    field_->setMaxLength(10);
    button->setObjectName(name + QStringLiteral("Calendario"));
    button->setArrowType(Qt::DownArrow);
    button->setAccessibleName(QStringLiteral("Calendario"));
    // As a popup, the calendar is its own top-level window and closes on a click outside it.
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->setGridVisible(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(field_);
    layout->addWidget(button);
    setFocusProxy(field_);

    // A date counts once it is whole; clearing the field lifts the limit.
    connect(field_, &QLineEdit::textChanged, this, [this] {
        const std::optional<QDate> now = date();
        // Text that is neither empty nor a whole date emits nothing and keeps shown_, so while a
        // date is being retyped the last whole one still counts; clearing the field turns the date
        // to none and emits once.
        if (now == shown_ || (!now && !field_->text().trimmed().isEmpty()))
            return;
        shown_ = now;
        emit changed();
    });
    connect(button, &QToolButton::clicked, this, &DateFilterEdit::showCalendar);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate chosen) {
        calendar_->hide();
        field_->setText(chosen.toString(QStringLiteral("dd/MM/yyyy")));
    });
}

std::optional<QDate> DateFilterEdit::date() const {
    return typedDate(field_->text());
}

void DateFilterEdit::showCalendar() {
    const QDate opened = date().value_or(QDate::currentDate());
    calendar_->setSelectedDate(opened);
    calendar_->setCurrentPage(opened.year(), opened.month());
    // The popup is a top-level window, so its place below the widget is given in screen
    // coordinates.
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
    calendar_->setFocus();
}
