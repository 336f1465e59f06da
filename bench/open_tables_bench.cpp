// Time of carregaEmpresas followed by OpenTables for one company, with N rows in every
// equivalence table and code list, beside the engine's own shell running the same
// statements, and the memory the datasets hold per row. Run on demand:
//   build/bench/bench_open_tables [N...]                      SQLite, beside sqlite3
//   build/bench/bench_open_tables --server SERVER.ENV [N...]  PostgreSQL, beside psql, on a
//                                   server that scripts/pg-test-server started
// (default sizes 1000 10000 100000)
#include "bench_schemas.h"
#include "demo_data.h"
#include "logon_presets.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "schema_files.h"

#include "statement_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

namespace {

constexpr int runs = 5;

using Bench::median;

QList<Dataset*> openedDatasets(TModuloDados& m) {
    return {&m.odsEmpresa,   &m.ODSDePr,    &m.ODSVaRi,     &m.ODSEnti,      &m.ODSLoca,
            &m.ODSMerc,      &m.ODSSilo,    &m.odsEQVPLFI,  &m.odsV_CFGPLFI, &m.odsEQVMUNI,
            &m.odsV_CFGMUNI, &m.odsEQVESTA, &m.odsV_CFGESTA};
}

// The thirteen statements as a shell takes them: company 1 in place of the bind mark.
QString statements(TModuloDados& module) {
    QString script;
    for (Dataset* ds : openedDatasets(module)) {
        QString text = prepareStatement(ds->name(), ds->statementText(), ds->variables()).text;
        text.replace(QLatin1Char('?'), QLatin1String("1"));
        script += text + QStringLiteral(";\n");
    }
    return script;
}

// The thirteen statements as the engine's shell takes them, their output thrown away.
QString shellScript(const Bench::Schemas& schemas, const QString& statements) {
    const auto* sqlite = dynamic_cast<const Bench::SqliteSchemas*>(&schemas);
    if (!sqlite)
        return statements;
    // The shell has no LPAD: its own left padding stands in.
    static const QRegularExpression lpad(QStringLiteral("LPAD\\((\\w+), 3, 0\\)"));
    return QStringLiteral(".output /dev/null\nATTACH '%1' AS ERPDB;\n").arg(sqlite->erpFile()) +
           QString(statements).replace(lpad, QStringLiteral("substr('000' || \\1, -3)"));
}

// N rows in every equivalence table and code list, on the server with its statistics and
// visibility map up to date.
std::unique_ptr<Bench::Schemas> filledSchemas(const QHash<QString, QString>& server, int rows) {
    if (server.isEmpty()) {
        auto schemas = std::make_unique<Bench::SqliteSchemas>(SchemaFiles::History::Recorded);
        DemoData::writeBulkData(schemas->owner(), rows);
        return schemas;
    }
    auto schemas = std::make_unique<Bench::PostgresqlSchemas>(
        server, SchemaFiles::History::Recorded, QStringLiteral("open"));
    DemoData::writeBulkData(schemas->owner(), rows);
    schemas->execute(QStringLiteral("VACUUM ANALYZE"));
    return schemas;
}

double shellMilliseconds(const Bench::Schemas& schemas, const QString& script) {
    QStringList command = schemas.shellCommand();
    if (schemas.isPostgresql())
        command << QStringLiteral("-o") << QStringLiteral("/dev/null");
    QProcess shell;
    shell.setProcessEnvironment(schemas.shellEnvironment());
    QElapsedTimer timer;
    timer.start();
    shell.start(command.first(), command.mid(1));
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(command.first()),
               shell.readAllStandardError().constData());
    return timer.nsecsElapsed() / 1e6;
}

// The first open of a freshly started process (this program again, --first-open), as a user
// meets it: nothing mapped, no heap grown yet. The logon is not timed.
double firstOpenMilliseconds(const Bench::Schemas& schemas) {
    QProcess child;
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--first-open"), schemas.identifier(false), LogonPresets::password});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        qFatal("the first open failed: %s", child.readAllStandardError().constData());
    return child.readAllStandardOutput().trimmed().toDouble();
}

