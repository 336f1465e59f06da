// app/: the window and its start-up.
#pragma once

#include <QString>
#include <string>
#include <vector>

class QAbstractItemModel;

// Finds, in the rows a model shows, the next one whose shown text contains a given text,
// without regard to case or accents ("nandutí" finds "Ñandutí"). The rows' texts are folded
// once, into one buffer, the first time a model's rows are searched after they changed, so
// that each search after that is a scan of memory, fast at a million rows.
class RowFinder {
public:
    // The first row after `after` (wrapping round to the top) that holds `text`; -1 when
    // none does. An empty text finds nothing.
    int next(const QAbstractItemModel& model, const QString& text, int after);
    // Forgets the folded rows: the model's rows changed.
    void invalidate() { built_ = false; }

private:
    void build(const QAbstractItemModel& model);

    bool built_ = false;
    std::string text_;              // every row's folded text, each row ending in '\n'
    std::vector<size_t> rowStarts_; // where each row begins in text_
};
