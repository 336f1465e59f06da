// quendal-eqv: the mapping toolkit from a command line.
#include "diagnostic_log.h"
#include "eqv_commands.h"
#include "spanish_text.h"
#include "standard_streams.h"

#include <QGuiApplication>

#include <memory>

int main(int argc, char* argv[]) {
    // Before anything opens a file that could take a closed stream's number.
    StandardStreams::protectClosed();
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    // What the database, Qt and the tool's layers say goes to the diagnostic log; the terminal
    // gets the command's own warnings and errors (and critical ones), or everything with -v.
    DiagnosticLog::install(DiagnosticLog::defaultPath(), 1024 * 1024,
                           asksForVerbose(given) ? QtDebugMsg : QtCriticalMsg);
    // A picture is painted by Qt's GUI module, on no display; everything else needs none.
    if (asksForPicture(given) && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        asksForPicture(given) ? std::make_unique<QGuiApplication>(argc, argv)
                              : std::make_unique<QCoreApplication>(argc, argv);
    // Spanish before anything is parsed, whatever the system's language.
    SpanishText::install(*application);
    const QStringList arguments = application->arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = runQuendalEqv(arguments, out, err);
    return StandardStreams::closeOutput(out, err, status);
}
