// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include "csv_files.h"
#include "mapping_toolkit.h"
#include "name_matching.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace Mapping {

// A Quendal code proposed for a code of the other system, with how sure the proposal is.
struct Proposal {
    qint32 quendalCode = 0;
    QString quendalName;
    int score = 0;     // 0 to 100
    bool tied = false; // the best, matched as well by the next: no answer to take as it is
};

// Proposes Quendal codes of one kind for the other system's codes from their names: the
// names' words weighed by what each tells among the Quendal names (NameMatching::Index), and
// the codes themselves when they are equal (also after the padding a code list shows, "001"
// for 1). The name decides: a name that shares no word with a Quendal name (nor that word
// misspelt) gets no proposal of it, whatever its code, and a code equal to the other system's
// only breaks a tie between names that match as well. The best's score falls by what it lacks
// of a lead of 10 over the next; a best within 5 of the next is a tie, said so
// (Proposal::tied), the lower Quendal code first every time. Never proposes a Quendal code
// that the kind maps once and the company has mapped already.
class Proposer {
public:
    // `codes`: the kind's Quendal codes with their names; `taken`: those not to propose.
    Proposer(const EquivalenceKind& kind, const QList<QuendalCode>& codes, QSet<qint32> taken);

    // Up to `count` proposals, best first; none when no name is at all alike.
    QList<Proposal> propose(const QVariant& otherCode, const QString& otherName,
                            int count = 3) const;

private:
    const EquivalenceKind& kind_;
    QList<QuendalCode> codes_;
    QSet<qint32> taken_;
    NameMatching::Index index_;
    QHash<qint32, int> entryOfCode_;
};

// What the assistant proposes for one code of the other system's list.
struct Suggestion {
    QVariant otherCode;
    QString otherName;
    qint64 line = 0;
    QList<Proposal> proposals; // best first, at most three; none when nothing is alike
};

struct SuggestionReport {
    QList<Suggestion> suggestions; // the codes not mapped yet, in the file's order
    qint64 codes = 0;              // codes read from the file
    qint64 alreadyMapped = 0;      // of them, those the company maps already
    QList<MappingCsv::RejectedLine> rejected;
    QStringList warnings; // about the whole list: columns not read
};

// The mapping assistant: reads the other system's own list of its codes of a kind and proposes
// the mappings a person then reviews; adds those the person accepts.
class Assistant {
public:
    explicit Assistant(Toolkit& toolkit);

    // Proposals for every code of the list that the company does not map yet. Throws
    // DatabaseError, or cancelled() when the progress stops it.
    SuggestionReport suggest(const EquivalenceKind& kind, qint32 company,
                             const MappingCsv::CodeList& list, const Progress& progress = {});
    // Reads the list from a CSV file or a workbook first (MappingCsv::readCodeList).
    SuggestionReport suggest(const EquivalenceKind& kind, qint32 company, QIODevice& in,
                             const MappingCsv::ReadOptions& reading, const Progress& progress = {});

    // What adding the accepted mappings did.
    struct Acceptance {
        QList<Refusal> refused; // with any, nothing was written
        qint64 added = 0;
        qint64 alreadyThere = 0; // stored so already: left as they are
    };
    // Adds the accepted mappings of the company in one transaction, checked first by the
    // import's rules. Throws DatabaseError, or cancelled().
    Acceptance accept(const EquivalenceKind& kind, qint32 company,
                      const QList<Equivalence>& accepted, const Progress& progress = {});

private:
    Toolkit& toolkit_;
};

} // namespace Mapping
