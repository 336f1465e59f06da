// app/: the window and its start-up.
#pragma once

#include "coverage_progress.h"
#include "mapping_toolkit.h"

#include <QDialog>

#include <functional>
#include <optional>

class ProgressChart;
class QComboBox;
class QLabel;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

// Where each company stands: every company against the nine kinds, each cell the share of
// the kind's Quendal codes the company maps, coloured by it and with the numbers written
// ("3 / 5 (60 %)"). Sorted by company or by a kind's share from the column titles; a cell
// chosen by double-click or Intro closes the dialog with that company and kind, for the
// window to show their codes still unmapped. Below, the mapped codes over time of the company
// of the current row, of every kind or of the one chosen (cbProgreso), from the history.
class CoverageDialog : public QDialog {
    Q_OBJECT
public:
    // How a company's progress is read: of one kind, or of all without one.
    using ProgressReader = std::function<Mapping::MappedProgress(qint32, const EquivalenceKind*)>;

    CoverageDialog(QWidget* owner, const Mapping::CoverageMatrix& matrix, ProgressReader progressOf,
                   bool historyKept);

    struct Choice {
        qint32 company;
        const EquivalenceKind* kind;
    };
    // The cell the user chose, once the dialog was accepted by choosing one.
    std::optional<Choice> choice() const { return choice_; }

    // The cells as shown, row by row, after the company's name: their texts.
    QList<QStringList> shownRows() const;
    // The progress shown below the table.
    const ProgressChart& progressChart() const { return *chart_; }

private:
    void choose(const QModelIndex& index);
    // The progress of the current row's company, of the kind the chooser names.
    void showProgress();

    const Mapping::CoverageMatrix& matrix_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* sorted_;
    QTableView* table_;
    ProgressReader progressOf_;
    bool historyKept_;
    QComboBox* progressKind_;
    ProgressChart* chart_;
    QLabel* progressText_;
    std::optional<Choice> choice_;
};

class TModuloDados;

// Shows the coverage summary of the session's database, with each company's progress; a cell
// chosen hands its company and kind to `showUnmapped`. Throws DatabaseError.
void showCoverageSummary(QWidget* owner, TModuloDados& module,
                         const std::function<void(qint32, const EquivalenceKind&)>& showUnmapped);
