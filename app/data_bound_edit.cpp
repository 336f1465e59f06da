/*
 * A QLineEdit bound to one field of a data source's dataset: it shows the field's value, puts the
 * dataset into editing on the first keystroke, and writes its text back when it loses focus or
 * when updateRecord is called. modified_ marks typed text not yet written. The dataset's signals
 * redisplay the field, except that recordChanged on the current record leaves pending typing
 * alone. The edit registers with the dataset in the constructor and unregisters in the destructor.
 */
#include "data_bound_edit.h"

#include "event_guard.h"

#include <QRegularExpressionValidator>

DataBoundEdit::DataBoundEdit(const QString& name, DataSource& source, const QString& fieldName,
                             QWidget* parent)
    : QLineEdit(parent)
    , dataset_(source.dataSet())
    , field_(dataset_.fieldByName(fieldName)) {
    setObjectName(name);
    if (field_.type() == FieldType::Integer) {
        // Eleven characters: a sign and the ten digits of the largest 32-bit integers.
        setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[+-]?[0-9]{0,10}")), this));
    } else {
        setMaxLength(field_.size());
    }
    dataset_.addEditor(this);
    connect(&dataset_, &Dataset::currentChanged, this, &DataBoundEdit::showField);
    connect(&dataset_, &Dataset::rowsReset, this, &DataBoundEdit::showField);
    connect(&dataset_, &Dataset::stateChanged, this, &DataBoundEdit::showField);
    connect(&dataset_, &Dataset::recordChanged, this, [this](int index) {
        // Only a change to the current record is shown, and only when nothing typed is waiting to
        // be written.
        if (index == dataset_.currentIndex() && !modified_)
            showField();
    });
    connect(this, &QLineEdit::textEdited, this, [this] { runGuarded([this] { startEditing(); }); });
    showField();
}

DataBoundEdit::~DataBoundEdit() {
    dataset_.removeEditor(this);
}

void DataBoundEdit::showField() {
    modified_ = false;
    setText(field_.asString());
}

void DataBoundEdit::startEditing() {
    if (dataset_.state() == DatasetState::Browse || !dataset_.isActive()) {
        // edit() can emit stateChanged, whose showField would replace the text with the stored
        // value, so the typed text is saved here and put back after.
        const QString typed = text();
        try {
            dataset_.edit();
        } catch (const std::exception&) {
            // Edited all the same (the server away): what was typed stays. Otherwise the record
            // could not be edited: show it as it is. Then report why.
            if (dataset_.isEditing()) {
                setText(typed);
                modified_ = true;
            } else {
                showField();
            }
            throw;
        }
        setText(typed);
    }
    modified_ = true;
}

void DataBoundEdit::updateRecord() {
    // Writes nothing unless the text was typed since it was last shown or written.
    if (!modified_)
        return;
    field_.setAsString(text());
    modified_ = false;
}

void DataBoundEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    runGuarded([this] { updateRecord(); });
}
