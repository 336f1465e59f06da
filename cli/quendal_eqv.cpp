// quendal-eqv: the mapping toolkit from a command line.
#include "diagnostic_log.h"
#include "eqv_commands.h"
#include "spanish_text.h"
#include "standard_streams.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    // Before anything opens a file that could take a closed stream's number.
    StandardStreams::protectClosed();
    QCoreApplication application(argc, argv);
    // Spanish before anything is parsed, whatever the system's language.
    SpanishText::install(application);
    // What the database and the tool's layers say goes to the diagnostic log; the terminal
    // gets the command's own warnings and errors (and critical ones), or everything with -v.
    const QStringList arguments = application.arguments();
    DiagnosticLog::install(DiagnosticLog::defaultPath(), 1024 * 1024,
                           asksForVerbose(arguments) ? QtDebugMsg : QtCriticalMsg);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = runQuendalEqv(arguments, out, err);
    return StandardStreams::closeOutput(out, err, status);
}
