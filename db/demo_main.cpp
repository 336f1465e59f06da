// Writes the demo data set, or N generated rows per table, into the tool's schemas: a new
// folder of SQLite schema files, or a PostgreSQL database whose schemas db/postgresql/ made.
#include "demo_data.h"
#include "errors.h"
#include "logon_presets.h"
#include "postgresql_connection.h"
#include "schema_files.h"
#include "schema_target.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the demo data set into the tool's schemas.\n"
        "FOLDER: creates the QUENDAL_INTEGRA and ERPDB schema files there (SQLite).\n"
        "postgresql://host[:port]/database: fills the schemas that db/postgresql/ created\n"
        "there, connected as --user (the password from PGPASSWORD or ~/.pgpass)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("target"),
                                 QStringLiteral("A folder to create, or a server's identifier."));
    const QCommandLineOption rows(QStringLiteral("rows"),
                                  QStringLiteral("Write N generated rows per table instead of "
                                                 "the demo data."),
                                  QStringLiteral("N"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("The role that owns the schemas (server only)."),
                                  QStringLiteral("ROLE"));
    const QCommandLineOption integration(
        QStringLiteral("integration-schema"),
        QStringLiteral("The integration schema, the integration account's name (server only)."),
        QStringLiteral("NAME"), LogonPresets::userName);
    const QCommandLineOption erp(
        QStringLiteral("erp-schema"), QStringLiteral("The ERP schema (server only)."),
        QStringLiteral("NAME"), QString::fromLatin1(SchemaFiles::erpSchema));
    parser.addOptions({rows, user, integration, erp});
    parser.process(app);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 1) {
        err << parser.helpText();
        return 2;
    }
    const QString destination = parser.positionalArguments().constFirst();
    bool rowsOk = true;
    const int rowCount = parser.isSet(rows) ? parser.value(rows).toInt(&rowsOk) : 0;
    if (!rowsOk || rowCount < 0) {
        err << "--rows takes a whole number of 0 or more\n";
        return 2;
    }
    try {
        std::unique_ptr<SchemaTarget> target;
        if (isPostgresqlIdentifier(destination)) {
            target =
                std::make_unique<PostgresqlTarget>(destination, parser.value(user), QString(),
                                                   parser.value(integration), parser.value(erp));
        } else {
            SchemaFiles::createSchemas(destination);
            target = std::make_unique<SqliteFolderTarget>(destination);
        }
        if (parser.isSet(rows))
            DemoData::writeBulkData(*target, rowCount);
        else
            DemoData::writeDemoData(*target);
    } catch (const Error& error) {
        err << error.message() << '\n';
        return 1;
    }
    return 0;
}
