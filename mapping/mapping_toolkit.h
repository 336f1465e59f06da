// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include "database_connection.h"
#include "equivalence_kinds.h"
#include "errors.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DatabaseConnection;

namespace Mapping {

struct Company {
    qint32 code = 0;
    QString name;
};

// One stored mapping: for a company, the other system's code stands for a Quendal code.
struct Equivalence {
    qint32 company = 0;
    QVariant otherCode; // an integer, or text for financing plans
    qint32 quendalCode = 0;
    QString quendalName; // empty when the code has no row in its source
};

struct QuendalCode {
    qint32 code = 0;
    QString name;
};

// How much of a kind's Quendal codes a company has mapped.
struct Coverage {
    const EquivalenceKind* kind = nullptr;
    qint32 company = 0;
    qint64 codes = 0;  // Quendal codes in the source
    qint64 mapped = 0; // of them, those with a mapping for the company
    QList<QuendalCode> unmapped;
};

// Every company against kinds: how many of each kind's Quendal codes each company maps.
struct CoverageMatrix {
    QList<const EquivalenceKind*> kinds;
    QList<qint64> codes;         // each kind's Quendal codes, in the kinds' order
    QList<Company> companies;    // by code
    QList<QList<qint64>> mapped; // a company's row (in the companies' order), a kind's column

    // The share of the kind's codes the company maps, 0 to 1 (0 for a kind without codes).
    double share(qsizetype company, qsizetype kind) const {
        return codes.at(kind) > 0 ? double(mapped.at(company).at(kind)) / double(codes.at(kind))
                                  : 0.0;
    }
};

// Two companies' mappings of one kind, by the other system's code.
struct Comparison {
    QList<Equivalence> onlyInFirst;
    QList<Equivalence> onlyInSecond;
    // The same other-system code, a different Quendal code: first, then second.
    QList<QPair<Equivalence, Equivalence>> mappedDifferently;
    qint64 same = 0;
};

// A mapping that will not be written, and why.
struct Refusal {
    Equivalence equivalence;
    QString reason;
};

// What copying one company's mappings to another would do.
struct CopyPlan {
    const EquivalenceKind* kind = nullptr;
    qint32 from = 0;
    qint32 to = 0;
    QList<Equivalence> toAdd;
    QList<Refusal> refused;
    qint64 alreadyThere = 0;
};

// Called now and then during long work with how much is done; false stops the work.
using Progress = std::function<bool(qint64 done)>;

// What long work that writes throws when its progress stops it: nothing was written.
Error cancelled();

// Adds mappings as they come, a chunk of each kind at a time, inside a write the caller has
// begun (WriteTransaction): the caller commits or lets it roll back.
class Inserter {
public:
    explicit Inserter(DatabaseConnection& connection, Progress progress = {});
    // Adds one mapping of a kind; a full chunk goes to the database. Throws DatabaseError, or
    // cancelled() when the progress stops the work.
    void add(const EquivalenceKind& kind, const Equivalence& equivalence);
    // Writes what is left.
    void flush();

private:
    void flush(const EquivalenceKind& kind);

    DatabaseConnection& connection_;
    Progress progress_;
    QHash<const EquivalenceKind*, std::vector<QList<QVariant>>> rows_;
    qint64 done_ = 0;
};

// The operations on mappings beyond the window's pages, through a logged-on connection of
// any engine. Reads take no locks; a write is all or nothing in one transaction.
class Toolkit {
public:
    // `erpSchema` qualifies the ERP's master tables, as the datasets' statements do.
    // Throws Error when it is not a plain name. On one connection, or on the connection a
    // source gives at each operation (a session's, new after a lost one).
    Toolkit(DatabaseConnection& connection, QString erpSchema);
    Toolkit(ConnectionSource& source, QString erpSchema);

    // The connection of the source now.
    DatabaseConnection& connection() const { return connection_.get(); }

    // Every company, by code.
    QList<Company> companies();
    // Throws Error "La empresa N no existe." when there is no such company.
    Company company(qint32 code);

    // The kind's Quendal codes, how many the company has mapped, and the rest with names.
    Coverage coverage(const EquivalenceKind& kind, qint32 company);
    // Every company against the kinds, as coverage() counts: two queries a kind, whatever the
    // number of companies.
    CoverageMatrix coverageMatrix(const QList<const EquivalenceKind*>& kinds);
    // Hands every stored mapping of the kind (of one company, or all) to `each`, ordered by
    // company and other-system code, with the Quendal name; streams, in constant memory.
    void forEachEquivalence(const EquivalenceKind& kind, std::optional<qint32> company,
                            const std::function<void(const Equivalence&)>& each);
    // The same rows as the database hands them, before any Qt value is made: the company,
    // the other system's code, the Quendal code, the Quendal name (null when the code has no
    // row in its source). For bulk work.
    void forEachEquivalenceRow(const EquivalenceKind& kind, std::optional<qint32> company,
                               const std::function<void(const ResultRow&)>& each);
    QList<Equivalence> equivalences(const EquivalenceKind& kind, std::optional<qint32> company);
    // Stored mappings whose Quendal code has no row in its source: the pages show them with
    // an empty name, or (for a code-list view) not at all.
    QList<Equivalence> orphans(const EquivalenceKind& kind, std::optional<qint32> company);
    Comparison compare(const EquivalenceKind& kind, qint32 first, qint32 second);

    // The mappings of `from` that `to` lacks, and those that cannot be copied with the
    // reason: the other-system code mapped otherwise in `to`, the Quendal code mapped
    // already (where it may be mapped once), or a Quendal code that no longer exists.
    CopyPlan planCopy(const EquivalenceKind& kind, qint32 from, qint32 to);
    // Adds the plan's mappings in one transaction: all or none. Never changes or deletes a
    // row. Throws DatabaseError, having written nothing.
    void applyCopy(const CopyPlan& plan);

    // The Quendal codes of the kind's source.
    QSet<qint32> knownQuendalCodes(const EquivalenceKind& kind);
    // The same with their names, by code.
    QList<QuendalCode> quendalCodes(const EquivalenceKind& kind);
    // Adds mappings of one company in one transaction: all or none. Throws DatabaseError,
    // or cancelled().
    void insert(const EquivalenceKind& kind, const QList<Equivalence>& equivalences,
                const Progress& progress = {});

private:
    QString source(const EquivalenceKind& kind) const;

    Toolkit(SourcedConnection connection, QString erpSchema);

    SourcedConnection connection_;
    QString erpSchema_;
};

} // namespace Mapping
