// quendal-eqv: the mapping toolkit from a command line.
#include "diagnostic_log.h"
#include "eqv_commands.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // What the database and the tool's layers say goes to the diagnostic log; the terminal
    // gets warnings and errors.
    DiagnosticLog::install(DiagnosticLog::defaultPath(), 1024 * 1024, QtWarningMsg);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runQuendalEqv(application.arguments(), out, err);
}
