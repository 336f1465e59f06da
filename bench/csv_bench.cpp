// Bulk files and reads beside the engine's own bulk path, interleaved, medians of several
// runs, with the peak memory:
// - export: N product-discount mappings of one company to CSV, beside the engine's shell
//   writing the same columns (sqlite3 .mode csv; psql \copy (...) to);
// - import: that file into another company (checked, then written in one transaction), beside
//   the shell loading it into a staging table and INSERT ... SELECT in one transaction
//   (sqlite3 .import; psql \copy ... from); and the same rows exported as an .xlsx workbook
//   imported beside the CSV;
// - on a server, the rows that `quendal-eqv list` and the export read, natively beside a
//   minimal libpq program reading the same statement, through ODBC beside a minimal ODBC
//   program doing so through the same driver; and an import through ODBC beside the native
//   one.
// Run on demand:
//   build/bench/bench_csv [N]                          SQLite (default 1000000)
//   build/bench/bench_csv --server S/server.env [N]    PostgreSQL (default 100000)
#include "bench_schemas.h"
#include "csv_files.h"
#include "logon_presets.h"
#include "mapping_toolkit.h"
#include "vector_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>

#include <array>

#include <functional>

namespace {

// Every measurement is taken this many times, interleaved with the others, and reported as a
// median.
constexpr int runs = 5;

// The one kind that every statement, file and call in this benchmark works on.
const EquivalenceKind& kind = *EquivalenceKinds::find(QStringLiteral("descuentos"));

// The time of work(), nanoseconds turned into milliseconds, including anything the lambda does
// besides the measured call.
double milliseconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The export's statement, as the shells and the libpq floor run it.
QString exportQuery(const QString& erpSource) {
    // Reads company 1 only, ordered by company and then the other system's code. The LEFT JOIN
    // keeps a mapping with no source row, which gets a null name. The aliases become the CSV's
    // header.
    return QStringLiteral("SELECT 'descuentos' AS tipo, E.NCODIEMPR AS empresa, E.%1 AS "
                          "codigo_otro_sistema, E.%2 AS codigo_quendal, S.%3 AS nombre_quendal "
                          "FROM %4 E LEFT JOIN %5 S ON S.%2 = E.%2 WHERE E.NCODIEMPR = 1 "
                          "ORDER BY E.NCODIEMPR, E.%1")
        .arg(kind.otherCode, kind.quendalCode, kind.sourceName, kind.table, erpSource);
}

// Feeds the script to the shell on standard input. Closing the write channel gives the shell its
// end of input so that it can finish. A shell still running after 1,800,000 ms (30 minutes), or
// one that exits non-zero, ends the benchmark with the shell's standard error.
void runShell(const Bench::Schemas& schemas, const QString& script) {
    const QStringList command = schemas.shellCommand();
    QProcess shell;
    shell.setProcessEnvironment(schemas.shellEnvironment());
    shell.start(command.first(), command.mid(1));
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(1800000) || shell.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(command.first()),
               shell.readAllStandardError().constData());
}

// Copies every staged row into company 2 whatever its empresa column holds, so the shell's import
// lands where the tool's does.
QString staged(const QString& insertFrom) {
    return QStringLiteral("INSERT INTO %1 (%2, %3, NCODIEMPR) SELECT codigo_otro_sistema, "
                          "codigo_quendal, 2 FROM %4;\n")
        .arg(kind.table, kind.otherCode, kind.quendalCode, insertFrom);
}

// Attaches the ERP file as ERPDB so that the export statement's ERPDB prefix resolves. It then
// sends the header and the CSV rows to the file.
QString sqliteExportScript(const Bench::SqliteSchemas& schemas, const QString& file) {
    return QStringLiteral("ATTACH '%1' AS ERPDB;\n.headers on\n.mode csv\n.output %2\n%3;\n")
        .arg(schemas.erpFile(), file, exportQuery(QStringLiteral("ERPDB.") + kind.sourceTable));
}

// The temporary table has the export's five columns. --skip 1 drops the header row, and only the
// INSERT runs inside the transaction.
QString sqliteImportScript(const QString& file) {
    return QStringLiteral("CREATE TEMP TABLE staging (tipo TEXT, empresa INTEGER, "
                          "codigo_otro_sistema INTEGER, codigo_quendal INTEGER, nombre_quendal "
                          "TEXT);\n.import --csv --skip 1 --schema temp %1 staging\nBEGIN;\n")
               .arg(file) +
           staged(QStringLiteral("staging")) + QStringLiteral("COMMIT;\n");
}

