#include "assistant.h"

#include "addition_rules.h"
#include "code_index.h"

#include <algorithm>

namespace Mapping {
namespace {

// How many names the index hands over to be scored for each code.
constexpr int candidatesScored = 32;
// How far the best must stand above the next for its score to stand as it is.
constexpr double margin = 10.0;

// The other system's code as a number, when it is one ("001" is 1), for comparing with a
// Quendal code.
std::optional<qint64> numberOf(const EquivalenceKind& kind, const QVariant& code) {
    if (kind.otherType == FieldType::Integer)
        return code.toLongLong();
    const QString text = code.toString().trimmed();
    bool isNumber = !text.isEmpty() &&
                    std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
    const qint64 number = isNumber ? text.toLongLong(&isNumber) : 0;
    return isNumber ? std::optional<qint64>(number) : std::nullopt;
}

QStringList namesOf(const QList<QuendalCode>& codes) {
    QStringList names;
    names.reserve(codes.size());
    for (const QuendalCode& code : codes)
        names << code.name;
    return names;
}

} // namespace

Proposer::Proposer(const EquivalenceKind& kind, const QList<QuendalCode>& codes, QSet<qint32> taken)
    : kind_(kind)
    , codes_(codes)
    , taken_(std::move(taken))
    , index_(namesOf(codes)) {
    for (int entry = 0; entry < codes_.size(); ++entry)
        entryOfCode_.insert(codes_.at(entry).code, entry);
}

QList<Proposal> Proposer::propose(const QVariant& otherCode, const QString& otherName,
                                  int count) const {
    const QStringList words = NameMatching::words(otherName);
    const NameMatching::SortedWords own = NameMatching::sorted(words);
    std::vector<int> entries = index_.candidates(words, candidatesScored);
    int sameCode = -1;
    if (const std::optional<qint64> number = numberOf(kind_, otherCode)) {
        const auto found = entryOfCode_.constFind(qint32(*number));
        if (found != entryOfCode_.cend() && *number == qint32(*number)) {
            sameCode = *found;
            if (std::find(entries.cbegin(), entries.cend(), sameCode) == entries.cend())
                entries.push_back(sameCode);
        }
    }
    // Each candidate's weighted score; the likeness of the names as written (word order too)
    // tells apart what weighs the same.
    struct Scored {
        Proposal proposal;
        double weighted;
        double asWritten;
    };
    std::vector<Scored> scored;
    std::optional<qint32> equalCode;
    const NameMatching::Index::WeighedWords weighed = index_.weighed(own.distinct);
    for (int entry : entries) {
        const QuendalCode& code = codes_.at(entry);
        if (taken_.contains(code.code))
            continue;
        // A name with nothing alike is no proposal, whatever its code.
        const double weighted = index_.weightedScore(weighed, entry);
        if (weighted <= 0.0)
            continue;
        if (entry == sameCode)
            equalCode = code.code;
        scored.push_back({Proposal{code.code, code.name, 0}, weighted,
                          NameMatching::ratio(own.asWritten, index_.wordsOf(entry).asWritten)});
    }
    // The equal code only breaks a tie between names that match as well; then the lower code.
    std::sort(scored.begin(), scored.end(), [&equalCode](const Scored& a, const Scored& b) {
        const double left = std::round(a.weighted), right = std::round(b.weighted);
        if (left != right)
            return left > right;
        if (a.asWritten != b.asWritten)
            return a.asWritten > b.asWritten;
        if ((a.proposal.quendalCode == equalCode) != (b.proposal.quendalCode == equalCode))
            return a.proposal.quendalCode == equalCode;
        return a.proposal.quendalCode < b.proposal.quendalCode;
    });
    // The best stands only as far above the next as it is: within a margin of it, its score
    // falls by what it lacks, so that a near tie is never taken for a sure answer. The others
    // never score above it.
    QList<Proposal> proposals;
    for (size_t i = 0; i < scored.size(); ++i) {
        Proposal proposal = scored[i].proposal;
        double score = scored[i].weighted;
        if (i == 0 && scored.size() >= 2)
            score -= std::max(0.0, margin - (scored[0].weighted - scored[1].weighted));
        proposal.score = int(std::lround(score));
        if (i > 0)
            proposal.score = std::min(proposal.score, proposals.constLast().score);
        proposals << proposal;
    }
    // A best that another matches as well or nearly (within half the margin), its code not
    // telling them apart, is a tie (their word order alone tells too little): shown so, and
    // never taken for the answer.
    if (scored.size() >= 2 && scored[0].weighted - scored[1].weighted < margin / 2 &&
        proposals.at(0).quendalCode != equalCode)
        proposals[0].tied = true;
    if (proposals.size() > count)
        proposals.resize(count);
    return proposals;
}

Assistant::Assistant(Toolkit& toolkit)
    : toolkit_(toolkit) {}

SuggestionReport Assistant::suggest(const EquivalenceKind& kind, qint32 company,
                                    const MappingCsv::CodeList& list, const Progress& progress) {
    toolkit_.company(company);
    CodeIndex<bool> mapped;
    QSet<qint32> taken;
    toolkit_.forEachEquivalence(kind, company, [&](const Equivalence& e) {
        mapped.insert(e.otherCode, true);
        if (kind.quendalCodeUnique)
            taken.insert(e.quendalCode);
    });
    const Proposer proposer(kind, toolkit_.quendalCodes(kind), taken);
    SuggestionReport report;
    report.rejected = list.rejected;
    report.warnings = list.warnings;
    report.codes = list.codes.size();
    qint64 done = 0;
    for (const MappingCsv::ListedCode& listed : list.codes) {
        if (progress && ++done % 500 == 0 && !progress(done))
            throw cancelled();
        if (mapped.find(listed.code)) {
            ++report.alreadyMapped;
            continue;
        }
        report.suggestions << Suggestion{listed.code, listed.name, listed.line,
                                         proposer.propose(listed.code, listed.name)};
    }
    return report;
}

SuggestionReport Assistant::suggest(const EquivalenceKind& kind, qint32 company, QIODevice& in,
                                    const MappingCsv::ReadOptions& reading,
                                    const Progress& progress) {
    return suggest(kind, company, MappingCsv::readCodeList(kind, in, reading, progress), progress);
}

Assistant::Acceptance Assistant::accept(const EquivalenceKind& kind, qint32 company,
                                        const QList<Equivalence>& accepted,
                                        const Progress& progress) {
    AdditionRules rules(toolkit_, kind, company);
    QList<Equivalence> toAdd;
    Acceptance result;
    for (Equivalence e : accepted) {
        e.company = company;
        const AdditionRules::Decision decision = rules.check(e);
        if (decision.verdict == AdditionRules::Verdict::Refused)
            result.refused << Refusal{e, decision.reason};
        else if (decision.verdict == AdditionRules::Verdict::AlreadyThere)
            ++result.alreadyThere;
        else
            toAdd << e;
    }
    if (result.refused.isEmpty() && !toAdd.isEmpty()) {
        toolkit_.insert(kind, toAdd, progress);
        result.added = toAdd.size();
    }
    return result;
}

} // namespace Mapping
