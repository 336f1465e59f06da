// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QString>

// Who the tool writes for, as a database's history records it: the operating-system user and
// machine of the process, and the program.
namespace ClientIdentity {

// The operating-system user the process runs as ("ana").
QString osUser();
// The program, user and machine in one name, as PostgreSQL's application_name holds it (at most
// 63 characters, ASCII): "quendal-equivalencias (ana@pc-07)".
QString applicationName();

} // namespace ClientIdentity