// \copy writes the file on the client side, as psql's own export.
QString psqlExportScript(const QString& file) {
    return QStringLiteral("\\copy (%1) to '%2' with (format csv, header)\n")
        .arg(exportQuery(QStringLiteral("ERPDB.") + kind.sourceTable), file);
}

// The staging table is created inside the transaction with ON COMMIT DROP, so the COMMIT that ends
// the insert also removes it.
QString psqlImportScript(const QString& file) {
    return QStringLiteral("BEGIN;\nCREATE TEMP TABLE staging (tipo text, empresa int, "
                          "codigo_otro_sistema int, codigo_quendal int, nombre_quendal text) "
                          "ON COMMIT DROP;\n\\copy staging from '%1' with (format csv, header)\n")
               .arg(file) +
           staged(QStringLiteral("staging")) + QStringLiteral("COMMIT;\n");
}

// The ERP master gets codes 1 to rows, and companies 1 and 2 exist. Company 1 gets rows mappings:
// other codes 1000001 upward and Quendal codes cycling through 1 to 1000. For example, i = 999
// maps 1000999 to 1000, and i = 1000 maps 1001000 to 1. ANALYZE then refreshes the statistics.
void fill(Bench::Schemas& schemas, int rows) {
    const QString series =
        schemas.isPostgresql()
            ? QStringLiteral("generate_series(1, %1) n(i)").arg(rows)
            : QStringLiteral("(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < %1) SELECT i FROM n) n")
                  .arg(rows);
    schemas.owner().erp(QStringLiteral("INSERT INTO %1 SELECT i, 'Código maestro número ' || i "
                                       "FROM %2")
                            .arg(kind.sourceTable, series));
    schemas.owner().integration(
        QStringLiteral("INSERT INTO EQVEMPR VALUES (1, 'Uno'), (2, 'Dos'); INSERT INTO %1 (%2, "
                       "%3, NCODIEMPR) SELECT 1000000 + i, 1 + i % 1000, 1 FROM %4; ANALYZE")
            .arg(kind.table, kind.otherCode, kind.quendalCode, series));
}

// Each import writes into company 2, so it is emptied first to make every import start from the
// same state.
void emptyCompany2(Bench::Schemas& schemas) {
    schemas.owner().integration(
        QStringLiteral("DELETE FROM %1 WHERE NCODIEMPR = 2").arg(kind.table));
}

