/*
 * Starts the tool in order: it names and versions the application, installs the diagnostic log,
 * switches Qt's texts to Spanish, loads the fonts, opens the settings registry, builds the data
 * module and shows the main window, then runs the event loop. The registry, data module and window
 * live on this function's stack, so they last until exec returns.
 */
#include "start_up.h"

#include "command_line.h"
#include "diagnostic_log.h"
#include "diagnostics.h"
#include "form_main.h"
#include "guarded_application.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "spanish_text.h"
#include "version.h"

#include <QFontDatabase>

void loadWindowFonts() {
    // A system Tahoma is used as it is. Only without one are the two Wine font files tried, and
    // addApplicationFont's -1 for a file it cannot load is ignored.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
}

int runTool(GuardedApplication& application, const StartOptions& options) {
    application.setApplicationName(applicationTitle);
    application.setApplicationVersion(QLatin1String(quendalVersion));
    DiagnosticLog::install(DiagnosticLog::defaultPath());
    qCInfo(lcStartUp) << "inicio de la versión" << quendalVersion;
    // The window speaks Spanish, Qt's standard buttons too, whatever the system's language.
    SpanishText::install(application);
    loadWindowFonts();
    // An empty settings path in the options means the registry's default file.
    RegFileRegistry registry(options.settingsFile.isEmpty() ? RegFileRegistry::defaultPath()
                                                            : options.settingsFile);
    TModuloDados ModuloDados(registry);
    // A setting of the wrong type is shown, and start-up goes on.
    runGuarded([&ModuloDados] { ModuloDados.DataModuleCreate(); });
    TFormMain FormMain(ModuloDados);
    FormMain.show();
    return application.exec();
}
