// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QString>

// Who the tool writes for, as a database's history records it: the operating-system user and
// machine of the process, and the program.
namespace ClientIdentity {

// The operating-system user the process runs as ("ana").
QString osUser();
// The program's file name, the user and the machine in one name, in UTF-8 and at most 63
// bytes (what a server keeps): "quendal-equivalencias (ana@pc-07)". Where it must be cut, the
// program's name gives way first, cut at a character's boundary.
QString applicationName();

} // namespace ClientIdentity
