// The coverage summary's matrix, every company against the nine kinds, as the window and
// `quendal-eqv coverage` read it: C companies (default 100), each kind's source holding N
// Quendal codes (default 100,000), company c mapping (c mod 10) in a hundred of each kind's
// codes (4.5 % on the whole, some 4 million mappings). Prints the median of five reads.
// Run on demand:  build/bench/bench_coverage [--server FILE] [C] [N]
#include "bench_schemas.h"
#include "mapping_toolkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

// Each measured read runs this many times, and the report gives the median of these runs.
constexpr int runs = 5;

// The integers 1 to N, for an insert to select from.
QString numbers(int count, bool postgresql) {
    // Yields one column i holding 1 to count, so that the inserts below can read n.i. PostgreSQL
    // uses generate_series and SQLite a recursive CTE that counts up from 1. For example, count 3
    // gives the rows 1, 2 and 3.
    return postgresql ? QStringLiteral("SELECT generate_series(1, %1) AS i").arg(count)
                      : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                       "FROM n WHERE i < %1) SELECT i FROM n")
                            .arg(count);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    // Removes "--server FILE" first, so that C and N are then arguments 0 and 1. An empty hash
    // means no server was named, and the benchmark runs on SQLite.
    const QHash<QString, QString> server = Bench::takeServerOption(arguments);
    // A count that is not a number reads as 0 through toInt.
    const int companies = arguments.value(0, QStringLiteral("100")).toInt();
    const int codes = arguments.value(1, QStringLiteral("100000")).toInt();
    std::unique_ptr<Bench::Schemas> schemas;
    if (server.isEmpty())
        schemas = std::make_unique<Bench::SqliteSchemas>(SchemaFiles::History::NotRecorded);
    else
        schemas = std::make_unique<Bench::PostgresqlSchemas>(
            server, SchemaFiles::History::NotRecorded, QStringLiteral("coverage"));
    const bool postgresql = schemas->isPostgresql();
    QTextStream out(stdout);
    QElapsedTimer filling;
    filling.start();
    // Companies 1 to C, each named after its number.
    schemas->owner().integration(
        QStringLiteral("INSERT INTO EQVEMPR (NCODIEMPR, CNOMEEMPR) SELECT i, 'Empresa ' || i FROM "
                       "(%1) n")
            .arg(numbers(companies, postgresql)));
    QList<const EquivalenceKind*> kinds;
    for (const EquivalenceKind& kind : EquivalenceKinds::all()) {
        kinds << &kind;
        // A kind whose source is the ERP master fills its own table in the ERP schema. Any other
        // kind fills its source table name with every "V_" removed, in the integration schema.
        const bool master = kind.source == EquivalenceKind::Source::ErpMaster;
        const QString source =
            master ? kind.sourceTable : QString(kind.sourceTable).remove(QStringLiteral("V_"));
        const QString fill =
            QStringLiteral("INSERT INTO %1 (%2, %3) SELECT i, 'Código ' || i FROM "
                           "(%4) n")
                .arg(source, kind.quendalCode, kind.sourceName, numbers(codes, postgresql));
        if (master)
            schemas->owner().erp(fill);
        else
            schemas->owner().integration(fill);
        // The other system's code is n.i for integer kinds and the same number cast to VARCHAR(6)
        // otherwise.
        const QString other = kind.otherType == FieldType::Integer
                                  ? QStringLiteral("n.i")
                                  : QStringLiteral("CAST(n.i AS VARCHAR(6))");
        // Company c maps code i when i mod 100 is below c mod 10. Company 7 maps codes ending in
        // 00 to 06, seven in each hundred, while company 10 maps none. The doubled percent signs
        // become SQL's single modulo operator only after every arg() has run.
        schemas->owner().integration(
            QStringLiteral("INSERT INTO %1 (%2, %3, NCODIEMPR) SELECT %4, n.i, c.NCODIEMPR FROM "
                           "(%5) n, EQVEMPR c WHERE n.i %% 100 < c.NCODIEMPR %% 10")
                .arg(kind.table, kind.otherCode, kind.quendalCode, other,
                     numbers(codes, postgresql))
                .replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
    // The reads then plan from fresh statistics. The cast holds because only PostgresqlSchemas
    // answers true to isPostgresql.
    if (postgresql)
        static_cast<Bench::PostgresqlSchemas&>(*schemas).execute(QStringLiteral("VACUUM ANALYZE"));
    out << companies << " companies, " << codes << " codes a kind, on "
        << (postgresql ? "PostgreSQL" : "SQLite") << "; filled in "
        << QString::number(double(filling.elapsed()) / 1000.0, 'f', 1) << " s\n";
    out.flush();

    // The native route, not ODBC.
    const std::unique_ptr<DatabaseConnection> connection = schemas->connect(false);
    // Names the ERP schema ERPDB, the name under which the SQLite benchmark attaches its ERP file.
    Mapping::Toolkit toolkit(*connection, QStringLiteral("ERPDB"));
    std::vector<double> times;
    qint64 mapped = 0;
    // Every run reads the whole matrix again. The total is recounted each time, so the last run's
    // count is the one printed.
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const Mapping::CoverageMatrix matrix = toolkit.coverageMatrix(kinds);
        // Nanoseconds to milliseconds.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        mapped = 0;
        // Sums every cell of the matrix, that is every company's mapped codes of every kind.
        for (const QList<qint64>& row : matrix.mapped)
            mapped += std::accumulate(row.cbegin(), row.cend(), qint64(0));
    }
    out << "the matrix (" << companies << " × " << kinds.size() << ", " << mapped
        << " codes mapped in all): median " << QString::number(Bench::median(times), 'f', 0)
        << " ms of " << runs << " reads (goal: 1,000 ms)\n";
    return 0;
}
