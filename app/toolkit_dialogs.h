// app/: the window and its start-up.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QAbstractItemModel;
class QTableView;

// A summary with what a file holds that is not read told after it: " Aviso: …." each.
QString withWarnings(QString summary, const QStringList& warnings);

// The texts a model shows, row by row: what a dialog's list holds as the user sees it.
QList<QStringList> rowsOf(const QAbstractItemModel& model);

// A table of the toolkit's dialogs: read-only, whole rows selected, titles that keep their
// beginnings.
QTableView* newListTable(QWidget* owner, QAbstractItemModel* model, const QString& name);

// A list the toolkit shows: a summary over a table that sorts by any column, a find box
// that keeps the rows holding its text, and a button that copies the rows shown to the
// clipboard (tab-separated, titles first, as a spreadsheet pastes them).
class ResultsDialog : public QDialog {
    Q_OBJECT
public:
    // `numeric`: the columns that sort as numbers.
    ResultsDialog(QWidget* owner, const QString& title, const QString& summary,
                  const QStringList& columns, const QList<QStringList>& rows,
                  const QList<int>& numeric = {});

    // The rows as shown (found and sorted), as text.
    QList<QStringList> shownRows() const;
    // Copies the rows shown to the clipboard.
    void copyRows() const;

private:
    QStandardItemModel* model_;
    QSortFilterProxyModel* shown_;
    QStringList columns_;
};

// What an operation would write, for the user to confirm: a summary, the lines with what
// would happen to each, and "Aceptar" (when there is something to write) or "Cancelar". A
// chooser above them may change what is shown (the company to copy from).
class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    PreviewDialog(QWidget* owner, const QString& title, const QStringList& columns);

    // A list to choose from above the preview; chosen(index) follows every choice.
    QComboBox* addChooser(const QString& label, const QStringList& items);
    void setPreview(const QString& summary, const QList<QStringList>& rows, bool writable);
    QList<QStringList> rows() const;
    QString summary() const;

signals:
    void chosen(int index);

private:
    QLabel* summary_;
    QTableView* table_;
    QStandardItemModel* model_;
    QPushButton* accept_;
    QStringList columns_;
};
