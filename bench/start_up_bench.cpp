// Start-up to the first painted frame: the window program's start-up (as its main runs it,
// with an empty settings file, in a new process of this program, which links what the window
// program links) beside a minimal Qt Widgets window (bench_minimal_window), interleaved,
// medians of several runs. The time runs from starting the process to its end, which comes
// as soon as the first frame has been painted. Run on demand, on the platform Qt is given
// (offscreen when there is no display):
//   build/bench/bench_start_up
#include "command_line.h"
#include "first_frame.h"
#include "guarded_application.h"
#include "median.h"
#include "start_up.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int runs = 9;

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

double startMilliseconds(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        qFatal("%s did not start: %s", qPrintable(program),
               child.readAllStandardError().constData());
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && qstrcmp(argv[1], "--tool") == 0)
        return startTool(1, argv);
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
        minimal.push_back(startMilliseconds(QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/bench_minimal_window"),
                                            {}, environment));
        tool.push_back(startMilliseconds(QCoreApplication::applicationFilePath(),
                                         {QStringLiteral("--tool")}, environment));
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
