// Start-up to the first painted frame: the window program's start-up (as its main runs it,
// with an empty settings file) beside a minimal Qt Widgets window, each a new process of this
// program, interleaved, medians of several runs. The time runs from starting the process to
// its end, which comes as soon as the first frame has been painted. Run on demand, on the
// platform Qt is given (offscreen when there is no display):
//   build/bench/bench_start_up
#include "bench_schemas.h"
#include "command_line.h"
#include "guarded_application.h"
#include "start_up.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdlib>

namespace {

constexpr int runs = 9;

// Ends the process once the first frame of a window has been painted.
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

int startTool(int argc, char* argv[]) {
    StartOptions options;
    QStringList arguments{QString::fromLocal8Bit(argv[0])};
    if (const std::optional<int> status = readCommandLine(arguments, options))
        return *status;
    GuardedApplication application(argc, argv);
    FirstFrame firstFrame;
    application.installEventFilter(&firstFrame);
    return runTool(application, options);
}

int startMinimal(int argc, char* argv[]) {
    QApplication application(argc, argv);
    FirstFrame firstFrame;
    application.installEventFilter(&firstFrame);
    QLabel window(QStringLiteral("Integración Otros Sistemas con Quendal"));
    window.resize(800, 600);
    window.show();
    return application.exec();
}

double startMilliseconds(const QString& mode, const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        qFatal("%s did not start: %s", qPrintable(mode), child.readAllStandardError().constData());
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && qstrcmp(argv[1], "--tool") == 0)
        return startTool(1, argv);
    if (argc == 2 && qstrcmp(argv[1], "--minimal") == 0)
        return startMinimal(1, argv);
    QCoreApplication application(argc, argv);
    QTemporaryDir state;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    environment.insert(QStringLiteral("QUENDAL_REGISTRY_FILE"), state.filePath("none.reg"));
    if (!environment.contains(QStringLiteral("DISPLAY")) &&
        !environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    std::vector<double> tool, minimal;
    for (int i = 0; i < runs; ++i) {
        minimal.push_back(startMilliseconds(QStringLiteral("--minimal"), environment));
        tool.push_back(startMilliseconds(QStringLiteral("--tool"), environment));
    }
    QTextStream(stdout) << QStringLiteral("Medians of %1 runs, interleaved, platform %2: the "
                                          "window %3 ms, a minimal Qt window %4 ms: %5 x\n")
                               .arg(runs)
                               .arg(environment.value(QStringLiteral("QT_QPA_PLATFORM"),
                                                      QStringLiteral("the display's")))
                               .arg(Bench::median(tool), 0, 'f', 1)
                               .arg(Bench::median(minimal), 0, 'f', 1)
                               .arg(Bench::median(tool) / Bench::median(minimal), 0, 'f', 2);
    return 0;
}