int firstOpen(const QString& identifier, const QString& password) {
    QTemporaryDir settings;
    RegFileRegistry registry(settings.filePath(QStringLiteral("none.reg")));
    TModuloDados module(registry);
    module.setBaseDados(QLatin1String(SchemaFiles::erpSchema));
    module.setCodigoEmpresa(1);
    module.conectarBase(identifier, LogonPresets::userName, password);
    QElapsedTimer timer;
    timer.start();
    module.carregaEmpresas();
    module.OpenTables();
    QTextStream(stdout) << timer.nsecsElapsed() / 1e6 << '\n';
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 3 && arguments.first() == QLatin1String("--first-open"))
        return firstOpen(arguments.at(1), arguments.at(2));
    const QHash<QString, QString> server = Bench::takeServerOption(arguments);
    QList<int> sizes;
    for (const QString& argument : arguments)
        sizes << argument.toInt();
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};

    QTextStream out(stdout);
    const QString shellName = server.isEmpty() ? QStringLiteral("sqlite3") : QStringLiteral("psql");
    out << "Medians of " << runs << " runs. cold: carregaEmpresas + OpenTables on a new logon; "
        << shellName << ": the same 13 statements in the shell, a new process each run; first: "
        << "the same in a new process of this program (its logon not timed), interleaved with "
        << "the shell's runs; reopen: OpenTables again with "
        << "nothing changed (\"Nuevo\"); held: the rows' bytes in memory per row.\n";
    out << "rows/table   cold ms  " << shellName << " ms   ratio  first ms   ratio  reopen ms"
        << "  reopen/cold"
        << "  close ms  rows loaded  held B/row  heap B/row\n";
    for (int rows : sizes) {
        const std::unique_ptr<Bench::Schemas> schemas = filledSchemas(server, rows);
        QTemporaryDir settings;
        RegFileRegistry registry(settings.filePath(QStringLiteral("none.reg")));
        TModuloDados module(registry);
        module.setBaseDados(QLatin1String(SchemaFiles::erpSchema));
        module.setCodigoEmpresa(1);

        std::vector<double> cold, reopen, closing;
        size_t heldBytes = 0;
        size_t heapBytes = 0;
        int loaded = 0;
        for (int i = 0; i < runs; ++i) {
            // A new logon: nothing read before can serve.
            module.conectarBase(schemas->identifier(false), LogonPresets::userName,
                                LogonPresets::password);
            QCoreApplication::processEvents(); // lets the closed datasets free their rows
            const size_t before = mallinfo2().uordblks;
            QElapsedTimer timer;
            timer.start();
            module.carregaEmpresas();
            module.OpenTables();
            cold.push_back(timer.nsecsElapsed() / 1e6);
            heapBytes = mallinfo2().uordblks - before;
            loaded = 0;
            heldBytes = 0;
            for (Dataset* ds : openedDatasets(module)) {
                loaded += ds->recordCount();
                heldBytes += ds->memoryUsed();
            }
            timer.start();
            module.OpenTables();
            reopen.push_back(timer.nsecsElapsed() / 1e6);
            timer.start();
            module.closeTables();
            QCoreApplication::processEvents();
            closing.push_back(timer.nsecsElapsed() / 1e6);
        }
        module.conectarBase(schemas->identifier(false), LogonPresets::userName,
                            LogonPresets::password);
        module.carregaEmpresas();
        module.OpenTables();
        const double tool = median(cold);
        // Interleaved, so that the machine's load falls on both alike.
        const QString script = shellScript(*schemas, statements(module));
        std::vector<double> shellRuns, firstRuns;
        for (int i = 0; i < runs; ++i) {
            shellRuns.push_back(shellMilliseconds(*schemas, script));
            firstRuns.push_back(firstOpenMilliseconds(*schemas));
        }
        const double shell = median(shellRuns);
        const double first = median(firstRuns);
        const auto number = [](double value, int width, int decimals) {
            return QString::number(value, 'f', decimals).rightJustified(width);
        };
        out << QString::number(rows).rightJustified(10) << number(tool, 10, 1)
            << number(shell, shellName.size() + 6, 1) << number(tool / shell, 8, 2)
            << number(first, 10, 1) << number(first / shell, 8, 2) << number(median(reopen), 11, 1)
            << number(100 * median(reopen) / tool, 12, 1) << "%" << number(median(closing), 9, 1)
            << QString::number(loaded).rightJustified(13)
            << QString::number(loaded ? heldBytes / loaded : 0).rightJustified(12)
            << QString::number(loaded ? heapBytes / loaded : 0).rightJustified(12) << '\n';
        out.flush();
    }
    return 0;
}
