// A minimal Qt Widgets window, the measure of start-up: a label in a window, ended at its
// first painted frame. Started by bench_start_up.
#include "first_frame.h"

#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    FirstFrame firstFrame;
    application.installEventFilter(&firstFrame);
    QLabel window(QStringLiteral("Integración Otros Sistemas con Quendal"));
    window.resize(800, 600);
    window.show();
    return application.exec();
}
