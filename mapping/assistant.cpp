#include "assistant.h"

#include "addition_rules.h"
#include "code_index.h"

#include <algorithm>

namespace Mapping {
namespace {

// How many names the index hands over to be scored for each code.
constexpr int candidatesScored = 32;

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

// True when some word of one name is another's, or that word misspelt (a ratio of 80 or
// more): letters shared here and there make no two names alike.
bool shareAWord(const QStringList& a, const QStringList& b) {
    for (const QString& word : a) {
        for (const QString& other : b) {
            if (word == other || NameMatching::ratio(word, other) >= 80.0)
                return true;
        }
    }
    return false;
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
    QList<Proposal> proposals;
    std::optional<qint32> equalCode;
    for (int entry : entries) {
        const QuendalCode& code = codes_.at(entry);
        if (taken_.contains(code.code))
            continue;
        // A name with nothing alike is no proposal, whatever its code.
        const NameMatching::SortedWords& theirs = index_.wordsOf(entry);
        if (!shareAWord(own.distinct, theirs.distinct))
            continue;
        const int score = NameMatching::similarity(own, theirs);
        if (entry == sameCode)
            equalCode = code.code;
        proposals << Proposal{code.code, code.name, score};
    }
    // The equal code only breaks a tie between names that match as well; then the lower code.
    std::sort(proposals.begin(), proposals.end(),
              [&equalCode](const Proposal& a, const Proposal& b) {
                  if (a.score != b.score)
                      return a.score > b.score;
                  if ((a.quendalCode == equalCode) != (b.quendalCode == equalCode))
                      return a.quendalCode == equalCode;
                  return a.quendalCode < b.quendalCode;
              });
    // A best that another matches as well, its code not telling them apart, is a tie: shown
    // so, and never taken for the answer.
    if (proposals.size() >= 2 && proposals.at(0).score == proposals.at(1).score &&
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
                                    MappingCsv::Encoding encoding, const Progress& progress) {
    return suggest(kind, company, MappingCsv::readCodeList(kind, in, encoding, progress), progress);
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
