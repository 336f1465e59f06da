#pragma once

#include "dataset.h"

#include <QStringList>

// The values of one field in every row of a dataset, as text (empty for null).
inline QStringList columnValues(const Dataset& dataset, const QString& field) {
    QStringList values;
    const int index = dataset.fieldByName(field).index();
    for (int row = 0; row < dataset.recordCount(); ++row)
        values << dataset.valueAt(row, index).toString();
    return values;
}
