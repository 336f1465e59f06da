// What the history of the mappings costs: a write (an insert, then a delete, each its own
// transaction) and a save as the window makes it (post and the page read again, on pages of
// 10,000 rows) on schemas with the history beside the same schemas without it, interleaved,
// medians of several runs; and reading pages of a history of N records (the first page of a
// page's kind and company, a page deep in it, the whole history's newest, one user's newest).
// Run on demand:
//   build/bench/bench_history [N]                          SQLite (N records, default 1000000)
//   build/bench/bench_history --server S/server.env [N]    PostgreSQL, natively and through ODBC
#include "bench_schemas.h"
#include "database_connection.h"
#include "demo_data.h"
#include "history.h"
#include "logon_presets.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "schema_files.h"
#include "schema_target.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

using Bench::median;
using Bench::PostgresqlSchemas;
using Bench::Schemas;
using Bench::SqliteSchemas;

constexpr int runs = 5;
constexpr int savesPerRun = 200;
constexpr int rowsPerTable = 10000;

void prepare(Schemas& schemas) {
    DemoData::writeBulkData(schemas.owner(), rowsPerTable);
    // Both planned from the same statistics.
    schemas.owner().integration(QStringLiteral("ANALYZE"));
}

// The window's data module on the schemas, a company's pages open.
class Window {
public:
    Window(const Schemas& schemas, bool throughOdbc)
        : registry_(QStringLiteral("/nonexistent/none.reg"))
        , module_(registry_) {
        module_.setBaseDados(QLatin1String(SchemaFiles::erpSchema));
        module_.conectarBase(schemas.identifier(throughOdbc), LogonPresets::userName,
                             LogonPresets::password);
        module_.setCodigoEmpresa(1);
        module_.OpenTables();
    }
    // Milliseconds of a save of a new row on the first page as the window makes it: the post,
    // then the record controller's re-read of the page.
    double saveMilliseconds() {
        Dataset& page = module_.ODSDePr;
        QElapsedTimer timer;
        timer.start();
        page.insert();
        page.fieldByName(QStringLiteral("NCODIEQVD")).setValue(++nextCode);
        page.fieldByName(QStringLiteral("NCODIDEPR")).setValue(1);
        page.fieldByName(QStringLiteral("NCODIEMPR")).setValue(1);
        page.post();
        page.refresh();
        return timer.nsecsElapsed() / 1e6;
    }

private:
    RegFileRegistry registry_;
    TModuloDados module_;
    // New codes for every window of the run: the routes write to the same schemas.
    static inline int nextCode = 5000000;
};

// Microseconds a save takes, over `savesPerRun` pairs of an insert and a delete.
double saveMicroseconds(DatabaseConnection& connection) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < savesPerRun; ++i) {
        QVariant row;
        {
            WriteTransaction write(connection);
            row = connection.insertRow(QStringLiteral("EQVDEPR"),
                                       {QStringLiteral("NCODIDEPR"), QStringLiteral("NCODIEQVD"),
                                        QStringLiteral("NCODIEMPR")},
                                       {1, 4000000 + i, 1});
            write.commit();
        }
        WriteTransaction write(connection);
        connection.deleteRow(QStringLiteral("EQVDEPR"), row);
        write.commit();
    }
    return timer.nsecsElapsed() / 1e3 / (2.0 * savesPerRun);
}

// N records spread over the nine kinds and ten companies, written by the owner at once.
void fillHistory(Schemas& schemas, qint64 records) {
    const QString tables = QStringLiteral("'EQVDEPR','EQVVARI','EQVENTI','EQVLOCA','EQVMERC','"
                                          "EQVSILO','EQVPLFI','EQVESTA','EQVMUNI'");
    if (schemas.isPostgresql()) {
        schemas.owner().integration(
            QStringLiteral(
                "INSERT INTO eqvhist (dhorahist, ctablhist, coperhist, nfilahist, ncodiempr, "
                "nquendesp, cotrodesp, cusuahist, caplihist) "
                "SELECT now() - (%1 - g) * interval '1 second', (ARRAY[%2])[1 + g % 9], 'A', g, "
                "1 + (g / 9) % 10, 1 + g % 2, (g % 100000)::text, 'QUENDAL_INTEGRA', "
                "'quendal-equivalencias (u' || g % 20 || '@pc)' FROM generate_series(1, %1) g; "
                "ANALYZE eqvhist")
                .arg(records)
                .arg(tables));
    } else {
        schemas.owner().integration(
            QStringLiteral(
                "WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n WHERE g < %1), "
                "t(i, name) AS (VALUES (0,'EQVDEPR'),(1,'EQVVARI'),(2,'EQVENTI'),(3,'EQVLOCA'),"
                "(4,'EQVMERC'),(5,'EQVSILO'),(6,'EQVPLFI'),(7,'EQVESTA'),(8,'EQVMUNI')) "
                "INSERT INTO EQVHIST (DHORAHIST, CTABLHIST, COPERHIST, NFILAHIST, NCODIEMPR, "
                "NQUENDESP, COTRODESP, CUSUAHIST, CAPLIHIST) "
                "SELECT strftime('%Y-%m-%d %H:%M:%f', 'now', '-' || (%1 - g) || ' seconds'), "
                "t.name, 'A', g, 1 + (g / 9) % 10, 1 + g % 2, CAST(g % 100000 AS TEXT), 'u' || "
                "(g % 20), 'quendal-equivalencias (u' || (g % 20) || '@pc)' FROM n JOIN t ON t.i "
                "= g % 9; ANALYZE EQVHIST")
                .arg(records));
    }
}

