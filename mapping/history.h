// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include "database_connection.h"
#include "equivalence_kinds.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace Mapping {

// One change of a mapping as the database's history recorded it.
struct HistoryRecord {
    enum class Operation { Added, Changed, Removed }; // alta, cambio, baja
    // A mapping's values on one side of the change.
    struct Values {
        qint32 company = 0;
        qint32 quendalCode = 0;
        QVariant otherCode;  // as the kind holds it: an integer, or text for financing plans
        QString quendalName; // empty when the code has no row in its source
    };

    qint64 id = 0;
    QDateTime when; // the server's time of the change
    const EquivalenceKind* kind = nullptr;
    Operation operation = Operation::Added;
    QVariant rowId; // the row's identity in its table
    qint32 company = 0;
    std::optional<Values> before; // none for an alta
    std::optional<Values> after;  // none for a baja
    QString user;                 // the database's user; empty when the engine cannot tell
    QString application;          // program, operating-system user and machine, when told
    QString clientAddress;        // where the session came from, when the server tells it
};

// "alta", "cambio", "baja".
QString operationName(HistoryRecord::Operation operation);
// One side of a change as a person reads it: "7: 12 - Descuento especial" (the other system's
// code, then the Quendal code and name), with " (empresa 3)" after it `withCompany`; empty for
// no side.
QString shownValues(const std::optional<HistoryRecord::Values>& values, bool withCompany = false);
// True for a cambio that moved the row from one company to another.
bool movedBetweenCompanies(const HistoryRecord& record);
// Who made a change: the program's operating-system user and machine, or the database's user.
QString shownWho(const HistoryRecord& record);

// Which records a listing holds; every condition left empty holds them all.
struct HistoryFilter {
    const EquivalenceKind* kind = nullptr; // every kind when none
    // The company's changes, those that moved a row into or out of it included.
    std::optional<qint32> company;
    // Part of who made the change as shownWho tells it, without regard to case or accents:
    // the database's user, or the program, operating-system user and machine it named ("ana"
    // finds "quendal-equivalencias (ana@pc-07)"; "otro programa" finds changes of a client
    // that named no one).
    QString user;
    std::optional<QDateTime> since; // at or after
    std::optional<QDateTime> until; // before
    // Found in what a record shows (codes, names, who, alta/cambio/baja), without regard to
    // case or accents, as the window's Buscar finds.
    QString text;
};

// A page of a listing, newest first.
struct HistoryPage {
    QList<HistoryRecord> records;
    // Where the next, older page starts; none when the listing ends here.
    std::optional<qint64> olderThan;
};

// The history a database keeps of its mappings (db/<engine>/history.sql): every insert,
// update and delete of a mapping, by any client, with its values before and after, when and
// who. Reads it, and puts a removed or changed mapping back.
class History {
public:
    // `erpSchema` qualifies the ERP's master tables for the Quendal names. On one connection,
    // or on the connection a source gives at each operation (a session's, new after a lost
    // one).
    History(DatabaseConnection& connection, QString erpSchema);
    History(ConnectionSource& source, QString erpSchema);

    // True when the database keeps history; a database made before it does not. Throws
    // DatabaseError only when the connection itself failed.
    bool available();
    // What to do about a database without history: "sin historial: ejecute
    // db/<motor>/history.sql", naming this connection's engine.
    QString missingMessage() const;

    // Up to `count` records that the filter holds, newest first, older than `olderThan` when
    // given, each with its Quendal names. Throws DatabaseError.
    HistoryPage page(const HistoryFilter& filter, int count,
                     std::optional<qint64> olderThan = std::nullopt);
    // Every record the filter holds, newest first, read a page at a time.
    void forEach(const HistoryFilter& filter,
                 const std::function<void(const HistoryRecord&)>& each);
    // The record of that number, with its names. Throws Error when there is none.
    HistoryRecord record(qint64 id);

    // True for what can be put back: a baja (the row again) and a cambio (its earlier values).
    static bool restorable(const HistoryRecord& record);
    // Puts back what the record changed, in one write, as a save writes: a baja's row is
    // inserted again; a cambio's row, locked and found as the change left it, takes its
    // earlier values again. The write is itself recorded. Throws Error with the reason when it
    // cannot be done (an alta, a company or a Quendal code that no longer exists, the code now
    // mapped otherwise, the row changed or deleted since), having written nothing.
    void restore(qint64 id);

private:
    struct Dialect;
    const Dialect& dialect() const;
    // True when EQVHIST has the column. Throws DatabaseError only when the connection failed.
    bool hasColumn(const QString& column);
    // The SELECT of a record's columns, from EQVHIST H.
    QString columns();
    QString select(const HistoryFilter& filter, int count, std::optional<qint64> olderThan,
                   QList<QVariant>& binds);
    QList<HistoryRecord> read(const QString& text, const QList<QVariant>& binds);
    void addNames(QList<HistoryRecord>& records);
    // Why a mapping cannot be put back, when a unique key refused it: what holds the codes now.
    QString whyTaken(const EquivalenceKind& kind, const HistoryRecord::Values& values);

    DatabaseConnection& connection() const { return connection_.get(); }

    SourcedConnection connection_;
    QString erpSchema_;
    std::optional<bool> clientAddressKept_;
};

} // namespace Mapping
