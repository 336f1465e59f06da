// How the window copes with large tables: selecting a company whose pages hold N rows each,
// then scrolling the product-discount grid from top to bottom a page at a time, painting
// every step, and walking the department page's rows with its lookup box following.
// Run on demand:  build/bench/bench_page_scroll [N]   (default 100000)
#include "bench_schemas.h"
#include "dataset_grid.h"
#include "demo_data.h"
#include "form_main.h"
#include "guarded_application.h"
#include "logon_presets.h"
#include "lookup_combo_box.h"
#include "modulo_dados.h"
#include "page_control.h"
#include "reg_file_registry.h"
#include "row_finder.h"
#include "schema_files.h"
#include "schema_target.h"
#include "start_up.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char* argv[]) {
    // Without a platform chosen by the caller the run goes offscreen, so it needs no display;
    // grab() still paints every widget it is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication application(argc, argv);
    loadWindowFonts();
    // A first argument that is not a number becomes 0 rows through toInt, not the default of
    // 100000.
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;

    QTemporaryDir dir;
    // Schema files, then N demo rows a table, are written into the temporary folder before the
    // data module or window exists, so the logon below finds them filled.
    SchemaFiles::createSchemas(dir.path());
    SqliteFolderTarget target(dir.path());
    DemoData::writeBulkData(target, rows);
    RegFileRegistry registry(dir.filePath(QStringLiteral("none.reg")));
    TModuloDados module(registry);
    TFormMain window(module);
    window.show();
    // Lets the shown window settle before its logon fields are filled as a user would fill them.
    QCoreApplication::processEvents();
    window.findChild<QLineEdit*>(QStringLiteral("edDatabase"))
        ->setText(QStringLiteral("sqlite:") + dir.path());
    window.findChild<QLineEdit*>(QStringLiteral("edtBaseQuendal"))
        ->setText(QStringLiteral("ERPDB"));
    window.findChild<QPushButton*>(QStringLiteral("btConectar"))->click();
    auto* combo = window.findChild<LookupComboBox*>(QStringLiteral("comboEmpresa"));
    // Emitting activated with the company's index stands in for the user picking it; the button
    // click below then selects it.
    emit combo->activated(combo->findText(QStringLiteral("Empresa de prueba")));

    QTextStream out(stdout);
    QElapsedTimer timer;
    qint64 rowsArrived = 0;
    // Stamps the time odsV_CFGESTA resets its rows, taken as the last rows to arrive, so the
    // printed gap is what the window spends between those rows and the painted grid.
    QObject::connect(&module.odsV_CFGESTA, &Dataset::rowsReset,
                     [&] { rowsArrived = timer.nsecsElapsed(); });
    timer.start();
    window.findChild<QPushButton*>(QStringLiteral("btnSelEmpresa"))->click();
    auto* grid = window.findChild<DatasetGrid*>(QStringLiteral("dbgrdProd"));
    // grab() paints the viewport at once, so the timer ends at the first frame rather than at a
    // later paint event.
    grid->viewport()->grab();
    const qint64 painted = timer.nsecsElapsed();
    out << rows << " rows a table: company selected and first grid painted in " << painted / 1000000
        << " ms, of which " << (painted - rowsArrived) / 1000
        << " us after the last rows arrived\n";

    // The click again (after "Cambiar Empresa", which lets the rows go) beside the open alone
    // (carregaEmpresas and OpenTables on a data module of its own), interleaved.
    {
        // A data module of its own with its own settings file, so its open neither shares rows
        // with the window's nor changes the window's settings.
        RegFileRegistry aloneRegistry(dir.filePath(QStringLiteral("alone.reg")));
        TModuloDados alone(aloneRegistry);
        alone.setBaseDados(QStringLiteral("ERPDB"));
        alone.conectarBase(QStringLiteral("sqlite:") + dir.path(), LogonPresets::userName,
                           QString());
        // The same company the window selected, so both read the same rows.
        alone.setCodigoEmpresa(module.CodigoEmpresa());
        std::vector<double> clicks, opens;
        for (int run = 0; run < 5; ++run) {
            // "Cambiar Empresa" lets the window's rows go, so every timed click reads them again.
            window.findChild<QPushButton*>(QStringLiteral("btnAlterarEmpresa"))->click();
            QCoreApplication::processEvents();
            timer.start();
            window.findChild<QPushButton*>(QStringLiteral("btnSelEmpresa"))->click();
            grid->viewport()->grab();
            clicks.push_back(timer.nsecsElapsed() / 1e6);
            // Closing and letting events run frees the module's rows outside the timed span, as
            // the window's rows are freed before its click.
            alone.closeTables();
            QCoreApplication::processEvents();
            timer.start();
            alone.carregaEmpresas();
            alone.OpenTables();
            opens.push_back(timer.nsecsElapsed() / 1e6);
        }
        // Example: a click median of 120 ms beside an open of 100 ms prints 20.0 % on top.
        const double click = Bench::median(clicks), open = Bench::median(opens);
        out << "click to the first row painted " << QString::number(click, 'f', 0)
            << " ms, the open alone " << QString::number(open, 'f', 0)
            << " ms: " << QString::number(100 * (click - open) / open, 'f', 1)
            << " % on top (medians of 5, interleaved)\n";
        out.flush();
    }

    QScrollBar* bar = grid->verticalScrollBar();
    int steps = 0;
    qint64 slowest = 0;
    timer.start();
    // Each step moves one page; setValue clamps at the maximum, so the last step lands on it and
    // the loop ends.
    while (bar->value() < bar->maximum()) {
        QElapsedTimer step;
        step.start();
        bar->setValue(bar->value() + bar->pageStep());
        grid->viewport()->grab();
        slowest = std::max(slowest, step.nsecsElapsed());
        ++steps;
    }
    const qint64 total = timer.nsecsElapsed();
    // max(steps, 1) keeps the average defined when the grid already fits one page and no step was
    // taken.
    out << "scrolled to the bottom in " << steps << " pages: " << total / 1000000 << " ms, "
        << QString::number(total / 1e3 / std::max(steps, 1), 'f', 0) << " us a page on average, "
        << QString::number(slowest / 1e3, 'f', 0) << " us the slowest\n";
    timer.start();
    bar->setValue(0);
    grid->viewport()->grab();
    out << "jump back to the top: " << timer.nsecsElapsed() / 1000 << " us\n";

    // Buscar: a text no row holds makes the finder go through every row.
    RowFinder finder;
    timer.start();
    // No row holds this text, so the finder visits every row before giving up.
    finder.next(*grid->model(), QStringLiteral("no está en ninguna fila"), 0);
    const qint64 firstSearch = timer.nsecsElapsed();
    timer.start();
    // A second text that no row holds times a search that finds the finder's first-search work
    // already done.
    finder.next(*grid->model(), QStringLiteral("tampoco está"), 0);
    out << "find through every row: " << firstSearch / 1000000 << " ms the first time (the rows "
        << "folded once), " << timer.nsecsElapsed() / 1000000 << " ms after that\n";

    // The department page: each row shown moves its lookup box to the row's entry.
    auto* pages = window.findChild<QWidget*>(QStringLiteral("tabDepartamento"));
    auto* lookup = window.findChild<LookupComboBox*>(QStringLiteral("codDepaQuendal"));
    timer.start();
    // Showing the department page and grabbing it times its first paint.
    window.findChild<PageControl*>(QStringLiteral("pgDados"))->setActivePage(pages);
    pages->grab();
    out << "department page shown in " << timer.elapsed() << " ms\n";
    Dataset& departments = module.odsEQVESTA;
    // At most 2000 moves and fewer than the rows there are; example: 100000 records give 2000
    // moves at a stride of 50.
    const int moves = std::min(2000, departments.recordCount() - 1);
    timer.start();
    for (int row = 1; row <= moves; ++row) {
        departments.moveTo(row * (departments.recordCount() / std::max(moves, 1)));
        // Reading the index makes the lookup box's follow of the current record count in the timed
        // loop.
        lookup->currentIndex();
    }
    out << "lookup box following the current record: "
        << QString::number(timer.nsecsElapsed() / 1e3 / std::max(moves, 1), 'f', 1)
        << " us a move over " << moves << " moves\n";
    return 0;
}
