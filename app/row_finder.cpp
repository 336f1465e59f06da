/*
 * Folds every cell of a model into one string, keeping each row's start offset beside it, and
 * searches that string for the folded text. next rebuilds the buffer when it was invalidated or
 * the model's row count differs. It then maps a match's offset back to its row by binary search.
 */
#include "row_finder.h"

#include "spanish_text.h"

#include <QAbstractItemModel>

#include <algorithm>

void RowFinder::build(const QAbstractItemModel& model) {
    text_.clear();
    rowStarts_.clear();
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    rowStarts_.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        rowStarts_.push_back(text_.size());
        for (int column = 0; column < columns; ++column) {
            // A separator no text holds keeps a match from spanning two cells.
            text_ += SpanishText::folded(model.index(row, column).data().toString()).toStdString();
            text_ += '\x1f';
        }
        text_ += '\n';
    }
    built_ = true;
}

int RowFinder::next(const QAbstractItemModel& model, const QString& text, int after) {
    const std::string needle = SpanishText::folded(text).toStdString();
    if (needle.empty() || model.rowCount() == 0)
        return -1;
    if (!built_ || int(rowStarts_.size()) != model.rowCount())
        build(model);
    // upper_bound finds the first row that starts after the match, and the row before it holds the
    // match. With starts 0, 12 and 30, a match at 15 gives index 2, so row 1.
    const auto rowOf = [this](size_t position) {
        return int(std::upper_bound(rowStarts_.cbegin(), rowStarts_.cend(), position) -
                   rowStarts_.cbegin()) -
               1;
    };
    const int rows = int(rowStarts_.size());
    // A negative `after`, or one on the last row, starts the search at row 0. Otherwise the search
    // starts at the next row, and a miss from there retries from the top, which wraps the search
    // round.
    const int first = after + 1 >= rows || after < 0 ? 0 : after + 1;
    size_t found = text_.find(needle, rowStarts_[size_t(first)]);
    if (found == std::string::npos && first > 0)
        found = text_.find(needle);
    return found == std::string::npos ? -1 : rowOf(found);
}
