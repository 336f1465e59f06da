// Writes a folder of SQLite schema files with demo data, or with N rows per table.
#include "demo_data.h"
#include "errors.h"
#include "schema_files.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates the QUENDAL_INTEGRA and ERPDB schema files in FOLDER."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Folder to create."));
    const QCommandLineOption rows(QStringLiteral("rows"),
                                  QStringLiteral("Write N generated rows per table instead of "
                                                 "the demo data."),
                                  QStringLiteral("N"));
    parser.addOption(rows);
    parser.process(app);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 1) {
        err << parser.helpText();
        return 2;
    }
    const QString folder = parser.positionalArguments().constFirst();
    bool rowsOk = true;
    const int rowCount = parser.isSet(rows) ? parser.value(rows).toInt(&rowsOk) : 0;
    if (!rowsOk || rowCount < 0) {
        err << "--rows takes a whole number of 0 or more\n";
        return 2;
    }
    try {
        SchemaFiles::createSchemas(folder);
        if (parser.isSet(rows))
            DemoData::writeBulkData(folder, rowCount);
        else
            DemoData::writeDemoData(folder);
    } catch (const Error& error) {
        err << error.message() << '\n';
        return 1;
    }
    return 0;
}