struct Listing {
    QString what;
    Mapping::HistoryFilter filter;
    bool deep = false;
};

// Milliseconds to read one page of 100, median of the runs.
double pageMilliseconds(Mapping::History& history, const Listing& listing) {
    std::optional<qint64> olderThan;
    if (listing.deep) {
        // The page a person reaches after 50 times "Más antiguos" (or half way, in a shorter
        // history).
        const Mapping::HistoryPage skipped = history.page(listing.filter, 5000);
        const qsizetype skip =
            skipped.olderThan ? skipped.records.size() - 1 : skipped.records.size() / 2;
        olderThan = skipped.records.at(skip).id;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const Mapping::HistoryPage page = history.page(listing.filter, 100, olderThan);
        if (page.records.size() != 100)
            qFatal("%s: %lld records", qPrintable(listing.what), qlonglong(page.records.size()));
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// Times of the same work without the history and with it, interleaved, each first in turn so
// that neither gains from going second: the medians and the median of the paired ratios.
struct SideBySide {
    double without = 0;
    double with = 0;
    double ratio = 0;
};
SideBySide sideBySide(int pairs, const std::function<double()>& without,
                      const std::function<double()>& with) {
    std::vector<double> withoutTimes, withTimes, ratios;
    for (int i = 0; i < pairs; ++i) {
        double a = 0, b = 0;
        if (i % 2) {
            a = without();
            b = with();
        } else {
            b = with();
            a = without();
        }
        withoutTimes.push_back(a);
        withTimes.push_back(b);
        ratios.push_back(b / a);
    }
    return {median(withoutTimes), median(withTimes), median(ratios)};
}

void measure(QTextStream& out, const QString& route, Schemas& with, Schemas& without,
             bool throughOdbc, qint64 records) {
    const std::unique_ptr<DatabaseConnection> recorded = with.connect(throughOdbc);
    const std::unique_ptr<DatabaseConnection> plain = without.connect(throughOdbc);
    saveMicroseconds(*recorded); // warm both
    saveMicroseconds(*plain);
    const SideBySide writes = sideBySide(
        runs, [&] { return saveMicroseconds(*plain); },
        [&] { return saveMicroseconds(*recorded); });
    out << QStringLiteral("%1  a write without history %2 µs, with %3 µs: %4×\n")
               .arg(route.leftJustified(16))
               .arg(writes.without, 0, 'f', 0)
               .arg(writes.with, 0, 'f', 0)
               .arg(writes.ratio, 0, 'f', 3);
    out.flush();
    Window recordedWindow(with, throughOdbc);
    Window plainWindow(without, throughOdbc);
    const SideBySide saves = sideBySide(
        runs * 4, [&] { return plainWindow.saveMilliseconds(); },
        [&] { return recordedWindow.saveMilliseconds(); });
    out << QStringLiteral("%1  a save in the window (%2 rows a table) without history %3 ms, "
                          "with %4 ms: %5×\n")
               .arg(route.leftJustified(16))
               .arg(rowsPerTable)
               .arg(saves.without, 0, 'f', 2)
               .arg(saves.with, 0, 'f', 2)
               .arg(saves.ratio, 0, 'f', 3);
    out.flush();
    if (records <= 0)
        return;
    Mapping::History history(*recorded, QLatin1String(SchemaFiles::erpSchema));
    Mapping::HistoryFilter page;
    page.kind = EquivalenceKinds::find(QStringLiteral("descuentos"));
    page.company = 3;
    Mapping::HistoryFilter user;
    user.user = QStringLiteral("u7");
    for (const Listing& listing :
         {Listing{QStringLiteral("a page's kind and company, newest"), page, false},
          Listing{QStringLiteral("a page's kind and company, 50 pages down (or half way)"), page,
                  true},
          Listing{QStringLiteral("every kind and company, newest"), {}, false},
          Listing{QStringLiteral("one user, newest"), user, false}}) {
        out << QStringLiteral("%1  %2 records, a page of 100, %3: %4 ms\n")
                   .arg(route.leftJustified(16))
                   .arg(records)
                   .arg(listing.what)
                   .arg(pageMilliseconds(history, listing), 0, 'f', 2);
        out.flush();
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const QHash<QString, QString> server = Bench::takeServerOption(arguments);
    const qint64 records = arguments.isEmpty() ? 1000000 : arguments.first().toLongLong();
    QTextStream out(stdout);
    out << "Medians of " << runs << " runs, interleaved; a save is one insert or one delete, "
        << "each its own write.\n";
    out.flush();
    if (server.isEmpty()) {
        SqliteSchemas with(SchemaFiles::History::Recorded);
        SqliteSchemas without(SchemaFiles::History::NotRecorded);
        prepare(with);
        prepare(without);
        fillHistory(with, records);
        measure(out, QStringLiteral("sqlite"), with, without, false, records);
    } else {
        PostgresqlSchemas with(server, SchemaFiles::History::Recorded, QStringLiteral("history"));
        PostgresqlSchemas without(server, SchemaFiles::History::NotRecorded,
                                  QStringLiteral("history"));
        prepare(with);
        prepare(without);
        fillHistory(with, records);
        measure(out, QStringLiteral("postgresql"), with, without, false, records);
        measure(out, QStringLiteral("odbc/postgresql"), with, without, true, records);
    }
    return 0;
}
