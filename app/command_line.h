// app/: the window and its start-up.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the window program's command line asks for.
struct StartOptions {
    QString settingsFile; // empty: $QUENDAL_REGISTRY_FILE or the system-wide file
};

// Reads the window program's arguments (its name first) before any window exists, so that
// --help and --version answer without a display. Returns the exit status when the program
// should end here: after --help or --version (0), a wrong argument (2), or no display to show
// the window on (1), each with its text printed; nothing otherwise.
std::optional<int> readCommandLine(const QStringList& arguments, StartOptions& options);
