/*
 * Reads the command line before the application object exists; an option that ends the run returns
 * its status at once.
 */
#include "command_line.h"
#include "guarded_application.h"
#include "start_up.h"

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    StartOptions options;
    if (const std::optional<int> status = readCommandLine(arguments, options))
        return *status;
    GuardedApplication application(argc, argv);
    return runTool(application, options);
}