// The tool's export and import beside the shell's, interleaved; the import's file is the
// tool's export.
void measureFiles(QTextStream& out, Bench::Schemas& schemas, const QString& exportScript,
                  const QString& importScript, const QString& file, const QString& shellFile,
                  int rows) {
    auto connection = schemas.connect(false);
    Mapping::Toolkit toolkit(*connection, QLatin1String(SchemaFiles::erpSchema));
    std::vector<double> toolOut, shellOut, toolIn, shellIn, bookIn;
    // The workbook sits beside the CSV file, with ".xlsx" appended to its name.
    const QString book = file + QStringLiteral(".xlsx");
    MappingCsv::ImportOptions bookReading;
    bookReading.format = Workbook::FileFormat::Xlsx;
    {
        // The workbook is exported once, before any timing. It must hold exactly rows rows. The
        // QFile closes at the end of the block, so the file is complete before it is read.
        MappingCsv::ExportOptions asBook;
        asBook.format = Workbook::FileFormat::Xlsx;
        QFile out(book);
        out.open(QIODevice::WriteOnly);
        if (MappingCsv::exportMappings(toolkit, {&kind}, 1, out, asBook) != rows)
            qFatal("the workbook lost rows");
    }
    // The peak is in kilobytes; the reported memory is counted above this point.
    const long start = Bench::peakKilobytes();
    long afterExport = start;
    for (int i = 0; i < runs; ++i) {
        // The shell writes shellFile and the tool writes file. Both are compared by size below.
        shellOut.push_back(milliseconds([&] { runShell(schemas, exportScript); }));
        toolOut.push_back(milliseconds([&] {
            QFile csv(file);
            csv.open(QIODevice::WriteOnly);
            if (MappingCsv::exportMappings(toolkit, {&kind}, 1, csv, {',', false}) != rows)
                qFatal("the export lost rows");
        }));
        // The first run's exports are the last work before any import, so this is the exports'
        // peak alone.
        if (i == 0) // before any import has run
            afterExport = Bench::peakKilobytes();
        emptyCompany2(schemas);
        // The shell's import script reads file, the tool's CSV from this run, so both imports load
        // the same bytes.
        shellIn.push_back(milliseconds([&] { runShell(schemas, importScript); }));
        emptyCompany2(schemas);
        toolIn.push_back(milliseconds([&] {
            QFile csv(file);
            csv.open(QIODevice::ReadOnly);
            if (!MappingCsv::importMappings(toolkit, &kind, 2, csv).written)
                qFatal("the import wrote nothing");
        }));
        emptyCompany2(schemas);
        bookIn.push_back(milliseconds([&] {
            QFile workbook(book);
            workbook.open(QIODevice::ReadOnly);
            if (!MappingCsv::importMappings(toolkit, &kind, 2, workbook, bookReading).written)
                qFatal("the workbook's import wrote nothing");
        }));
        // Leaves company 2 empty for the next run and for the server measurements that follow.
        emptyCompany2(schemas);
    }
    const double toolExport = Bench::median(toolOut), shellExport = Bench::median(shellOut);
    const double toolImport = Bench::median(toolIn), shellImport = Bench::median(shellIn);
    // A ratio above 1 means the tool took longer than the shell. The file sizes are in units of
    // 10^6 bytes.
    out << QStringLiteral("export   %1 ms, shell %2 ms: %3 x; files %4 MB and %5 MB\n")
               .arg(toolExport, 0, 'f', 0)
               .arg(shellExport, 0, 'f', 0)
               .arg(toolExport / shellExport, 0, 'f', 2)
               .arg(QFile(file).size() / 1e6, 0, 'f', 1)
               .arg(QFile(shellFile).size() / 1e6, 0, 'f', 1);
    out << QStringLiteral("import   %1 ms, shell %2 ms: %3 x\n")
               .arg(toolImport, 0, 'f', 0)
               .arg(shellImport, 0, 'f', 0)
               .arg(toolImport / shellImport, 0, 'f', 2);
    out << QStringLiteral(
               "import of the same rows as .xlsx %1 ms: %2 x the CSV's; workbook %3 MB\n")
               .arg(Bench::median(bookIn), 0, 'f', 0)
               .arg(Bench::median(bookIn) / toolImport, 0, 'f', 2)
               .arg(QFile(book).size() / 1e6, 0, 'f', 1);
    // Kilobytes become whole megabytes by integer division. The bytes per row are kilobytes × 1024
    // / rows. For example, 100,000 kB above the start over 1,000,000 rows gives 102.4 B a row.
    out << QStringLiteral("memory   peak %1 MB above the start after the exports, %2 MB after "
                          "the imports (%3 B a row)\n")
               .arg((afterExport - start) / 1024)
               .arg((Bench::peakKilobytes() - start) / 1024)
               .arg((Bench::peakKilobytes() - start) * 1024.0 / rows, 0, 'f', 1);
    out.flush();
}

// A minimal libpq program's read of the same rows: the statement, every value looked at.
double libpqFloor(const Bench::PostgresqlSchemas& schemas, const QString& query) {
    // Connects on each call, outside the timing, so only the query and its reading are measured.
    PGconn* connection = PQconnectdb(schemas.libpqConnectionString().toUtf8().constData());
    if (PQstatus(connection) != CONNECTION_OK)
        qFatal("libpq: %s", PQerrorMessage(connection));
    size_t bytes = 0;
    // As in a program of its own, which never ran Qt's string hash (see vector_state.h).
    clearUpperVectorState();
    const double time = milliseconds([&] {
        // PQexec brings the whole result to the client before the loop reads it.
        PGresult* result = PQexec(connection, query.toUtf8().constData());
        if (PQresultStatus(result) != PGRES_TUPLES_OK)
            qFatal("libpq: %s", PQresultErrorMessage(result));
        // Adds every value's length and its first byte's value. Because the result is used, every
        // value is actually read, and a total of 0 ends the benchmark.
        for (int row = 0; row < PQntuples(result); ++row) {
            for (int column = 0; column < PQnfields(result); ++column)
                bytes +=
                    size_t(PQgetlength(result, row, column)) + *PQgetvalue(result, row, column);
        }
        PQclear(result);
    });
    PQfinish(connection);
    if (bytes == 0)
        qFatal("libpq read nothing");
    return time;
}

