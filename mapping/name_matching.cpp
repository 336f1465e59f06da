/*
 * Turns a business name into comparable words and scores pairs of them, either one pair at a time
 * or against an index of many names. words() folds the text, joins initials and phrases, expands
 * abbreviations and drops filler words; sorted() readies the result for similarity(), which mixes
 * a token-set and a token-sort ratio built on ratio() and its bit-parallel longest common
 * subsequence. Index is built once from all names: each name's words, how many names hold each
 * word, their weights, and trigram posting lists. A lookup calls candidates() to narrow the names
 * by shared trigrams, then weightedScore() on each, with the query's words weighed once by
 * weighed().
 */
#include "name_matching.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numeric>

namespace NameMatching {
namespace {

// Spanish business abbreviations and their words, each brought to one form.
const QHash<QString, QString>& abbreviations() {
    // Looked up one word at a time after phrases are joined, so a word maps straight to its full
    // form and an unlisted word keeps itself.
    static const QHash<QString, QString> forms = {
        {QStringLiteral("cia"), QStringLiteral("compania")},
        {QStringLiteral("coop"), QStringLiteral("cooperativa")},
        {QStringLiteral("cooperat"), QStringLiteral("cooperativa")},
        {QStringLiteral("dpto"), QStringLiteral("departamento")},
        {QStringLiteral("depto"), QStringLiteral("departamento")},
        {QStringLiteral("dto"), QStringLiteral("descuento")},
        {QStringLiteral("dcto"), QStringLiteral("descuento")},
        {QStringLiteral("desc"), QStringLiteral("descuento")},
        {QStringLiteral("bonif"), QStringLiteral("bonificacion")},
        {QStringLiteral("hnos"), QStringLiteral("hermanos")},
        {QStringLiteral("ltda"), QStringLiteral("limitada")},
        {QStringLiteral("av"), QStringLiteral("avenida")},
        {QStringLiteral("avda"), QStringLiteral("avenida")},
        {QStringLiteral("gral"), QStringLiteral("general")},
        {QStringLiteral("ing"), QStringLiteral("ingeniero")},
        {QStringLiteral("dr"), QStringLiteral("doctor")},
        {QStringLiteral("sto"), QStringLiteral("santo")},
        {QStringLiteral("sta"), QStringLiteral("santa")},
        {QStringLiteral("pto"), QStringLiteral("puerto")},
        {QStringLiteral("prov"), QStringLiteral("provincia")},
        {QStringLiteral("com"), QStringLiteral("comercial")},
        {QStringLiteral("asoc"), QStringLiteral("asociacion")},
        {QStringLiteral("soc"), QStringLiteral("sociedad")},
        {QStringLiteral("nac"), QStringLiteral("nacional")},
        {QStringLiteral("agrop"), QStringLiteral("agropecuaria")},
        {QStringLiteral("nro"), QStringLiteral("numero")},
        {QStringLiteral("num"), QStringLiteral("numero")},
    };
    return forms;
}

// Phrases that name a company's form, brought to its initials as the name usually writes them.
struct Phrase {
    QStringList words;
    QString form;
};
const QList<Phrase>& phrases() {
    // Tried in list order at each word, the first match winning; words are compared as folded,
    // before abbreviations are expanded, so a phrase written as "soc anonima" is not joined.
    static const QList<Phrase> list = {
        {{QStringLiteral("sociedad"), QStringLiteral("de"), QStringLiteral("responsabilidad"),
          QStringLiteral("limitada")},
         QStringLiteral("srl")},
        {{QStringLiteral("sociedad"), QStringLiteral("responsabilidad"),
          QStringLiteral("limitada")},
         QStringLiteral("srl")},
        {{QStringLiteral("sociedad"), QStringLiteral("anonima")}, QStringLiteral("sa")},
    };
    return list;
}

// Applied last, after initials are joined: in "s a" the lone "a" has already become part of "sa"
// and is kept.
bool isWithoutMeaning(const QString& word) {
    static const QSet<QString> words = {
        QStringLiteral("de"), QStringLiteral("del"), QStringLiteral("la"),   QStringLiteral("las"),
        QStringLiteral("el"), QStringLiteral("los"), QStringLiteral("y"),    QStringLiteral("e"),
        QStringLiteral("en"), QStringLiteral("por"), QStringLiteral("para"), QStringLiteral("a"),
        QStringLiteral("al"),
    };
    return words.contains(word);
}

// Scans left to right: where a phrase starts at word i it emits the phrase's form and jumps past
// all its words, otherwise it copies word i. Example: [banco, sociedad, anonima] gives [banco,
// sa].
QStringList withPhrasesJoined(const QStringList& words) {
    QStringList result;
    for (qsizetype i = 0; i < words.size();) {
        bool matched = false;
        for (const Phrase& phrase : phrases()) {
            // The bound check keeps std::equal from reading past the last word when a phrase is
            // longer than what remains.
            if (i + phrase.words.size() <= words.size() &&
                std::equal(phrase.words.cbegin(), phrase.words.cend(), words.cbegin() + i)) {
                result << phrase.form;
                i += phrase.words.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            result << words.at(i++);
    }
    return result;
}

// The length of the longest common subsequence of two texts, by the bit-parallel method of
// Allison and Dix (as refined by Hyyrö): one pass over the longer text, a bit per character of
// the shorter.
qsizetype longestCommonSubsequence(const QString& a, const QString& b) {
    // The shorter text is the pattern, so the bit vector, one bit per pattern character, is as
    // short as it can be; on equal lengths a is the pattern.
    const QString& pattern = a.size() <= b.size() ? a : b;
    const QString& text = a.size() <= b.size() ? b : a;
    const qsizetype length = pattern.size();
    if (length == 0)
        return 0;
    // Example: a pattern of 130 characters needs 3 words of 64 bits.
    const size_t blocks = size_t(length + 63) / 64;
    // Which characters of the pattern stand where, a bit mask per distinct character.
    thread_local std::array<int32_t, 65536> slotOf = [] {
        std::array<int32_t, 65536> none{};
        none.fill(-1);
        return none;
    }();
    // For each distinct pattern character, `blocks` words in a row, bit i set where that character
    // stands at position i. Example: pattern "aba" gives "a" slot 0 with bits 0 and 2, and "b"
    // slot 1 with bit 1.
    thread_local std::vector<uint64_t> masks;
    masks.clear();
    int distinct = 0;
    for (qsizetype i = 0; i < length; ++i) {
        int32_t& slot = slotOf[pattern.at(i).unicode()];
        if (slot < 0) {
            slot = distinct++;
            // Growing by one run of zeroed words per new character keeps the slot × blocks layout.
            masks.resize(size_t(distinct) * blocks, 0);
        }
        masks[size_t(slot) * blocks + size_t(i) / 64] |= uint64_t(1) << (i % 64);
    }
    thread_local std::vector<uint64_t> row;
    // All ones: no position matched yet. After the scan, each zero bit among the low `length` bits
    // stands for one character of the common subsequence.
    row.assign(blocks, ~uint64_t(0));
    for (QChar c : text) {
        const int32_t slot = slotOf[c.unicode()];
        // A character absent from the pattern has an all-zero mask, which would leave row
        // unchanged, so it is skipped.
        if (slot < 0)
            continue;
        const uint64_t* mask = &masks[size_t(slot) * blocks];
        unsigned carry = 0;
        for (size_t w = 0; w < blocks; ++w) {
            const uint64_t matches = row[w] & mask[w];
            // row + matches is one long addition across all blocks, the 128-bit sum giving the
            // carry into the next word; row − matches is row with the matched bits cleared, as
            // matches is a subset of row.
            const unsigned __int128 sum = static_cast<unsigned __int128>(row[w]) + matches + carry;
            carry = unsigned(sum >> 64);
            row[w] = uint64_t(sum) | (row[w] - matches);
        }
    }
    // Only the pattern's own entries are put back to -1, at a cost of its length rather than
    // 65536, so the next call on this thread finds the table clean.
    for (QChar c : pattern)
        slotOf[c.unicode()] = -1;
    qsizetype common = 0;
    for (size_t w = 0; w < blocks; ++w) {
        // Bits above the pattern's length in the last word stand for no position and are masked
        // off: for length 70 the second word counts only its low 6 bits.
        const qsizetype bits = std::min<qsizetype>(64, length - qsizetype(w) * 64);
        const uint64_t within = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
        common += std::popcount(~row[w] & within);
    }
    return common;
}

} // namespace

// Example: "Cía. Hnos. S. A." loses its accent, folds to "cia hnos s a", joins "s a" into "sa",
// and expands to [compania, hermanos, sa].
QStringList words(const QString& name) {
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue; // the accents the decomposition set apart
        // Anything but a letter or digit becomes a blank, so punctuation splits words: "S.A."
        // gives "s" and "a".
        folded += c.isLetterOrNumber() ? c.toCaseFolded() : QChar(u' ');
    }
    const QStringList parts = folded.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Initials written apart ("S. A.", "S R L") are one word.
    QStringList joined;
    for (qsizetype i = 0; i < parts.size();) {
        qsizetype end = i;
        QString initials;
        // Only single letters are gathered; a run of two or more becomes one word, a lone one
        // stays as it is.
        while (end < parts.size() && parts.at(end).size() == 1 && parts.at(end).at(0).isLetter())
            initials += parts.at(end++);
        if (end - i >= 2) {
            joined << initials;
            i = end;
        } else {
            joined << parts.at(i++);
        }
    }
    QStringList result;
    for (const QString& word : withPhrasesJoined(joined)) {
        const QString form = abbreviations().value(word, word);
        if (!isWithoutMeaning(form))
            result << form;
    }
    return result;
}

// Example: "abc" and "abd" share "ab", so 200 × 2 ÷ 6 ≈ 66.7.
double ratio(const QString& a, const QString& b) {
    const qsizetype total = a.size() + b.size();
    if (total == 0)
        return 100.0;
    return 200.0 * double(longestCommonSubsequence(a, b)) / double(total);
}

// distinct is sorted before repeats are removed, so it stays sorted, which the merge in similarity
// relies on; joined keeps repeats, asWritten keeps the caller's order.
SortedWords sorted(const QStringList& words) {
    QStringList all = words;
    all.sort();
    SortedWords result{all, all.join(QLatin1Char(' ')), words.join(QLatin1Char(' '))};
    result.distinct.removeDuplicates();
    return result;
}

int similarity(const SortedWords& a, const SortedWords& b) {
    if (a.distinct.isEmpty() || b.distinct.isEmpty())
        return 0;
    const double inOrder = ratio(a.joined, b.joined);
    // The words in common, and each side's own, every list in order: one pass over both.
    QString shared, onlyA, onlyB;
    const auto add = [](QString& to, const QString& word) {
        if (!to.isEmpty())
            to += QLatin1Char(' ');
        to += word;
    };
    qsizetype i = 0, j = 0;
    // A merge of the two sorted distinct lists: the smaller word goes to its own side, equal words
    // go to shared, until both lists are used up.
    while (i < a.distinct.size() || j < b.distinct.size()) {
        if (j == b.distinct.size() ||
            (i < a.distinct.size() && a.distinct.at(i) < b.distinct.at(j)))
            add(onlyA, a.distinct.at(i++));
        else if (i == a.distinct.size() || b.distinct.at(j) < a.distinct.at(i))
            add(onlyB, b.distinct.at(j++));
        else {
            add(shared, a.distinct.at(i++));
            ++j;
        }
    }
    double set = 0;
    // Shared words with nothing left on one side means one name's words all lie in the other's: a
    // full score.
    if (!shared.isEmpty() && (onlyA.isEmpty() || onlyB.isEmpty())) {
        set = 100.0;
    } else {
        const QString withA = shared.isEmpty() ? onlyA : shared + QLatin1Char(' ') + onlyA;
        const QString withB = shared.isEmpty() ? onlyB : shared + QLatin1Char(' ') + onlyB;
        set = ratio(withA, withB);
        // The words in common begin both: all of them is what the two have in common.
        if (!shared.isEmpty()) {
            // shared is a prefix of withA, so their common subsequence is all of shared and this
            // is their ratio. Example: shared "banco", withA "banco rio", withB "banco sur": 200 ×
            // 7 ÷ 18 ≈ 77.8 beats 200 × 5 ÷ 14 ≈ 71.4.
            const double common = double(shared.size());
            set = std::max({set, 200.0 * common / (common + double(withA.size())),
                            200.0 * common / (common + double(withB.size()))});
        }
    }
    return int(std::lround((set + inOrder) / 2.0));
}

// Each 16-bit code unit fills its own field of the key, the first in bits 32–47, so equal keys
// mean equal trigrams. A word of n units gives n trigrams: "sa" gives " sa" and "sa ". Sorting and
// removing repeats leaves one per distinct trigram, which the Dice ranking in candidates counts
// on.
std::vector<quint64> trigrams(const QStringList& words) {
    std::vector<quint64> found;
    for (const QString& word : words) {
        const QString padded = QLatin1Char(' ') + word + QLatin1Char(' ');
        for (qsizetype i = 0; i + 3 <= padded.size(); ++i)
            found.push_back(quint64(padded.at(i).unicode()) << 32 |
                            quint64(padded.at(i + 1).unicode()) << 16 |
                            quint64(padded.at(i + 2).unicode()));
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Entries are numbered by their place in names. Words and postings fill in one pass; the weights
// need a second, since each depends on the final number of names and on how many hold the word.
Index::Index(const QStringList& names) {
    words_.reserve(size_t(names.size()));
    trigramCounts_.reserve(size_t(names.size()));
    for (const QString& name : names) {
        const int entry = int(words_.size());
        const QStringList own = words(name);
        words_.push_back(sorted(own));
        // Counting distinct words means a word repeated within one name raises its count once.
        for (const QString& word : words_.back().distinct)
            ++namesHolding_[word];
        const std::vector<quint64> grams = trigrams(own);
        trigramCounts_.push_back(int(grams.size()));
        for (quint64 gram : grams) {
            auto id = trigramIds_.find(gram);
            // A trigram seen for the first time gets the next posting list; as entries come in
            // order and each name's trigrams are distinct, every list holds ascending entries
            // without repeats.
            if (id == trigramIds_.end()) {
                id = trigramIds_.insert(gram, int(postings_.size()));
                postings_.emplace_back();
            }
            postings_[size_t(*id)].push_back(entry);
        }
    }
    // candidates expects every count at zero when it starts.
    shared_.assign(words_.size(), 0);
    weights_.reserve(words_.size());
    for (const SortedWords& entry : words_) {
        std::vector<double> told;
        for (const QString& word : entry.distinct)
            told.push_back(weight(word));
        totalWeights_.push_back(std::accumulate(told.cbegin(), told.cend(), 0.0));
        weights_.push_back(std::move(told));
    }
}

// Example: among 1000 names, a word held by one weighs ln(1 + 999.5 ÷ 1.5) ≈ 6.50, by 500 ln 2 ≈
// 0.69, by none ln 2002 ≈ 7.60. Every weight is above 0, as the log of a number above 1.
double Index::weight(const QString& word) const {
    const double names = double(words_.size());
    const double holding = namesHolding_.value(word);
    return std::log(1.0 + (names - holding + 0.5) / (holding + 0.5));
}

// The weights follow the order of distinctWords, which weightedScore indexes alike.
Index::WeighedWords Index::weighed(const QStringList& distinctWords) const {
    WeighedWords result{distinctWords, {}};
    for (const QString& word : distinctWords)
        result.weights.push_back(weight(word));
    return result;
}

double Index::weightedScore(const WeighedWords& own, int entry) const {
    const QStringList& theirs = words_.at(size_t(entry)).distinct;
    const std::vector<double>& theirWeights = weights_.at(size_t(entry));
    // Every pair of words alike, the likest first, each word paired once.
    struct Pair {
        qsizetype own, their;
        double credit;
    };
    thread_local std::vector<Pair> pairs;
    pairs.clear();
    for (qsizetype i = 0; i < own.words.size(); ++i) {
        for (qsizetype j = 0; j < theirs.size(); ++j) {
            // A misspelt word is credited less than its likeness: "rios" is 80 like "brrios".
            const double likeness = own.words.at(i) == theirs.at(j)
                                        ? 1.0
                                        : ratio(own.words.at(i), theirs.at(j)) / 100.0;
            // Below a ratio of 80 a pair earns nothing; the credit is the likeness squared, so a
            // ratio of 80 credits 0.64.
            if (likeness >= 0.8)
                pairs.push_back({i, j, likeness * likeness});
        }
    }
    if (pairs.empty())
        return 0.0;
    // Stable, so pairs of equal credit keep their (own, their) order and the greedy pass takes the
    // lowest indices first.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.credit > b.credit; });
    quint64 ownPaired = 0, theirPaired = 0; // names hold far fewer than 64 words
    double found = 0, ownTotal = std::accumulate(own.weights.cbegin(), own.weights.cend(), 0.0);
    // Greedy matching: a pair is taken only if neither of its words is already paired.
    for (const Pair& pair : pairs) {
        const quint64 ownBit = quint64(1) << (pair.own % 64);
        const quint64 theirBit = quint64(1) << (pair.their % 64);
        if ((ownPaired & ownBit) || (theirPaired & theirBit))
            continue;
        ownPaired |= ownBit;
        theirPaired |= theirBit;
        // A misspelt word tells what the word it stands for tells.
        const double told = theirWeights[size_t(pair.their)];
        // The own side counts the matched entry word's weight in place of its own, so both sides
        // weigh the pair alike.
        ownTotal += told - own.weights[size_t(pair.own)];
        found += pair.credit * told;
    }
    // Here each side has at least one word and every weight is above 0, so neither divisor is 0.
    // Example: entry [banco, rio] weighing 1 and 5, own [banco, rio, sa] weighing 1, 5 and 0.5,
    // all exact: 100 × (0.7 × 6 ÷ 6 + 0.3 × 6 ÷ 6.5) ≈ 97.7.
    return 100.0 * (0.7 * found / totalWeights_.at(size_t(entry)) + 0.3 * found / ownTotal);
}

// Query trigrams absent from the index add no list but still count in the Dice denominator below.
std::vector<int> Index::candidates(const QStringList& words, int count) const {
    const std::vector<quint64> grams = trigrams(words);
    std::vector<const std::vector<int32_t>*> lists;
    for (quint64 gram : grams) {
        const auto id = trigramIds_.constFind(gram);
        if (id != trigramIds_.cend())
            lists.push_back(&postings_[size_t(*id)]);
    }
    // The rarest trigrams first: they tell most. Once a few have spoken, one that most names
    // share adds little but time.
    std::sort(lists.begin(), lists.end(),
              [](const auto* a, const auto* b) { return a->size() < b->size(); });
    // Example: with 10,000 names a list of over 1250 entries is common; once three lists are
    // taken, the first common one ends the scan, and every later one is at least as long.
    const size_t common = std::max<size_t>(64, words_.size() / 8);
    std::vector<int> touched;
    for (size_t k = 0; k < lists.size(); ++k) {
        if (lists[k]->size() > common && k >= 3)
            break;
        for (int32_t entry : *lists[k]) {
            // Counts, per entry, the lists taken that hold it; the first hit puts the entry in
            // touched.
            if (shared_[size_t(entry)]++ == 0)
                touched.push_back(entry);
        }
    }
    // Ranked by the Dice coefficient of their trigram sets, so that long names gain nothing
    // by length alone.
    const double own = double(grams.size());
    const auto dice = [&](int entry) {
        return 2.0 * shared_[size_t(entry)] / (own + trigramCounts_[size_t(entry)]);
    };
    // Puts the count best entries, by Dice and then by lower entry on ties, before position count;
    // the rest are dropped.
    if (touched.size() > size_t(count)) {
        std::nth_element(touched.begin(), touched.begin() + count, touched.end(),
                         [&](int a, int b) {
                             const double da = dice(a);
                             const double db = dice(b);
                             return da != db ? da > db : a < b;
                         });
        // The comparator reads shared_, so counts are reset only after the selection, and for
        // every touched entry, so the next call starts with all at zero.
        for (size_t i = size_t(count); i < touched.size(); ++i)
            shared_[size_t(touched[i])] = 0;
        touched.resize(size_t(count));
    }
    for (int entry : touched)
        shared_[size_t(entry)] = 0;
    return touched;
}

} // namespace NameMatching
