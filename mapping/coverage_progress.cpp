#include "coverage_progress.h"

#include <QHash>
#include <QSet>

#include <map>

namespace Mapping {

namespace {

// The Quendal codes a company maps of one kind, each with how many of its rows map it.
class MappedCodes {
public:
    explicit MappedCodes(QSet<qint32> known)
        : known_(std::move(known)) {}
    void add(qint32 code) {
        if (++rows_[code] == 1 && known_.contains(code))
            ++distinct_;
    }
    void remove(qint32 code) {
        auto found = rows_.find(code);
        if (found == rows_.end())
            return; // a record of a row the history saw but the table never held so
        if (--found.value() == 0) {
            rows_.erase(found);
            if (known_.contains(code))
                --distinct_;
        }
    }
    qint64 distinct() const { return distinct_; }
    qint64 known() const { return known_.size(); }

private:
    QSet<qint32> known_;
    QHash<qint32, int> rows_;
    qint64 distinct_ = 0;
};

} // namespace

MappedProgress mappedOverTime(Toolkit& toolkit, History& history, qint32 company,
                              const EquivalenceKind* kind) {
    QList<const EquivalenceKind*> kinds;
    if (kind) {
        kinds << kind;
    } else {
        for (const EquivalenceKind& each : EquivalenceKinds::all())
            kinds << &each;
    }
    std::map<const EquivalenceKind*, MappedCodes> codes;
    MappedProgress progress;
    qint64 mapped = 0;
    for (const EquivalenceKind* each : std::as_const(kinds)) {
        MappedCodes& held = codes.emplace(each, toolkit.knownQuendalCodes(*each)).first->second;
        toolkit.forEachEquivalence(*each, company,
                                   [&held](const Equivalence& e) { held.add(e.quendalCode); });
        mapped += held.distinct();
        progress.codes += held.known();
    }
    QList<ProgressPoint> newestFirst{{QDateTime::currentDateTime(), mapped}};
    if (history.available()) {
        HistoryFilter filter;
        filter.kind = kind;
        filter.company = company;
        history.forEach(filter, [&](const HistoryRecord& record) {
            const auto found = codes.find(record.kind);
            if (found == codes.end())
                return;
            MappedCodes& held = found->second;
            newestFirst.append({record.when, mapped});
            // The change undone: the state just before it.
            mapped -= held.distinct();
            if (record.after && record.after->company == company)
                held.remove(record.after->quendalCode);
            if (record.before && record.before->company == company)
                held.add(record.before->quendalCode);
            mapped += held.distinct();
        });
    }
    // The count now is drawn no earlier than the newest change: the history keeps the
    // server's clock, which may run ahead of this machine's.
    if (newestFirst.size() > 1 && newestFirst.at(0).when < newestFirst.at(1).when)
        newestFirst[0].when = newestFirst.at(1).when;
    // Oldest first: the count before the oldest change, at its time, then after each change.
    if (newestFirst.size() > 1)
        progress.points.append({newestFirst.constLast().when, mapped});
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i)
        progress.points.append(newestFirst.at(i));
    return progress;
}

} // namespace Mapping
