// app/: the window and its start-up.
#pragma once

#include "dataset.h"

#include <QLineEdit>

class DataSource;

// A text field that always shows one field of its dataset's current record. It accepts
// only what the field can hold (a sign and digits for an integer, at most the field's
// size for text); typing into it while the dataset is browsed puts the dataset into
// edit state. It hands its text to the field when it loses the focus and before a post.
class DataBoundEdit : public QLineEdit, public RecordEditor {
    Q_OBJECT
public:
    DataBoundEdit(const QString& name, DataSource& source, const QString& fieldName,
                  QWidget* parent);
    ~DataBoundEdit() override;

    void updateRecord() override;
    Field& field() const { return field_; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void startEditing();
    Dataset& dataset_;
    Field& field_;
    bool modified_ = false;
};
