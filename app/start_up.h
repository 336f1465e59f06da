#pragma once

class GuardedApplication;

// Start-up: the application's title, the data module with its settings, then the main
// window; returns when the window has closed.
int runTool(GuardedApplication& application);

// Makes Tahoma available to the window, from Debian's metric-compatible copy when the
// system has no Tahoma of its own.
void loadWindowFonts();
