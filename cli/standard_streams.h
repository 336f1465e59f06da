// cli/: the quendal-eqv command line: its commands, output formats and exit statuses.
#pragma once

#include <QTextStream>

// The standard streams of a command-line program, trusted only once they took what was
// written to them.
namespace StandardStreams {

// Gives each closed standard descriptor (0, 1, 2) a stand-in that refuses what is done with
// it, so that no file or database the program opens takes its number and what is printed
// fails as it should. Call it first of all.
void protectClosed();

// Flushes `out` (on standard output) and closes standard output. When anything written to it
// was not taken (a full disk, a closed descriptor), tells why in Spanish on `err` (unless
// the command failed already, with status 2) and returns 2; otherwise returns `status`.
int closeOutput(QTextStream& out, QTextStream& err, int status);

} // namespace StandardStreams
