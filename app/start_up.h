// app/: the window and its start-up.
#pragma once

class GuardedApplication;
struct StartOptions;

// Start-up: the application's title, Qt's own texts in Spanish, the data
// module with its settings (from the file the options name, if any), then the main window;
// returns when the window has closed.
int runTool(GuardedApplication& application, const StartOptions& options);

// Makes Tahoma available to the window, from Debian's metric-compatible copy when the
// system has no Tahoma of its own.
void loadWindowFonts();
