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
    Decision check(const Equivalence& candidate);

private:
    const EquivalenceKind& kind_;
    QSet<qint32> known_;
    CodeIndex<qint32> mapped_;             // other-system code to Quendal code
    QHash<qint32, QString> mappedQuendal_; // Quendal code to other-system code, mapped once
};

} // namespace Mapping
