// app/: the window and its start-up.
#pragma once

#include "coverage_progress.h"

#include <QWidget>

// A company's mapped codes over time as a step line: the count (0 to every code there is) up
// the side, the time from the first change to now along the bottom, the dates and counts
// written at the ends. Its accessible description says the same in words.
class ProgressChart : public QWidget {
    Q_OBJECT
public:
    explicit ProgressChart(QWidget* parent = nullptr);

    // Shows the series; an empty one shows nothing but a word.
    void setProgress(const Mapping::MappedProgress& progress, const QString& emptyText);
    const Mapping::MappedProgress& progress() const { return progress_; }
    // What the chart says in words: "De 2 a 3 de 5 códigos con equivalencia entre … y …".
    QString description() const;

    QSize sizeHint() const override { return {600, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mapping::MappedProgress progress_;
    QString emptyText_;
};
