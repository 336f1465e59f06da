// app/: the window and its start-up.
#pragma once

#include "csv_files.h"

#include <QFile>
#include <QStringList>

// What a chosen file offers to choose before it is read: a CSV file its encodings, a workbook
// its sheets (the first first).
class ReadingChoices {
public:
    // Lists the workbook's sheets, for a file the name says is one; throws Error for one that
    // is not a readable workbook.
    explicit ReadingChoices(QFile& file);

    bool workbook() const { return format_ != Workbook::FileFormat::Csv; }
    // The chooser's caption: "Hoja:" or "Codificación:".
    QString label() const;
    // What it lists, in order.
    const QStringList& names() const { return names_; }
    // Makes `reading` read the file as the choice of that index says.
    void choose(int index, MappingCsv::ReadOptions& reading) const;

private:
    Workbook::FileFormat format_;
    QStringList names_;
};
