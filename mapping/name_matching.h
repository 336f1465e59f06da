// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// How alike two names of the same thing are, as two systems write them: blind to case,
// accents, punctuation, word order and the common abbreviations of Spanish business names
// ("S.A.", "Cía.", "Coop.", "Dpto."); a score from 0 to 100.
namespace NameMatching {

// The name's words as they are compared: folded (Qt's Unicode decomposition, marks dropped,
// case folded), split at anything but letters and digits, single letters in a row joined
// ("S. A." -> "sa"), abbreviations and their phrases brought to one word ("cía" and
// "compañía" -> "compania", "sociedad anónima" -> "sa"), and the words that carry no meaning
// ("de", "la", "y", ...) left out.
QStringList words(const QString& name);

// The Indel similarity of two texts, 0 to 100: 100 × (1 − the characters to insert and delete
// to turn one into the other ÷ their lengths together), as RapidFuzz's and fuzzywuzzy's
// `ratio` measure it. Two empty texts are alike (100).
double ratio(const QString& a, const QString& b);

// A name's words made ready to be scored against many others.
struct SortedWords {
    QStringList distinct; // in order, each once
    QString joined;       // every word in order, with blanks between
    QString asWritten;    // every word in the name's own order, with blanks between
};
SortedWords sorted(const QStringList& words);

// The score of two names' words: the mean of the token-set ratio (words in common, then the
// rest, so that a name inside another scores high) and the token-sort ratio (every word, in
// order, so that words left over count), rounded. No words on either side: 0.
int similarity(const SortedWords& a, const SortedWords& b);
inline int similarity(const QStringList& a, const QStringList& b) {
    return similarity(sorted(a), sorted(b));
}
inline int similarity(const QString& a, const QString& b) {
    return similarity(words(a), words(b));
}

// Finds, among many names, those most like a given one, without scoring every pair: an index
// of the names' letter trigrams picks the few that share most with it, and only those are
// scored.
class Index {
public:
    explicit Index(const QStringList& names);

    int size() const { return int(words_.size()); }
    const SortedWords& wordsOf(int entry) const { return words_.at(size_t(entry)); }

    // How much a word tells among the names: the inverse of how many hold it (the
    // Robertson–Spärck Jones weight), so that "sa" tells little and a rare surname much; a word
    // no name holds tells most.
    double weight(const QString& word) const;

    // A name's distinct words with what each tells, made once to be scored against many.
    struct WeighedWords {
        QStringList words;
        std::vector<double> weights;
    };
    WeighedWords weighed(const QStringList& distinctWords) const;

    // How far a name's words are found in an entry's, 0 to 100: each word paired with its
    // like (the same, or misspelt: a ratio of 80 or more, credited by that ratio), every word
    // weighed by what it tells. The entry's words count most: a name holding all of them and
    // more scores high, one that misses a rare word of the entry scores low. 0 when no word is
    // alike.
    double weightedScore(const WeighedWords& own, int entry) const;

    // The entries worth scoring against `words`: those that share the most trigrams with them,
    // at most `count`, in no particular order.
    std::vector<int> candidates(const QStringList& words, int count) const;

private:
    std::vector<SortedWords> words_;
    QHash<QString, int> namesHolding_;           // word -> how many names hold it
    std::vector<std::vector<double>> weights_;   // each entry's distinct words' weights
    std::vector<double> totalWeights_;           // and their sum
    std::vector<int> trigramCounts_;             // each entry's distinct trigrams
    QHash<quint64, int> trigramIds_;             // trigram -> its posting list
    std::vector<std::vector<int32_t>> postings_; // entries holding each trigram
    mutable std::vector<uint32_t> shared_;       // scratch: trigrams shared, per entry
};

// The distinct letter trigrams of the words, each word padded with a blank at both ends.
std::vector<quint64> trigrams(const QStringList& words);

} // namespace NameMatching
