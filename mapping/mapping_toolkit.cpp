/*
 * Runs the toolkit's reads and writes on mappings over the connection the source gives at each
 * call. Each read builds SQL text from the kind's table and column names and the schema-qualified
 * source, binds the company as a parameter, and streams rows through a RowFunction sink into Qt
 * values. compare() and planCopy() build on equivalences(): compare() indexes the second company
 * by other-system code, and planCopy() asks AdditionRules about each mapping moved to the target
 * company. Writes go through Inserter, which batches rows per kind inside a WriteTransaction that
 * insert() opens and commits only after the last chunk is flushed.
 */
#include "mapping_toolkit.h"

#include "addition_rules.h"
#include "code_index.h"

#include "database_connection.h"
#include "errors.h"
#include "sql_text.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace Mapping {
namespace {

// Hands each row of a result to a function, as the driver reads it.
class RowFunction : public ResultSink {
public:
    explicit RowFunction(std::function<void(const ResultRow&)> each)
        : each_(std::move(each)) {}
    void columns(const QList<ResultColumn>&) override {}
    // Called once for each row the driver reads. columns() ignores the header because every caller
    // reads columns by position.
    void row(const ResultRow& row) override { each_(row); }

private:
    std::function<void(const ResultRow&)> each_;
};

// Converts by the driver's kind of value. Integers become qint32, null becomes an invalid
// QVariant, reals stay doubles, and anything else is read as UTF-8 text. So a text other-system
// code comes back as a QString and an integer code as a number.
QVariant valueOf(const ResultRow& row, int column) {
    switch (row.kind(column)) {
    case ResultRow::Kind::Integer:
        return QVariant(qint32(row.integer(column)));
    case ResultRow::Kind::Null:
        return QVariant();
    case ResultRow::Kind::Real:
        return QVariant(row.real(column));
    default:
        return QVariant(QString::fromUtf8(row.bytes(column)));
    }
}

// If either side is text, both compare as strings, so "10" sorts before "9". Otherwise they
// compare as 64-bit integers, so 9 comes before 10.
bool otherCodeLess(const QVariant& a, const QVariant& b) {
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() < b.toString();
    return a.toLongLong() < b.toLongLong();
}

// Used here only for onlyInSecond, whose order comes from the index and not from the query's ORDER
// BY.
void sortByOtherCode(QList<Equivalence>& list) {
    std::sort(list.begin(), list.end(), [](const Equivalence& a, const Equivalence& b) {
        return otherCodeLess(a.otherCode, b.otherCode);
    });
}

} // namespace

Toolkit::Toolkit(DatabaseConnection& connection, QString erpSchema)
    : Toolkit(SourcedConnection(connection), std::move(erpSchema)) {}

Toolkit::Toolkit(ConnectionSource& source, QString erpSchema)
    : Toolkit(SourcedConnection(source), std::move(erpSchema)) {}

// Both public constructors delegate here, so a bad schema name throws before any query runs. The
// name is pasted into statement text through sourceIn and is never bound, so only an empty name or
// one isPlainIdentifier refuses is rejected.
Toolkit::Toolkit(SourcedConnection connection, QString erpSchema)
    : connection_(std::move(connection))
    , erpSchema_(std::move(erpSchema)) {
    if (erpSchema_.isEmpty() || !isPlainIdentifier(erpSchema_))
        throw Error(QStringLiteral("'%1' no es un nombre de esquema válido.").arg(erpSchema_));
}

QString Toolkit::source(const EquivalenceKind& kind) const {
    return kind.sourceIn(erpSchema_);
}

QList<Company> Toolkit::companies() {
    QList<Company> list;
    RowFunction each([&list](const ResultRow& row) {
        list.append({qint32(row.integer(0)), QString::fromUtf8(row.bytes(1))});
    });
    connection().read(QStringLiteral("SELECT NCODIEMPR, CNOMEEMPR FROM EQVEMPR ORDER BY NCODIEMPR"),
                      {}, each);
    return list;
}

