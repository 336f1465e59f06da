// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QString>
#include <QtGlobal>

// Where Qt's log messages go while the tool runs: standard error, and one file of bounded
// size in the user's state folder, so that an administrator can read why a connection
// failed after the user closed the box.
namespace DiagnosticLog {

// $XDG_STATE_HOME/quendal-equivalencias/diagnostics.log, or ~/.local/state/... when the
// variable is not set.
QString defaultPath();

// Appends every message, with date and category, to `path` (its folder made when missing),
// and echoes those of `echoFrom` or worse to standard error. What Qt's SQL layer and its
// drivers say (a statement on a closed connection, a driver's own warning) is the database's
// business: it goes to the file only, under quendal.database. Passwords are hidden in every
// line. When the file grows past `limit` bytes its older half is dropped. A file that cannot
// be written leaves standard error alone.
void install(const QString& path, qint64 limit = 1024 * 1024, QtMsgType echoFrom = QtDebugMsg);

// Whether a message comes from Qt's SQL layer: its category, or a default-category message of
// one of its classes.
bool isFromQtSql(const char* category, const QString& message);

// Restores Qt's own handler and closes the file.
void uninstall();

} // namespace DiagnosticLog
