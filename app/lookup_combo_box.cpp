#include "lookup_combo_box.h"

#include <QWheelEvent>

#include "dataset.h"
#include "event_guard.h"
#include "widgets.h"

#include <QHeaderView>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableView>

LookupComboBox::LookupComboBox(const QString& name, QWidget* parent)
    : QComboBox(parent) {
    setObjectName(name);
    // Not taken by the wheel: a roll over the box must not put the user into it.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this,
            [this](int row) { runGuarded([this, row] { choose(row); }); });
}

void LookupComboBox::setList(DataSource& source, const QString& keyField,
                             const QList<ModelColumn>& columns, int shownColumn,
                             bool synchronised) {
    Dataset& dataset = source.dataSet();
    keyField_ = dataset.fieldByName(keyField).index();
    synchronised_ = synchronised;
    model_ = new DatasetTableModel(dataset, columns, this);
    {
        const QSignalBlocker blocker(this);
        setModel(model_);
        setModelColumn(shownColumn);
    }
    // The box keeps its value while the list is closed and reopened.
    connect(model_, &QAbstractItemModel::modelReset, this, &LookupComboBox::listReset);
    showValue();
}

void LookupComboBox::showPopup() {
    // The table that drops down is made when first wanted: a window holds several boxes that
    // may never open.
    if (model_ && !tableMade_) {
        auto* list = new QTableView(this);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->verticalHeader()->hide();
        list->horizontalHeader()->setStretchLastSection(true);
        keepTitleBeginnings(list->horizontalHeader());
        list->setShowGrid(false);
        const QSignalBlocker blocker(this);
        setView(list);
        tableMade_ = true;
    }
    QComboBox::showPopup();
}

int LookupComboBox::rowOfValue() const {
    if (!model_ || value_.isNull())
        return -1;
    if (!keysIndexed_) {
        const Dataset& dataset = model_->dataset();
        rowOfKey_.clear();
        rowOfKey_.reserve(dataset.recordCount());
        // The first row of a key, as a scan from the top would find it.
        for (int row = dataset.recordCount() - 1; row >= 0; --row) {
            bool null = false;
            const qint32 key = dataset.integerAt(row, keyField_, &null);
            if (!null)
                rowOfKey_.insert(key, row);
        }
        keysIndexed_ = true;
    }
    bool isNumber = false;
    const qlonglong key = value_.toLongLong(&isNumber);
    return isNumber ? rowOfKey_.value(key, -1) : -1;
}

void LookupComboBox::listReset() {
    keysIndexed_ = false;
    // A list read again starts at its first record; synchronised, it goes back to the
    // entry the box shows, so that both name the same one.
    const int row = rowOfValue();
    if (synchronised_ && row >= 0)
        model_->dataset().moveTo(row);
    showValue();
}

void LookupComboBox::bindField(DataSource& source, const QString& fieldName) {
    boundDataset_ = &source.dataSet();
    boundField_ = &boundDataset_->fieldByName(fieldName);
    connect(boundDataset_, &Dataset::rowsReset, this, &LookupComboBox::showField);
    connect(boundDataset_, &Dataset::currentChanged, this, &LookupComboBox::showField);
    connect(boundDataset_, &Dataset::recordChanged, this, &LookupComboBox::showField);
    connect(boundDataset_, &Dataset::stateChanged, this, &LookupComboBox::showField);
    showField();
}

void LookupComboBox::showField() {
    setValue(boundField_->value());
}

void LookupComboBox::setValue(const QVariant& value) {
    value_ = value;
    showValue();
}

void LookupComboBox::showValue() {
    const int row = rowOfValue();
    const QSignalBlocker blocker(this);
    setCurrentIndex(row);
}

void LookupComboBox::choose(int row) {
    if (!model_ || row < 0)
        return;
    // The box shows the value it holds afterwards, also when the choice was refused.
    const auto show = qScopeGuard([this] { showValue(); });
    Dataset& dataset = model_->dataset();
    const QVariant key = dataset.valueAt(row, keyField_);
    if (boundDataset_) {
        if (!boundDataset_->isEditing())
            boundDataset_->edit();
        boundField_->setValue(key);
    }
    value_ = key;
    if (synchronised_)
        dataset.moveTo(row);
}

void LookupComboBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
