// app/: the window and its start-up.
#pragma once

#include "assistant.h"
#include "reading_choices.h"

#include <QDialog>
#include <QFile>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The mapping assistant on one page: the other system's codes of a file that the company does
// not map yet, each with its best proposal ticked or not, the other proposals in the row's
// drop-down, and the score. "Marcar ≥ N" ticks every row at or above a score; "Agregar
// marcadas" adds the ticked rows in one transaction under the import's rules (none when any is
// refused: the reasons are told and the dialog stays). The file is read again when another
// encoding is chosen. Failures go to the default error box.
class AssistantDialog : public QDialog {
    Q_OBJECT
public:
    AssistantDialog(QWidget* owner, Mapping::Assistant& assistant, const EquivalenceKind& kind,
                    qint32 company, QFile& file);

    // The rows as shown: ticked ("x" or blank), the other system's code and name, the proposal
    // chosen ("12 - Name") and its score.
    QList<QStringList> shownRows() const;
    // How many mappings the last accepted addition wrote.
    qint64 added() const { return added_; }

private:
    // Reads the file again: a CSV file in the encoding of that index, a workbook's sheet of it.
    void read(int choice);
    void show(const Mapping::SuggestionReport& report);
    void tickAtLeast(int score);
    void addTicked();
    void followChoice(int row);

    Mapping::Assistant& assistant_;
    const EquivalenceKind& kind_;
    qint32 company_;
    QFile& file_;
    ReadingChoices choices_;
    QList<Mapping::Suggestion> suggestions_;
    qint64 added_ = 0;
    QLabel* summary_;
    QComboBox* encoding_; // or the sheet, for a workbook
    QSpinBox* least_;
    QTableWidget* table_;
    QPushButton* accept_;
};
