// app/: the window and its start-up.
#pragma once

#include <QDate>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QLineEdit;

// A date that limits a listing, or none: a field that takes a date typed as dd/mm/aaaa (d/m
// too), empty for no limit, and a button that drops down a calendar, open on the date given
// or, without one, on today.
class DateFilterEdit : public QWidget {
    Q_OBJECT
public:
    // `name` is the field's object name; the button's is `name` + "Calendario".
    DateFilterEdit(QWidget* parent, const QString& name);

    // The date typed or chosen; none while the field is empty or holds no whole date.
    std::optional<QDate> date() const;
    // Drops the calendar down, on the date given or today.
    void showCalendar();

signals:
    // The date changed: typed whole, cleared, or chosen on the calendar.
    void changed();

private:
    QLineEdit* field_;
    QCalendarWidget* calendar_;
    std::optional<QDate> shown_;
};
