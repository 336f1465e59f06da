// app/: the window and its start-up.
#pragma once

#include "history.h"

#include <QDialog>
#include <functional>

class DateFilterEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;

// The history of one page's mappings of one company, newest first: when, who, what (alta,
// cambio, baja) and the values before and after with their Quendal names. Filters by a text
// found without regard to case or accents, by user and by a range of dates; reads older
// records a page at a time. "Restaurar" puts back what the chosen baja or cambio changed,
// after asking, as a save writes; the list is read again, and so is the window's page
// (`restored`). Failures go to the default error box.
class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    HistoryDialog(QWidget* owner, Mapping::History& history, const EquivalenceKind& kind,
                  qint32 company, const QString& companyName, std::function<void()> restored);

    // The records shown, as their rows read.
    QList<QStringList> shownRows() const;
    // Reads the list again from the newest record, with the filters as they stand.
    void readAgain();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The columns fitted to what they show, within the view's width.
    void fitColumns();
    Mapping::HistoryFilter filter() const;
    void show(const Mapping::HistoryPage& page);
    void readOlder();
    void restoreChosen();
    void followChoice();
    const Mapping::HistoryRecord* chosen() const;

    Mapping::History& history_;
    const EquivalenceKind& kind_;
    qint32 company_;
    std::function<void()> restored_;
    QList<Mapping::HistoryRecord> records_;
    std::optional<qint64> olderThan_;
    QLabel* summary_;
    QLineEdit* text_;
    QLineEdit* user_;
    DateFilterEdit* since_;
    DateFilterEdit* until_;
    QStandardItemModel* model_;
    QTableView* table_;
    QPushButton* restore_;
    QPushButton* older_;
    QTimer* typing_;
    bool tried_ = false; // a restore was asked for and tried since the list was read
};
