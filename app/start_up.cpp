#include "start_up.h"

#include "command_line.h"
#include "diagnostic_log.h"
#include "diagnostics.h"
#include "form_main.h"
#include "guarded_application.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "version.h"

#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

void loadWindowFonts() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
}

void loadQtTranslations(QCoreApplication& application, const QLocale& locale) {
    auto* translator = new QTranslator(&application);
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

int runTool(GuardedApplication& application, const StartOptions& options) {
    application.setApplicationName(applicationTitle);
    application.setApplicationVersion(QLatin1String(quendalVersion));
    DiagnosticLog::install(DiagnosticLog::defaultPath());
    qCInfo(lcStartUp) << "starting" << quendalVersion;
    loadQtTranslations(application, QLocale::system());
    loadWindowFonts();
    RegFileRegistry registry(options.settingsFile.isEmpty() ? RegFileRegistry::defaultPath()
                                                            : options.settingsFile);
    TModuloDados ModuloDados(registry);
    // A setting of the wrong type is shown, and start-up goes on.
    runGuarded([&ModuloDados] { ModuloDados.DataModuleCreate(); });
    TFormMain FormMain(ModuloDados);
    FormMain.show();
    return application.exec();
}
