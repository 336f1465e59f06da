// quendal-eqv: the mapping toolkit from a command line.
#include "eqv_commands.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runQuendalEqv(application.arguments(), out, err);
}
