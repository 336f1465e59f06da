// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include "history.h"
#include "mapping_toolkit.h"

#include <QDateTime>
#include <QList>

namespace Mapping {

// How many of a kind's Quendal codes a company had mapped, after a change of its history.
struct ProgressPoint {
    QDateTime when;
    qint64 mapped = 0;
};

struct MappedProgress {
    QList<ProgressPoint> points; // oldest first; the first is the count before the oldest change
    qint64 codes = 0;            // the Quendal codes there are now (of every kind, for the total)
};

// A company's mapped Quendal codes over time, as the coverage counts them now (distinct codes
// that still exist in their source), of one kind or, without one, of every kind added up:
// the count now, taken back change by change through the history (an alta, a baja, a cambio
// of code or of company, whoever made it). Without history only the count now. Throws
// DatabaseError.
MappedProgress mappedOverTime(Toolkit& toolkit, History& history, qint32 company,
                              const EquivalenceKind* kind);

} // namespace Mapping
