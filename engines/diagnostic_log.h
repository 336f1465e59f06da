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

// Sends every message to standard error and appends it, with date and category, to `path`
// (its folder made when missing). When the file grows past `limit` bytes its older half is
// dropped. A file that cannot be written leaves standard error alone.
void install(const QString& path, qint64 limit = 1024 * 1024);

// Restores Qt's own handler and closes the file.
void uninstall();

} // namespace DiagnosticLog
