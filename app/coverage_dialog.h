// app/: the window and its start-up.
#pragma once

#include "mapping_toolkit.h"

#include <QDialog>

#include <optional>

class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

// Where each company stands: every company against the nine kinds, each cell the share of
// the kind's Quendal codes the company maps, coloured by it and with the numbers written
// ("3 / 5 (60 %)"). Sorted by company or by a kind's share from the column titles; a cell
// chosen by double-click or Intro closes the dialog with that company and kind, for the
// window to show their codes still unmapped.
class CoverageDialog : public QDialog {
    Q_OBJECT
public:
    CoverageDialog(QWidget* owner, const Mapping::CoverageMatrix& matrix);

    struct Choice {
        qint32 company;
        const EquivalenceKind* kind;
    };
    // The cell the user chose, once the dialog was accepted by choosing one.
    std::optional<Choice> choice() const { return choice_; }

    // The cells as shown, row by row, after the company's name: their texts.
    QList<QStringList> shownRows() const;

private:
    void choose(const QModelIndex& index);

    const Mapping::CoverageMatrix& matrix_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* sorted_;
    QTableView* table_;
    std::optional<Choice> choice_;
};
