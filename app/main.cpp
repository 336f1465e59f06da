#include "guarded_application.h"
#include "start_up.h"

int main(int argc, char* argv[]) {
    GuardedApplication application(argc, argv);
    return runTool(application);
}
