/*
 * Paints a company's mapped-code series as a step line and describes it in words. setProgress
 * stores the series and its empty text, refreshes the accessible description and asks for a
 * repaint. Both paintEvent and description treat a series of fewer than two points as empty and
 * show only that text. Dates are written as day/month/year hour:minute through shownTime.
 */
#include "progress_chart.h"

#include "coverage_colours.h"
#include "spanish_text.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QString shownTime(const QDateTime& when) {
    return when.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

ProgressChart::ProgressChart(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chartProgreso"));
    setMinimumHeight(140);
    setAccessibleName(QStringLiteral("Progreso de la empresa"));
}

void ProgressChart::setProgress(const Mapping::MappedProgress& progress, const QString& emptyText) {
    progress_ = progress;
    emptyText_ = emptyText;
    // The description is rebuilt here, so it follows each new series without waiting for a paint.
    setAccessibleDescription(description());
    update();
}

QString ProgressChart::description() const {
    // A single point has no span of time to describe, so it reads as empty, just as the chart
    // draws it.
    if (progress_.points.size() < 2)
        return emptyText_;
    return QStringLiteral("De %1 a %2 de %3 con equivalencia entre el %4 y el %5.")
        .arg(SpanishText::number(progress_.points.constFirst().mapped),
             SpanishText::number(progress_.points.constLast().mapped),
             SpanishText::count(progress_.codes, QStringLiteral("código"),
                                QStringLiteral("códigos")),
             shownTime(progress_.points.constFirst().when),
             shownTime(progress_.points.constLast().when));
}

void ProgressChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().base());
    const QFontMetrics metrics(font());
    if (progress_.points.size() < 2) {
        painter.setPen(palette().text().color());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
        return;
    }
    const QString top = SpanishText::number(progress_.codes);
    // The left margin fits the total count, the widest number on the side, plus 10 pixels.
    const int left = metrics.horizontalAdvance(top) + 10;
    // The plot is inset 8 pixels at the top and 10 at the right. Its height leaves one text line
    // and 16 pixels below it for the dates.
    const QRect plot(left, 8, width() - left - 10, height() - metrics.height() - 16);
    painter.setPen(palette().mid().color());
    painter.drawRect(plot);
    painter.setPen(palette().text().color());
    painter.drawText(QRect(0, plot.top() - 4, left - 4, metrics.height()),
                     Qt::AlignRight | Qt::AlignTop, top);
    painter.drawText(QRect(0, plot.bottom() - metrics.height() + 4, left - 4, metrics.height()),
                     Qt::AlignRight | Qt::AlignBottom, QStringLiteral("0"));
    const QDateTime first = progress_.points.constFirst().when;
    const QDateTime last = progress_.points.constLast().when;
    painter.drawText(QRect(plot.left(), plot.bottom() + 4, plot.width(), metrics.height()),
                     Qt::AlignLeft, shownTime(first));
    painter.drawText(QRect(plot.left(), plot.bottom() + 4, plot.width(), metrics.height()),
                     Qt::AlignRight, shownTime(last));
    // Both divisors are at least 1. A series whose points share one time, or a company with no
    // codes, therefore draws without dividing by zero.
    const double span = std::max<qint64>(1, first.msecsTo(last));
    const double most = std::max<qint64>(1, progress_.codes);
    const auto at = [&](const Mapping::ProgressPoint& point) {
        // For example, in a plot 500 pixels wide spanning 10 hours, a point 4 hours in lands 200
        // pixels right of the left edge. With 5 codes of which 2 are mapped, it rises two fifths
        // of the plot's height.
        const double x = plot.left() + plot.width() * double(first.msecsTo(point.when)) / span;
        const double y = plot.bottom() - plot.height() * double(point.mapped) / most;
        return QPointF(x, y);
    };
    // A step line: a count holds until the next change.
    QPainterPath path(at(progress_.points.constFirst()));
    for (qsizetype i = 1; i < progress_.points.size(); ++i) {
        const QPointF next = at(progress_.points.at(i));
        // First a horizontal run at the previous height, then the vertical jump. This order makes
        // each count hold until the next point's time.
        path.lineTo(next.x(), path.currentPosition().y());
        path.lineTo(next);
    }
    // The line uses the colour CoverageColours gives for full coverage, at a width of 2 pixels.
    painter.setPen(QPen(CoverageColours::of(1.0), 2));
    painter.drawPath(path);
}