Company Toolkit::company(qint32 code) {
    const ResultSet result = connection().query(
        QStringLiteral("SELECT NCODIEMPR, CNOMEEMPR FROM EQVEMPR WHERE NCODIEMPR = ?"), {code});
    // An unknown code gives no row, and that becomes an Error. It does not become an empty
    // Company.
    if (result.rows.empty())
        throw Error(QStringLiteral("La empresa %1 no existe.").arg(code));
    return {code, result.rows.front().value(1).toString()};
}

QSet<qint32> Toolkit::knownQuendalCodes(const EquivalenceKind& kind) {
    QSet<qint32> codes;
    RowFunction each([&codes](const ResultRow& row) { codes.insert(qint32(row.integer(0))); });
    connection().read(QStringLiteral("SELECT S.%1 FROM %2 S").arg(kind.quendalCode, source(kind)),
                      {}, each);
    return codes;
}

QList<QuendalCode> Toolkit::quendalCodes(const EquivalenceKind& kind) {
    QList<QuendalCode> codes;
    RowFunction each([&codes](const ResultRow& row) {
        codes.append({qint32(row.integer(0)), QString::fromUtf8(row.bytes(1)).trimmed()});
    });
    connection().read(QStringLiteral("SELECT S.%1, S.%2 FROM %3 S ORDER BY S.%1")
                          .arg(kind.quendalCode, kind.sourceName, source(kind)),
                      {}, each);
    return codes;
}

Coverage Toolkit::coverage(const EquivalenceKind& kind, qint32 company) {
    Coverage result;
    result.kind = &kind;
    result.company = company;
    // COUNT(*) always yields exactly one row, so front() has a row to read even when the source is
    // empty.
    result.codes = connection()
                       .query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(source(kind)), {})
                       .rows.front()
                       .value(0)
                       .toLongLong();
    RowFunction each([&result](const ResultRow& row) {
        result.unmapped.append({qint32(row.integer(0)), QString::fromUtf8(row.bytes(1))});
    });
    // Collects the source's codes that have no mapping for this company. The company is bound as
    // the only parameter.
    connection().read(QStringLiteral("SELECT S.%1, S.%2 FROM %3 S"
                                     " WHERE NOT EXISTS (SELECT NULL FROM %4 E"
                                     " WHERE E.%1 = S.%1 AND E.NCODIEMPR = ?)"
                                     " ORDER BY S.%1")
                          .arg(kind.quendalCode, kind.sourceName, source(kind), kind.table),
                      {company}, each);
    // Derived by subtraction: 120 source codes with 15 unmapped gives 105 mapped. Orphan mappings
    // therefore never count.
    result.mapped = result.codes - result.unmapped.size();
    return result;
}

CoverageMatrix Toolkit::coverageMatrix(const QList<const EquivalenceKind*>& kinds) {
    CoverageMatrix matrix;
    matrix.kinds = kinds;
    matrix.companies = companies();
    // Maps a company's code to its row so the grouped counts land in the matching row. Every cell
    // starts at 0, so a company with no mappings of a kind shows 0.
    QHash<qint32, qsizetype> rowOf;
    for (qsizetype row = 0; row < matrix.companies.size(); ++row) {
        rowOf.insert(matrix.companies.at(row).code, row);
        matrix.mapped << QList<qint64>(kinds.size(), 0);
    }
    for (qsizetype column = 0; column < kinds.size(); ++column) {
        const EquivalenceKind& kind = *kinds.at(column);
        matrix.codes << connection()
                            .query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(source(kind)), {})
                            .rows.front()
                            .value(0)
                            .toLongLong();
        // The source's codes each company maps, counted once however many map them.
        RowFunction each([&](const ResultRow& row) {
            const auto found = rowOf.constFind(qint32(row.integer(0)));
            // A company code that appears in the mapping table but not in EQVEMPR has no row and
            // is skipped.
            if (found != rowOf.cend())
                matrix.mapped[*found][column] = row.integer(1);
        });
        // The EXISTS leaves out orphans whose Quendal code is gone from the source, so these
        // counts agree with coverage(). Only two queries run per kind, however many companies
        // there are.
        connection().read(QStringLiteral("SELECT E.NCODIEMPR, COUNT(DISTINCT E.%1) FROM %2 E"
                                         " WHERE EXISTS (SELECT NULL FROM %3 S WHERE S.%1 = E.%1)"
                                         " GROUP BY E.NCODIEMPR")
                              .arg(kind.quendalCode, kind.table, source(kind)),
                          {}, each);
    }
    return matrix;
}

