#pragma once

#include "guarded_application.h"
#include "guarded_test.h"
#include "start_up.h"

#include <QTest>
#include <QWidget>

// Saves a picture of the widget as <name>.png in $QUENDAL_SCREENSHOT_DIR, when it is set,
// for a person to look at.
inline void saveScreenshot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("QUENDAL_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A main for tests that drive windows: the application with its event-boundary guard,
// the window's fonts, the offscreen platform unless another is asked for.
#define QUENDAL_GUI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char* argv[]) {                                                             \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        GuardedApplication application(argc, argv);                                                \
        loadWindowFonts();                                                                         \
        GuardedTest<TestClass> test;                                                               \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
