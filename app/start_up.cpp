#include "start_up.h"

#include "diagnostic_log.h"
#include "diagnostics.h"
#include "form_main.h"
#include "guarded_application.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"

#include <QFontDatabase>

void loadWindowFonts() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
}

int runTool(GuardedApplication& application) {
    application.setApplicationName(applicationTitle);
    DiagnosticLog::install(DiagnosticLog::defaultPath());
    qCInfo(lcStartUp) << "starting" << application.applicationVersion();
    loadWindowFonts();
    RegFileRegistry registry(RegFileRegistry::defaultPath());
    TModuloDados ModuloDados(registry);
    // A setting of the wrong type is shown, and start-up goes on.
    runGuarded([&ModuloDados] { ModuloDados.DataModuleCreate(); });
    TFormMain FormMain(ModuloDados);
    FormMain.show();
    return application.exec();
}
