// Writes the demo data set, or N generated rows per table, into the tool's schemas: a new
// folder of SQLite schema files, or a PostgreSQL database whose schemas db/postgresql/ made.
#include "demo_data.h"
#include "errors.h"
#include "logon_presets.h"
#include "postgresql_connection.h"
#include "schema_files.h"
#include "schema_target.h"
#include "spanish_text.h"
#include "version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    SpanishText::install(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Escribe los datos de demostración en los esquemas de la herramienta.\n"
        "CARPETA: crea allí los archivos de los esquemas QUENDAL_INTEGRA y ERPDB (SQLite).\n"
        "postgresql://servidor[:puerto]/base: llena los esquemas que db/postgresql/ creó allí,\n"
        "como el rol --user (la contraseña, de PGPASSWORD o ~/.pgpass).\n"
        "Ejemplo: quendal-demo-db demo/db"));
    // Help and version are plain options, so this code handles them itself after parsing and can
    // print its own usage line.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Muestra la versión."));
    parser.addOptions({help, version});
    parser.addPositionalArgument(QStringLiteral("destino"),
                                 QStringLiteral("Una carpeta a crear, o el identificador de un "
                                                "servidor."));
    const QCommandLineOption rows(QStringLiteral("rows"),
                                  QStringLiteral("Escribe N filas generadas por tabla en lugar de "
                                                 "los datos de demostración."),
                                  QStringLiteral("N"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("El rol dueño de los esquemas (solo servidor)."),
                                  QStringLiteral("ROL"));
    // The integration schema defaults to the logon preset's user name, and the ERP schema defaults
    // to the SchemaFiles constant. Both matter only for a server destination.
    const QCommandLineOption integration(
        QStringLiteral("integration-schema"),
        QStringLiteral("El esquema de integración, el nombre de la cuenta de integración (solo "
                       "servidor)."),
        QStringLiteral("NOMBRE"), LogonPresets::userName);
    const QCommandLineOption erp(
        QStringLiteral("erp-schema"), QStringLiteral("El esquema del ERP (solo servidor)."),
        QStringLiteral("NOMBRE"), QString::fromLatin1(SchemaFiles::erpSchema));
    parser.addOptions({rows, user, integration, erp});
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString program = QStringLiteral("quendal-demo-db");
    // The usage line names the program, not the path it was started from.
    const auto helpText = [&] {
        QString text = parser.helpText();
        // The text up to the first newline is the parser's usage line, which names the executable
        // path. Only that line is replaced; everything from the newline on is kept.
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        return QStringLiteral("Uso: %1 [opciones] destino").arg(program) + text.mid(end);
    };
    // Exit codes: 2 for command-line mistakes, 1 for an Error while writing, 0 otherwise.
    if (!parser.parse(app.arguments())) {
        err << program << ": " << parser.errorText() << '\n';
        return 2;
    }
    if (parser.isSet(help)) {
        out << helpText();
        return 0;
    }
    if (parser.isSet(version)) {
        out << program << ' ' << quendalVersion << '\n';
        return 0;
    }
    // Exactly one destination is accepted. None or two print the help to stderr and exit with 2.
    if (parser.positionalArguments().size() != 1) {
        err << helpText();
        return 2;
    }
    const QString destination = parser.positionalArguments().constFirst();
    bool rowsOk = true;
    // toInt clears rowsOk for text such as "diez". Without --rows, rowsOk stays true and the count
    // of 0 goes unused.
    const int rowCount = parser.isSet(rows) ? parser.value(rows).toInt(&rowsOk) : 0;
    // "-5" converts but is refused here, so bulk generation never sees a negative count.
    if (!rowsOk || rowCount < 0) {
        err << "--rows espera un número entero de 0 o más\n";
        return 2;
    }
    try {
        std::unique_ptr<SchemaTarget> target;
        if (isPostgresqlIdentifier(destination)) {
            target =
                std::make_unique<PostgresqlTarget>(destination, parser.value(user), QString(),
                                                   parser.value(integration), parser.value(erp));
        } else {
            // createSchemas throws if either schema file already exists, so on this path data goes
            // only into files it has just created.
            SchemaFiles::createSchemas(destination);
            target = std::make_unique<SqliteFolderTarget>(destination);
        }
        // isSet, not the count, picks the path, so --rows 0 still takes the bulk path.
        if (parser.isSet(rows))
            DemoData::writeBulkData(*target, rowCount);
        else
            DemoData::writeDemoData(*target);
    } catch (const Error& error) {
        // Only the message is printed. The target, scoped to the try block, has already been
        // destroyed and its connection closed.
        err << error.message() << '\n';
        return 1;
    }
    return 0;
}
