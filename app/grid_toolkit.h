// app/: the window and its start-up.
#pragma once

#include "row_finder.h"

#include <QFile>
#include <QObject>

#include <functional>

class Dataset;
class DatasetGrid;
class QAction;
class QLineEdit;
class QMenu;
class TModuloDados;
struct EquivalenceKind;
struct EquivalencePage;

namespace Mapping {
class Toolkit;
}

// The mapping toolkit on one equivalence page, from its grid's context menu (right click, the
// menu key, or Shift+F10 while the page is shown): find a row (also Ctrl+F), the codes still
// unmapped, the coverage of every company and kind, the orphan mappings, copying from another
// company, CSV out and in, the mapping assistant, the history of the page's mappings with putting a
// change back. The entries are off while a record is pending and while no company is selected. What
// is written is written all or nothing, and the page is read again after it, as after a save.
// Failures go to the default error box.
class GridToolkit : public QObject {
    Q_OBJECT
public:
    // `showUnmappedOf` takes the window to a company's page of a kind and shows its codes still
    // unmapped: what a cell chosen in the coverage summary asks for.
    GridToolkit(const EquivalencePage& page, const EquivalenceKind& kind, TModuloDados& module,
                QWidget* window,
                std::function<void(qint32, const EquivalenceKind&)> showUnmappedOf);

    QMenu* menu() const { return menu_; }
    // "Códigos sin equivalencia…" of the page's kind for the company selected.
    void showUnmapped();

protected:
    // Escape in the find box closes it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void popUp(const QPoint& globalPosition);
    void updateEntries();
    void openFind();
    void findNext(bool fromCurrent);
    void showCoverage();
    void showCoverageSummary();
    void showOrphans();
    void copyFromCompany();
    void exportCsv();
    void importCsv();
    void showHistory();
    void runAssistant();
    // The toolkit on the session's connection; throws Error when it cannot be had.
    Mapping::Toolkit toolkit() const;
    // Asks for a CSV file to read and opens it: false when the user chose none. Throws Error
    // naming why the file cannot be read.
    bool openChosenCsv(const QString& title, QFile& file) const;
    void reread();

    Dataset& dataset_;
    DatasetGrid* grid_;
    const EquivalenceKind& kind_;
    TModuloDados& module_;
    QWidget* window_;
    std::function<void(qint32, const EquivalenceKind&)> showUnmappedOf_;
    QMenu* menu_;
    QList<QAction*> entries_;
    QAction* history_;
    // Whether the database keeps history, as last found, and on which connection.
    QString historyMissing_;
    quint64 historyKnownFor_ = 0;
    QLineEdit* findBox_;
    RowFinder finder_;
};
