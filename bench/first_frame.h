// bench/: what the benchmarks share: ending a program at its first painted frame.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdlib>

// Installed on the application: ends the process as soon as the first frame of a window has
// been painted, so that a parent can time a start-up to it.
class FirstFrame : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            QMetaObject::invokeMethod(
                qApp, [] { std::_Exit(0); }, Qt::QueuedConnection);
        return false;
    }
};