// A minimal ODBC program's read of the same rows through the same driver: the statement,
// its columns bound, every row fetched and looked at.
double odbcFloor(const Bench::PostgresqlSchemas& schemas, const QString& query) {
    SQLHENV environment = nullptr;
    SQLHDBC connection = nullptr;
    SQLHSTMT statement = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                  0);
    SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection);
    // The ODBC identifier without its first five characters, followed by the logon preset's user
    // name and password as UID and PWD.
    QByteArray connect = schemas.identifier(true).mid(5).toUtf8() +
                         ";UID=" + LogonPresets::userName.toUtf8() +
                         ";PWD=" + LogonPresets::password.toUtf8();
    // SQL_DRIVER_NOPROMPT: a connection string that does not suffice fails here rather than asking
    // for input.
    if (!SQL_SUCCEEDED(SQLDriverConnect(connection, nullptr,
                                        reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS,
                                        nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        qFatal("ODBC: cannot connect");
    SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement);
    size_t bytes = 0;
    clearUpperVectorState(); // as in the libpq floor
    const double time = milliseconds([&] {
        QByteArray text = query.toUtf8();
        if (!SQL_SUCCEEDED(
                SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)))
            qFatal("ODBC: the query failed");
        SQLSMALLINT columns = 0;
        SQLNumResultCols(statement, &columns);
        // One 256-byte character buffer is bound per column. Each length starts at 0.
        std::vector<std::array<char, 256>> values(static_cast<size_t>(columns));
        std::vector<SQLLEN> lengths(size_t(columns), 0);
        for (SQLSMALLINT i = 0; i < columns; ++i)
            SQLBindCol(statement, SQLUSMALLINT(i + 1), SQL_C_CHAR, values[size_t(i)].data(), 256,
                       &lengths[size_t(i)]);
        // Fetches until SQLFetch stops succeeding, which is how ODBC reports the end of the rows.
        while (SQL_SUCCEEDED(SQLFetch(statement))) {
            for (SQLSMALLINT i = 0; i < columns; ++i)
                bytes +=
                    size_t(std::max<SQLLEN>(lengths[size_t(i)], 0)) + size_t(values[size_t(i)][0]);
        }
        // Closing the cursor is part of the timed read and frees the statement for the next call.
        SQLCloseCursor(statement);
    });
    // The handles are freed statement first, then the connection and then the environment, the
    // reverse of their allocation.
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    SQLDisconnect(connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    if (bytes == 0)
        qFatal("ODBC read nothing");
    return time;
}

void measureServerReads(QTextStream& out, Bench::PostgresqlSchemas& schemas, int rows) {
    // Both routes' connections are opened once and reused by every run. The floors, by contrast,
    // connect anew on each call.
    auto native = schemas.connect(false);
    auto odbc = schemas.connect(true);
    Mapping::Toolkit nativeToolkit(*native, QLatin1String(SchemaFiles::erpSchema));
    Mapping::Toolkit odbcToolkit(*odbc, QLatin1String(SchemaFiles::erpSchema));
    // Counts company 1's equivalences and ends the benchmark unless there are exactly expected of
    // them.
    const auto list = [](Mapping::Toolkit& toolkit, int expected) {
        return milliseconds([&] {
            int read = 0;
            toolkit.forEachEquivalence(kind, 1, [&read](const Mapping::Equivalence&) { ++read; });
            if (read != expected)
                qFatal("the list lost rows");
        });
    };
    // Writing to /dev/null leaves little but the read and the formatting to measure. This export's
    // row count is not checked.
    const auto exportTo = [](Mapping::Toolkit& toolkit) {
        return milliseconds([&] {
            QFile devNull(QStringLiteral("/dev/null"));
            devNull.open(QIODevice::WriteOnly);
            MappingCsv::exportMappings(toolkit, {&kind}, 1, devNull, {',', false});
        });
    };
    std::vector<double> floor, odbcBase, nativeList, nativeExport, odbcList, odbcExport;
    const QString query = exportQuery(QStringLiteral("ERPDB.") + kind.sourceTable);
    // Each run takes all six measurements in the same order, so every median draws on every run.
    for (int i = 0; i < runs; ++i) {
        floor.push_back(libpqFloor(schemas, query));
        odbcBase.push_back(odbcFloor(schemas, query));
        nativeList.push_back(list(nativeToolkit, rows));
        nativeExport.push_back(exportTo(nativeToolkit));
        odbcList.push_back(list(odbcToolkit, rows));
        odbcExport.push_back(exportTo(odbcToolkit));
    }
    // Each line compares one median with the median of the floor it is set beside.
    const auto line = [&out](const char* what, const std::vector<double>& times,
                             const char* floorName, const std::vector<double>& floorTimes) {
        const double base = Bench::median(floorTimes);
        out << QStringLiteral("%1 %2 ms: %3 x the %4 floor (%5 ms)\n")
                   .arg(QLatin1String(what))
                   .arg(Bench::median(times), 0, 'f', 0)
                   .arg(Bench::median(times) / base, 0, 'f', 2)
                   .arg(QLatin1String(floorName))
                   .arg(base, 0, 'f', 0);
    };
    line("list, native       ", nativeList, "libpq", floor);
    line("export, native     ", nativeExport, "libpq", floor);
    line("list, ODBC         ", odbcList, "ODBC", odbcBase);
    line("export, ODBC       ", odbcExport, "ODBC", odbcBase);
    // The ODBC floor beside libpq's shows what the driver adds before the tool's own code.
    line("ODBC floor         ", odbcBase, "libpq", floor);
    out.flush();
}

void measureOdbcImport(QTextStream& out, Bench::PostgresqlSchemas& schemas, const QString& file) {
    auto native = schemas.connect(false);
    auto odbc = schemas.connect(true);
    Mapping::Toolkit nativeToolkit(*native, QLatin1String(SchemaFiles::erpSchema));
    Mapping::Toolkit odbcToolkit(*odbc, QLatin1String(SchemaFiles::erpSchema));
    // Company 2 is emptied before the timer starts, so the clearing is never part of an import's
    // time.
    const auto import = [&](Mapping::Toolkit& toolkit) {
        emptyCompany2(schemas);
        return milliseconds([&] {
            QFile csv(file);
            csv.open(QIODevice::ReadOnly);
            if (!MappingCsv::importMappings(toolkit, &kind, 2, csv).written)
                qFatal("the import wrote nothing");
        });
    };
    std::vector<double> nativeTimes, odbcTimes;
    // Native and ODBC imports alternate within every run.
    for (int i = 0; i < runs; ++i) {
        nativeTimes.push_back(import(nativeToolkit));
        odbcTimes.push_back(import(odbcToolkit));
    }
    emptyCompany2(schemas);
    out << QStringLiteral("import, ODBC %1 ms, native %2 ms: %3 x\n")
               .arg(Bench::median(odbcTimes), 0, 'f', 0)
               .arg(Bench::median(nativeTimes), 0, 'f', 0)
               .arg(Bench::median(odbcTimes) / Bench::median(nativeTimes), 0, 'f', 2);
    out.flush();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const QHash<QString, QString> server = Bench::takeServerOption(arguments);
    // With no count given, SQLite uses 1,000,000 rows and a server 100,000. An explicit N
    // overrides both.
    const int rows =
        arguments.isEmpty() ? (server.isEmpty() ? 1000000 : 100000) : arguments.first().toInt();
    QTextStream out(stdout);
    out << "Medians of " << runs << " runs, interleaved, " << rows << " rows of one kind.\n";
    // Both CSV files and the workbook live in this directory, which QTemporaryDir removes at the
    // end of main.
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("tool.csv"));
    const QString shellFile = files.filePath(QStringLiteral("shell.csv"));
    // SQLite stops after the file measurements. The server reads and the ODBC import exist only on
    // PostgreSQL.
    if (server.isEmpty()) {
        Bench::SqliteSchemas schemas(SchemaFiles::History::NotRecorded);
        fill(schemas, rows);
        out << "SQLite, beside sqlite3:\n";
        measureFiles(out, schemas, sqliteExportScript(schemas, shellFile), sqliteImportScript(file),
                     file, shellFile, rows);
        return 0;
    }
    Bench::PostgresqlSchemas schemas(server, SchemaFiles::History::NotRecorded,
                                     QStringLiteral("csv"));
    fill(schemas, rows);
    out << "PostgreSQL, beside psql:\n";
    measureFiles(out, schemas, psqlExportScript(shellFile), psqlImportScript(file), file, shellFile,
                 rows);
    // Runs on the rows fill() wrote, with company 2 left empty by measureFiles.
    measureServerReads(out, schemas, rows);
    // Reads file, the tool's CSV that measureFiles last wrote.
    measureOdbcImport(out, schemas, file);
    return 0;
}
