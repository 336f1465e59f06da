/*
 * Decides from the file's name whether the file is a CSV file or a workbook and lists the matching
 * choices: the workbook's sheet names, or the names of the encodings MappingCsv offers. choose
 * maps an index back onto the read options.
 */
#include "reading_choices.h"

ReadingChoices::ReadingChoices(QFile& file)
    : format_(Workbook::formatOfName(file.fileName())) {
    if (workbook()) {
        names_ = Workbook::sheetNames(file, format_);
        return;
    }
    for (const MappingCsv::EncodingChoice& choice : MappingCsv::encodingChoices())
        names_ << choice.name;
}

QString ReadingChoices::label() const {
    return workbook() ? QStringLiteral("Hoja:") : QStringLiteral("Codificación:");
}

void ReadingChoices::choose(int index, MappingCsv::ReadOptions& reading) const {
    reading.format = format_;
    if (workbook())
        reading.sheet = names_.value(index);
    else
        reading.encoding = MappingCsv::encodingChoices().value(index).encoding;
}
