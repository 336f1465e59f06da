// How the window copes with large tables: selecting a company whose pages hold N rows each,
// then scrolling the product-discount grid from top to bottom a page at a time, painting
// every step. Run on demand:  build/bench/bench_page_scroll [N]   (default 100000)
#include "dataset_grid.h"
#include "demo_data.h"
#include "form_main.h"
#include "guarded_application.h"
#include "lookup_combo_box.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication application(argc, argv);
    loadWindowFonts();
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;

    QTemporaryDir dir;
    SchemaFiles::createSchemas(dir.path());
    SqliteFolderTarget target(dir.path());
    DemoData::writeBulkData(target, rows);
    RegFileRegistry registry(dir.filePath(QStringLiteral("none.reg")));
    TModuloDados module(registry);
    TFormMain window(module);
    window.show();
    QCoreApplication::processEvents();
    window.findChild<QLineEdit*>(QStringLiteral("edDatabase"))
        ->setText(QStringLiteral("sqlite:") + dir.path());
    window.findChild<QLineEdit*>(QStringLiteral("edtBaseQuendal"))
        ->setText(QStringLiteral("ERPDB"));
    window.findChild<QPushButton*>(QStringLiteral("btConectar"))->click();
    auto* combo = window.findChild<LookupComboBox*>(QStringLiteral("comboEmpresa"));
    emit combo->activated(combo->findText(QStringLiteral("Empresa de prueba")));

    QTextStream out(stdout);
    QElapsedTimer timer;
    timer.start();
    window.findChild<QPushButton*>(QStringLiteral("btnSelEmpresa"))->click();
    auto* grid = window.findChild<DatasetGrid*>(QStringLiteral("dbgrdProd"));
    grid->viewport()->grab();
    out << rows << " rows a table: company selected and first grid painted in " << timer.elapsed()
        << " ms\n";

    QScrollBar* bar = grid->verticalScrollBar();
    int steps = 0;
    qint64 slowest = 0;
    timer.start();
    while (bar->value() < bar->maximum()) {
        QElapsedTimer step;
        step.start();
        bar->setValue(bar->value() + bar->pageStep());
        grid->viewport()->grab();
        slowest = std::max(slowest, step.nsecsElapsed());
        ++steps;
    }
    const qint64 total = timer.nsecsElapsed();
    out << "scrolled to the bottom in " << steps << " pages: " << total / 1000000 << " ms, "
        << QString::number(total / 1e3 / std::max(steps, 1), 'f', 0) << " us a page on average, "
        << QString::number(slowest / 1e3, 'f', 0) << " us the slowest\n";
    timer.start();
    bar->setValue(0);
    grid->viewport()->grab();
    out << "jump back to the top: " << timer.nsecsElapsed() / 1000 << " us\n";
    return 0;
}
