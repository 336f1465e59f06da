// Start-up: reads the settings into the data module and shows what the tool would open.
#include "errors.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(
        QStringLiteral("Integración Dazezevivizas Otros Sistemas con Q U E N D A L."));
    QTextStream out(stdout);
    RegFileRegistry registry(RegFileRegistry::defaultPath());
    TModuloDados moduloDados(registry);
    try {
        moduloDados.DataModuleCreate();
        out << "Configuración: " << registry.defaultPath() << '\n'
            << "Base de datos: " << moduloDados.DatabaseConection() << '\n'
            << "Base Quendal: " << moduloDados.BaseDados() << '\n';
        moduloDados.setBaseDados(moduloDados.BaseDados());
        moduloDados.conectarBase(moduloDados.DatabaseConection(), QStringLiteral("QUENDAL_INTEGRA"),
                                 QString());
        moduloDados.carregaEmpresas();
        out << "Empresas:\n";
        Dataset& empresas = moduloDados.odsEmpresa;
        for (int row = 0; row < empresas.recordCount(); ++row)
            out << "  " << empresas.valueAt(row, 0).toInt() << "  "
                << empresas.valueAt(row, 1).toString() << '\n';
    } catch (const Error& error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
    return 0;
}
