// Time of one save on each page as the window makes it (post, the after-post re-read where
// the page has one, then the record controller's re-read), beside the engine doing the same
// work through SQLite's own interface: insert, commit, and read the page's statement again.
// Run on demand:  build/bench/bench_save [N]   (N rows a table, default 100000)
#include "demo_data.h"
#include "logon_presets.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "schema_files.h"
#include "schema_target.h"
#include "sqlite_connection.h"
#include "statement_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>

namespace {

// Seven saves a dataset, so the median is the fourth value once sorted.
constexpr int runs = 7;

// Taken by value so sorting leaves the caller's vector alone; the upper middle is returned, index
// 3 of 7.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The engine alone: one connection, the same statements, every value of every row read.
class Engine {
public:
    // One connection to the QUENDAL_INTEGRA file with ERPDB attached under the name the pages'
    // statements use, and the Oracle-style functions registered so those statements run here as
    // they do in the tool.
    explicit Engine(const QString& folder) {
        sqlite3_open_v2(QFile::encodeName(SchemaFiles::schemaFile(folder, "QUENDAL_INTEGRA")),
                        &database_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        registerOracleFunctions(database_);
        const QByteArray attach =
            "ATTACH '" + QFile::encodeName(SchemaFiles::schemaFile(folder, "ERPDB")) + "' AS ERPDB";
        sqlite3_exec(database_, attach.constData(), nullptr, nullptr, nullptr);
    }
    ~Engine() { sqlite3_close(database_); }

    // Insert and commit in one BEGIN IMMEDIATE transaction, then the page's statement read again,
    // the engine's counterpart of post and refresh.
    void save(const QString& table, const QStringList& columns, const QList<int>& values,
              const QString& text, const QList<QVariant>& binds) {
        sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // One bind mark for each column.
        QStringList marks(columns.size(), "?");
        run(QString("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, columns.join(", "), marks.join(", ")),
            QList<QVariant>(values.cbegin(), values.cend()));
        sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr);
        run(text, binds);
    }

private:
    // Prepares the text, binds every value as a 64-bit integer from position 1, and steps through
    // every row.
    void run(const QString& text, const QList<QVariant>& binds) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray utf8 = text.toUtf8();
        sqlite3_prepare_v2(database_, utf8.constData(), int(utf8.size()), &statement, nullptr);
        for (int i = 0; i < binds.size(); ++i)
            sqlite3_bind_int64(statement, i + 1, binds.at(i).toLongLong());
        const int columns = sqlite3_column_count(statement);
        qint64 sum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                    sum += sqlite3_column_bytes(statement, c) + *sqlite3_column_text(statement, c);
                else
                    sum += sqlite3_column_int64(statement, c);
            }
        }
        sqlite3_finalize(statement);
        sink_ += sum;
    }

    sqlite3* database_ = nullptr;
    // Running total of what run read, kept so the reads have a use.
    qint64 sink_ = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    SchemaFiles::createSchemas(dir.path());
    SqliteFolderTarget target(dir.path());
    DemoData::writeBulkData(target, rows);
    RegFileRegistry registry(dir.filePath("none.reg"));
    TModuloDados module(registry);
    module.setBaseDados("ERPDB");
    module.conectarBase("sqlite:" + dir.path(), LogonPresets::userName, LogonPresets::password);
    module.setCodigoEmpresa(1);
    // The tool's datasets are open for company 1 before the engine connects to the same files.
    module.OpenTables();
    Engine engine(dir.path());

    QTextStream out(stdout);
    out << rows << " rows a table; medians of " << runs << " saves\n";
    out << "dataset        tool ms  engine ms  ratio\n";
    // Each save, the tool's and the engine's alike, takes the next code, so no two inserts of this
    // run share one.
    int next = 3000000;
    for (Dataset* ds :
         {&module.ODSDePr, &module.ODSVaRi, &module.ODSEnti, &module.ODSLoca, &module.ODSMerc,
          &module.ODSSilo, &module.odsEQVPLFI, &module.odsEQVESTA, &module.odsEQVMUNI}) {
        // Datasets named odsEQV... have the joined field order given below.
        const bool joined = ds->name().startsWith("odsEQV");
        // Field order: described (other, Quendal, company), joined (Quendal, other, ..., company).
        const int otherField = joined ? 1 : 0;
        const int quendalField = joined ? 0 : 1;
        // A text code is written as S and the code modulo 100000; example: 3000001 becomes S1.
        const bool textCode = ds->fields().at(otherField)->type() == FieldType::Text;
        std::vector<double> tool, alone;
        for (int i = 0; i < runs; ++i) {
            const int code = ++next;
            QElapsedTimer timer;
            timer.start();
            ds->insert();
            ds->fields()
                .at(otherField)
                ->setValue(textCode ? QVariant(QString("S%1").arg(code % 100000)) : QVariant(code));
            ds->fields().at(quendalField)->setValue(code);
            ds->fieldByName("NCODIEMPR").setValue(1);
            ds->post();    // and the after-post re-read of pages 7 to 9
            ds->refresh(); // the record controller's re-read
            tool.push_back(timer.nsecsElapsed() / 1e6);

            // The dataset's statement and binds as they stand after the tool's save are what the
            // engine reads again.
            const PreparedStatement prepared =
                prepareStatement(ds->name(), ds->statementText(), ds->variables());
            const int engineCode = ++next;
            timer.start();
            // With a text code the engine inserts the number into NCODIPLFI beside company 1.
            if (textCode)
                engine.save(ds->updatingTable(), {"NCODIPLFI", "NCODIEMPR"}, {engineCode, 1},
                            prepared.text, prepared.binds);
            else
                engine.save(ds->updatingTable(),
                            {ds->fields().at(otherField)->name(),
                             ds->fields().at(quendalField)->name(), "NCODIEMPR"},
                            {engineCode, engineCode, 1}, prepared.text, prepared.binds);
            alone.push_back(timer.nsecsElapsed() / 1e6);
        }
        // The ratio is tool over engine: above 1 means the tool took longer than the engine alone.
        out << ds->name().leftJustified(13)
            << QString::number(median(tool), 'f', 1).rightJustified(9)
            << QString::number(median(alone), 'f', 1).rightJustified(11)
            << QString::number(median(tool) / median(alone), 'f', 2).rightJustified(7) << '\n';
        out.flush();
    }
    return 0;
}
