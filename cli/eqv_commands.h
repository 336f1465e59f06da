// cli/: the quendal-eqv command line: its commands, output formats and exit statuses.
#pragma once

#include <QStringList>
#include <QTextStream>

// The command line of the mapping toolkit, quendal-eqv: reads the arguments (the program's
// name first), runs one command and prints its result. Returns the exit status: 0 done,
// 1 the operation found problems (rejected lines, conflicts, orphans, differences), 2 a
// usage or connection error. Errors go to `err`.
int runQuendalEqv(const QStringList& arguments, QTextStream& out, QTextStream& err);

// True when the arguments ask for -v/--verbose: what goes to the diagnostic log is shown on
// standard error too.
bool asksForVerbose(const QStringList& arguments);

// True when the arguments ask for a picture (--format svg or png), which takes Qt's painting:
// the program then runs as a GUI application on the offscreen platform, needing no display.
bool asksForPicture(const QStringList& arguments);