void Toolkit::forEachEquivalence(const EquivalenceKind& kind, std::optional<qint32> company,
                                 const std::function<void(const Equivalence&)>& each) {
    // Columns arrive as company, other code, Quendal code and name. A null name, which the LEFT
    // JOIN gives for a missing source row, becomes an empty QString.
    forEachEquivalenceRow(kind, company, [&each](const ResultRow& row) {
        each(Equivalence{qint32(row.integer(0)), valueOf(row, 1), qint32(row.integer(2)),
                         row.kind(3) == ResultRow::Kind::Null ? QString()
                                                              : QString::fromUtf8(row.bytes(3))});
    });
}

// The WHERE clause is added, and the company bound, only when a company is given, so placeholders
// and binds stay matched. The LEFT JOIN keeps mappings whose Quendal code has no source row.
void Toolkit::forEachEquivalenceRow(const EquivalenceKind& kind, std::optional<qint32> company,
                                    const std::function<void(const ResultRow&)>& each) {
    RowFunction reader(each);
    // A join, not a sub-query per row: the planner reads the source once (a hash join on a
    // server) instead of looking each code up.
    connection().read(QStringLiteral("SELECT E.NCODIEMPR, E.%1, E.%2, S.%3"
                                     " FROM %5 E LEFT JOIN %4 S ON S.%2 = E.%2%6"
                                     " ORDER BY E.NCODIEMPR, E.%1")
                          .arg(kind.otherCode, kind.quendalCode, kind.sourceName, source(kind),
                               kind.table,
                               company ? QStringLiteral(" WHERE E.NCODIEMPR = ?") : QString()),
                      company ? QList<QVariant>{*company} : QList<QVariant>{}, reader);
}

QList<Equivalence> Toolkit::equivalences(const EquivalenceKind& kind,
                                         std::optional<qint32> company) {
    QList<Equivalence> list;
    forEachEquivalence(kind, company, [&list](const Equivalence& e) { list.append(e); });
    return list;
}

// When a company is given, %4 puts "E.NCODIEMPR = ? AND " before NOT EXISTS. Names stay empty
// because these codes have no source row.
QList<Equivalence> Toolkit::orphans(const EquivalenceKind& kind, std::optional<qint32> company) {
    QList<Equivalence> list;
    RowFunction each([&list](const ResultRow& row) {
        list.append({qint32(row.integer(0)), valueOf(row, 1), qint32(row.integer(2)), QString()});
    });
    connection().read(QStringLiteral("SELECT E.NCODIEMPR, E.%1, E.%2 FROM %3 E"
                                     " WHERE %4NOT EXISTS (SELECT NULL FROM %5 S WHERE S.%2 = E.%2)"
                                     " ORDER BY E.NCODIEMPR, E.%1")
                          .arg(kind.otherCode, kind.quendalCode, kind.table,
                               company ? QStringLiteral("E.NCODIEMPR = ? AND ") : QString(),
                               source(kind)),
                      company ? QList<QVariant>{*company} : QList<QVariant>{}, each);
    return list;
}

