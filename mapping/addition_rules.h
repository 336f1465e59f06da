// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include "code_index.h"
#include "mapping_toolkit.h"

#include <QHash>
#include <QSet>

namespace Mapping {

// What may be added to one company's mappings of one kind: the checks that a copy, an import
// and every other way of adding mappings make before anything is written, with the reasons
// in Spanish. It reads what the database holds once; then each candidate accepted counts as
// held for the next, so a batch is checked as it would stand once written.
class AdditionRules {
public:
    enum class Verdict {
        Accepted,     // may be added
        AlreadyThere, // the company maps the code so already: nothing to add
        Refused,      // may not be added; the reason says why
    };
    struct Decision {
        Verdict verdict = Verdict::Accepted;
        QString reason;
    };

    // Reads the kind's Quendal codes and the company's mappings of the kind.
    AdditionRules(Toolkit& toolkit, const EquivalenceKind& kind, qint32 company);

    // In this order: the other system's code mapped already (the same way: AlreadyThere;
    // otherwise: refused), a Quendal code that does not exist, a Quendal code mapped already
    // where the kind maps it once.
    // A candidate read from a file gives its `line` (from 1): then, before all that, a code the
    // file offered before on another line is refused, whatever became of it there (a Quendal
    // code only where the kind maps it once).
    Decision check(const Equivalence& candidate, qint64 line = 0);
    // Why a file's other-system code is refused on a line after `firstLine`, where it stood
    // first: the same words for every file that lists codes.
    static QString repeatedOtherCode(const QVariant& code, qint64 firstLine);

private:
    // An other-system code held: mapped to a Quendal code, by the database or by an accepted
    // candidate; or only offered on a line of the file.
    struct OtherCode {
        qint32 quendalCode = 0;
        qint64 offeredOn = 0; // the file's line, 0 when not offered by the file
    };
    // A Quendal code of a kind that maps it once.
    struct QuendalCode {
        QVariant otherCode;   // mapped to it, by the database or an accepted candidate; or null
        qint64 offeredOn = 0; // as above
    };

    const EquivalenceKind& kind_;
    QSet<qint32> known_;
    CodeIndex<OtherCode> mapped_;
    QHash<qint32, QuendalCode> mappedQuendal_; // only where the kind maps a Quendal code once
};

} // namespace Mapping
