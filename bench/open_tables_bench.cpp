// Time of carregaEmpresas followed by OpenTables for one company, with N rows in every
// equivalence table and code list, beside the engine's own shell running the same
// statements, and the memory the datasets hold per row. Run on demand:
//   build/bench/bench_open_tables [N...]                      SQLite, beside sqlite3
//   build/bench/bench_open_tables --server SERVER.ENV [N...]  PostgreSQL, beside psql, on a
//                                   server that scripts/pg-test-server started
// (default sizes 1000 10000 100000)
#include "demo_data.h"
#include "logon_presets.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "schema_files.h"
#include "schema_target.h"
#include "statement_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>

namespace {

constexpr int runs = 5;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

// One engine with N rows per table, and its shell.
class Engine {
public:
    virtual ~Engine() = default;
    virtual QString identifier() const = 0;
    virtual QString password() const { return LogonPresets::password; }
    virtual void fill(int rows) = 0;
    // The shell's program, arguments and input for the thirteen statements.
    virtual QStringList shellCommand() const = 0;
    virtual QString shellScript(const QString& statements) const = 0;
    virtual QProcessEnvironment shellEnvironment() const {
        return QProcessEnvironment::systemEnvironment();
    }
};

class SqliteEngine : public Engine {
public:
    QString identifier() const override { return QStringLiteral("sqlite:") + dir_.path(); }
    void fill(int rows) override {
        SchemaFiles::createSchemas(dir_.path());
        SqliteFolderTarget target(dir_.path());
        DemoData::writeBulkData(target, rows);
    }
    QStringList shellCommand() const override {
        return {QStringLiteral("sqlite3"),
                SchemaFiles::schemaFile(dir_.path(), SchemaFiles::integrationSchema)};
    }
    // The shell has no LPAD: its own left padding stands in.
    QString shellScript(const QString& statements) const override {
        static const QRegularExpression lpad(QStringLiteral("LPAD\\((\\w+), 3, 0\\)"));
        return QStringLiteral(".output /dev/null\nATTACH '%1' AS ERPDB;\n")
                   .arg(SchemaFiles::schemaFile(dir_.path(), SchemaFiles::erpSchema)) +
               QString(statements).replace(lpad, QStringLiteral("substr('000' || \\1, -3)"));
    }

private:
    QTemporaryDir dir_;
};

// A database of its own on a server that scripts/pg-test-server started.
class PostgresqlEngine : public Engine {
public:
    explicit PostgresqlEngine(const QString& serverFile) {
        QFile file(serverFile);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(serverFile));
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            server_.insert(line.section(QLatin1Char('='), 0, 0),
                           line.section(QLatin1Char('='), 1).trimmed());
        database_ = QStringLiteral("quendal_bench_%1").arg(QCoreApplication::applicationPid());
        admin(QStringLiteral("postgres"))
            ->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                          .arg(database_, server_.value(QStringLiteral("QUENDAL_PG_TEMPLATE"))));
    }
    ~PostgresqlEngine() override {
        admin(QStringLiteral("postgres"))
            ->execute(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database_));
    }
    QString identifier() const override { return identifierOf(database_); }
    void fill(int rows) override {
        auto target = admin(database_);
        DemoData::writeBulkData(*target, rows);
        target->execute(QStringLiteral("VACUUM ANALYZE"));
    }
    QStringList shellCommand() const override {
        return {QStringLiteral("psql"),
                QStringLiteral("-X"),
                QStringLiteral("-q"),
                QStringLiteral("-A"),
                QStringLiteral("-t"),
                QStringLiteral("-o"),
                QStringLiteral("/dev/null"),
                QStringLiteral("-h"),
                server_.value(QStringLiteral("QUENDAL_PG_HOST")),
                QStringLiteral("-p"),
                server_.value(QStringLiteral("QUENDAL_PG_PORT")),
                QStringLiteral("-U"),
                LogonPresets::userName,
                QStringLiteral("-d"),
                database_};
    }
    QString shellScript(const QString& statements) const override { return statements; }
    QProcessEnvironment shellEnvironment() const override {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), LogonPresets::password);
        return environment;
    }

private:
    QString identifierOf(const QString& database) const {
        return QStringLiteral("postgresql://%1:%2/%3")
            .arg(server_.value(QStringLiteral("QUENDAL_PG_HOST")),
                 server_.value(QStringLiteral("QUENDAL_PG_PORT")), database);
    }
    std::unique_ptr<PostgresqlTarget> admin(const QString& database) const {
        return std::make_unique<PostgresqlTarget>(
            identifierOf(database), server_.value(QStringLiteral("QUENDAL_PG_ADMIN")),
            server_.value(QStringLiteral("QUENDAL_PG_ADMIN_PASSWORD")), LogonPresets::userName,
            QLatin1String(SchemaFiles::erpSchema));
    }

    QHash<QString, QString> server_;
    QString database_;
};

double shellMilliseconds(const Engine& engine, const QString& script) {
    const QStringList command = engine.shellCommand();
    QProcess shell;
    shell.setProcessEnvironment(engine.shellEnvironment());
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
double firstOpenMilliseconds(const Engine& engine) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--first-open"), engine.identifier(), engine.password()});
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
    QString serverFile;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--server")) {
        serverFile = arguments.at(1);
        arguments = arguments.mid(2);
    }
    QList<int> sizes;
    for (const QString& argument : arguments)
        sizes << argument.toInt();
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};

    QTextStream out(stdout);
    const QString shellName =
        serverFile.isEmpty() ? QStringLiteral("sqlite3") : QStringLiteral("psql");
    out << "Medians of " << runs << " runs. cold: carregaEmpresas + OpenTables on a new logon; "
        << shellName << ": the same 13 statements in the shell, a new process each run; first: "
        << "the same in a new process of this program (its logon not timed), interleaved with "
        << "the shell's runs; reopen: OpenTables again with "
        << "nothing changed (\"Nuevo\"); held: the rows' bytes in memory per row.\n";
    out << "rows/table   cold ms  " << shellName << " ms   ratio  first ms   ratio  reopen ms"
        << "  reopen/cold"
        << "  close ms  rows loaded  held B/row  heap B/row\n";
    for (int rows : sizes) {
        std::unique_ptr<Engine> engine;
        if (serverFile.isEmpty())
            engine = std::make_unique<SqliteEngine>();
        else
            engine = std::make_unique<PostgresqlEngine>(serverFile);
        engine->fill(rows);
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
            module.conectarBase(engine->identifier(), LogonPresets::userName, engine->password());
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
        module.conectarBase(engine->identifier(), LogonPresets::userName, engine->password());
        module.carregaEmpresas();
        module.OpenTables();
        const double tool = median(cold);
        // Interleaved, so that the machine's load falls on both alike.
        const QString script = engine->shellScript(statements(module));
        std::vector<double> shellRuns, firstRuns;
        for (int i = 0; i < runs; ++i) {
            shellRuns.push_back(shellMilliseconds(*engine, script));
            firstRuns.push_back(firstOpenMilliseconds(*engine));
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