// Each match is removed from b, so whatever is left at the end exists only in the second company.
// Example: first {A→1, B→2} and second {A→1, B→3, C→4} give same 1, mappedDifferently (B→2, B→3)
// and onlyInSecond C. onlyInFirst keeps the query's order.
Comparison Toolkit::compare(const EquivalenceKind& kind, qint32 first, qint32 second) {
    const QList<Equivalence> a = equivalences(kind, first);
    CodeIndex<Equivalence> b;
    for (const Equivalence& e : equivalences(kind, second))
        b.insert(e.otherCode, e);
    Comparison result;
    for (const Equivalence& e : a) {
        const Equivalence* match = b.find(e.otherCode);
        if (!match) {
            result.onlyInFirst.append(e);
            continue;
        }
        if (match->quendalCode == e.quendalCode)
            ++result.same;
        else
            result.mappedDifferently.append({e, *match});
        b.remove(e.otherCode);
    }
    result.onlyInSecond = b.values();
    sortByOtherCode(result.onlyInSecond);
    return result;
}

// Reads only and writes nothing. Each mapping is moved to `to` before the check, so the rules
// judge it as a row of the target company. Only Accepted mappings are queued to be added.
CopyPlan Toolkit::planCopy(const EquivalenceKind& kind, qint32 from, qint32 to) {
    CopyPlan plan;
    plan.kind = &kind;
    plan.from = from;
    plan.to = to;
    AdditionRules rules(*this, kind, to);
    for (Equivalence e : equivalences(kind, from)) {
        e.company = to;
        const AdditionRules::Decision decision = rules.check(e);
        switch (decision.verdict) {
        case AdditionRules::Verdict::Accepted:
            plan.toAdd.append(e);
            break;
        case AdditionRules::Verdict::AlreadyThere:
            ++plan.alreadyThere;
            break;
        case AdditionRules::Verdict::Refused:
            plan.refused.append({e, decision.reason});
            break;
        }
    }
    return plan;
}

// Writes the plan's toAdd as it stands, with no new check and no progress callback.
void Toolkit::applyCopy(const CopyPlan& plan) {
    insert(*plan.kind, plan.toAdd);
}

// The transaction opens before the Inserter and commits last. A DatabaseError or cancelled()
// thrown by a chunk or by the final flush() skips commit(), leaving the write uncommitted.
void Toolkit::insert(const EquivalenceKind& kind, const QList<Equivalence>& equivalences,
                     const Progress& progress) {
    WriteTransaction write(connection());
    Inserter inserter(connection(), progress);
    for (const Equivalence& e : equivalences)
        inserter.add(kind, e);
    inserter.flush();
    write.commit();
}

// Returns the error rather than throwing it; Inserter::flush throws what it returns.
Error cancelled() {
    return Error(QStringLiteral("Cancelado: no se grabó nada."));
}

namespace {
// Rows a statement carries at most: many at a time, in bounded memory.
constexpr size_t insertChunk = 5000;
} // namespace

Inserter::Inserter(DatabaseConnection& connection, Progress progress)
    : connection_(connection)
    , progress_(std::move(progress)) {}

// Rows are grouped by the kind's address. A full chunk is sent at once: 12000 rows give two
// flushes of 5000 inside add() and 2000 more at the final flush().
void Inserter::add(const EquivalenceKind& kind, const Equivalence& e) {
    std::vector<QList<QVariant>>& rows = rows_[&kind];
    if (rows.empty())
        rows.reserve(insertChunk);
    rows.push_back({e.otherCode, e.quendalCode, e.company});
    if (rows.size() >= insertChunk)
        flush(kind);
}

// progress_ receives the running total across all kinds after each sent chunk, for example 5000,
// 10000, 12000. If it returns false, the chunk already sent stays inside the caller's uncommitted
// transaction and cancelled() is thrown.
void Inserter::flush(const EquivalenceKind& kind) {
    std::vector<QList<QVariant>>& rows = rows_[&kind];
    if (rows.empty())
        return;
    connection_.insertRows(kind.table,
                           {kind.otherCode, kind.quendalCode, QStringLiteral("NCODIEMPR")}, rows);
    done_ += qint64(rows.size());
    rows.clear();
    if (progress_ && !progress_(done_))
        throw cancelled();
}

// Goes through each kind in EquivalenceKinds::all(). A kind with nothing pending returns at once.
void Inserter::flush() {
    for (const EquivalenceKind& kind : EquivalenceKinds::all())
        flush(kind);
}

} // namespace Mapping
