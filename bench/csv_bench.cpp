// CSV out and in at scale: export N product-discount mappings of one company, then import
// them into another (checked, then written in one transaction), with the time of each and
// the process's peak memory. Run on demand:  build/bench/bench_csv [N]   (default 1000000)
#include "csv_files.h"
#include "database_connection.h"
#include "logon_presets.h"
#include "mapping_toolkit.h"
#include "schema_files.h"
#include "schema_target.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

namespace {

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    SchemaFiles::createSchemas(dir.path());
    SqliteFolderTarget target(dir.path());
    const QString generated = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
    target.erp(
        generated.arg(rows) +
        QStringLiteral("INSERT INTO BALDEPR SELECT i, 'Código maestro número ' || i FROM n"));
    target.integration(QStringLiteral("INSERT INTO EQVEMPR VALUES (1, 'Uno'), (2, 'Dos');") +
                       generated.arg(rows) +
                       QStringLiteral("INSERT INTO EQVDEPR SELECT i, 1000000 + i, 1 FROM n"));
    auto connection = openDatabaseConnection(QStringLiteral("sqlite:") + dir.path(),
                                             LogonPresets::userName, QString());
    Mapping::Toolkit toolkit(*connection, QStringLiteral("ERPDB"));
    const EquivalenceKind& kind = *EquivalenceKinds::find(QStringLiteral("descuentos"));
    QTextStream out(stdout);
    const long before = peakKilobytes();

    QFile file(dir.filePath(QStringLiteral("descuentos.csv")));
    file.open(QIODevice::WriteOnly);
    QElapsedTimer timer;
    timer.start();
    const qint64 written = MappingCsv::exportMappings(toolkit, {&kind}, 1, file);
    file.close();
    out << "export: " << written << " rows, " << file.size() / 1024 / 1024 << " MB, "
        << timer.elapsed() << " ms; peak memory " << (peakKilobytes() - before) / 1024
        << " MB above the start\n";
    out.flush();

    file.open(QIODevice::ReadOnly);
    timer.start();
    const MappingCsv::ImportReport report =
        MappingCsv::importMappings(toolkit, &kind, 2, file);
    out << "import: " << report.accepted << " rows accepted, " << report.rejected.size()
        << " rejected, " << (report.written ? "written" : "not written") << ", " << timer.elapsed()
        << " ms; peak memory " << (peakKilobytes() - before) / 1024 << " MB above the start\n";
    return 0;
}
