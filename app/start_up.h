// app/: the window and its start-up.
#pragma once

#include <QLocale>

class GuardedApplication;
class QCoreApplication;
struct StartOptions;

// Start-up: the application's title, Qt's own texts in the system's language, the data
// module with its settings (from the file the options name, if any), then the main window;
// returns when the window has closed.
int runTool(GuardedApplication& application, const StartOptions& options);

// Loads Qt's own translations for `locale` (the standard buttons of message boxes, say),
// from the folder where the system keeps them; a language without them keeps English.
void loadQtTranslations(QCoreApplication& application, const QLocale& locale);

// Makes Tahoma available to the window, from Debian's metric-compatible copy when the
// system has no Tahoma of its own.
void loadWindowFonts();
