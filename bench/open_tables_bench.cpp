// Time of carregaEmpresas followed by OpenTables for one company, with N rows in every
// equivalence table and code list, beside the sqlite3 shell running the same statements,
// and the memory the datasets hold per row. Run on demand:
//   build/bench/bench_open_tables [N...]      (default 1000 10000 100000)
#include "demo_data.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "schema_files.h"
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

// The thirteen statements as the shell takes them: company 1 in place of the bind mark,
// and the shell's own left padding, since it has no LPAD.
QString shellScript(TModuloDados& module, const QString& folder) {
    QString script = QStringLiteral(".output /dev/null\nATTACH '%1' AS ERPDB;\n")
                         .arg(SchemaFiles::schemaFile(folder, SchemaFiles::erpSchema));
    for (Dataset* ds : openedDatasets(module)) {
        QString text = prepareStatement(ds->name(), ds->statementText(), ds->variables()).text;
        text.replace(QLatin1Char('?'), QLatin1String("1"));
        static const QRegularExpression lpad(QStringLiteral("LPAD\\((\\w+), 3, 0\\)"));
        text.replace(lpad, QStringLiteral("substr('000' || \\1, -3)"));
        script += text + QStringLiteral(";\n");
    }
    return script;
}

double shellMilliseconds(const QString& folder, const QString& script) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess shell;
        QElapsedTimer timer;
        timer.start();
        shell.start(QStringLiteral("sqlite3"),
                    {SchemaFiles::schemaFile(folder, SchemaFiles::integrationSchema)});
        shell.write(script.toUtf8());
        shell.closeWriteChannel();
        if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
            qFatal("sqlite3 failed: %s", shell.readAllStandardError().constData());
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (const QString& argument : app.arguments().mid(1))
        sizes << argument.toInt();
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};

    QTextStream out(stdout);
    out << "rows/table  tool ms (median of " << runs << ")  sqlite3 shell ms  rows loaded  "
        << "bytes held per row\n";
    for (int rows : sizes) {
        QTemporaryDir dir;
        SchemaFiles::createSchemas(dir.path());
        DemoData::writeBulkData(dir.path(), rows);
        RegFileRegistry registry(dir.filePath(QStringLiteral("none.reg")));
        TModuloDados module(registry);
        module.setBaseDados(QStringLiteral("ERPDB"));
        module.conectarBase(QStringLiteral("sqlite:") + dir.path(),
                            QStringLiteral("QUENDAL_INTEGRA"), QString());
        module.setCodigoEmpresa(1);

        std::vector<double> times;
        size_t heldBytes = 0;
        int loaded = 0;
        for (int i = 0; i < runs; ++i) {
            module.closeTables();
            module.odsEmpresa.close();
            const size_t before = mallinfo2().uordblks;
            QElapsedTimer timer;
            timer.start();
            module.carregaEmpresas();
            module.OpenTables();
            times.push_back(timer.nsecsElapsed() / 1e6);
            heldBytes = mallinfo2().uordblks - before;
            loaded = 0;
            for (Dataset* ds : openedDatasets(module))
                loaded += ds->recordCount();
        }
        const double shell = shellMilliseconds(dir.path(), shellScript(module, dir.path()));
        out << qSetFieldWidth(10) << rows << qSetFieldWidth(0) << "  " << qSetFieldWidth(22)
            << QString::number(median(times), 'f', 1) << qSetFieldWidth(0) << "  "
            << qSetFieldWidth(16) << QString::number(shell, 'f', 1) << qSetFieldWidth(0) << "  "
            << qSetFieldWidth(11) << loaded << qSetFieldWidth(0) << "  " << qSetFieldWidth(18)
            << (loaded ? heldBytes / loaded : 0) << qSetFieldWidth(0) << '\n';
        out.flush();
    }
    return 0;
}
