/*
 * Reads the mapping history kept in EQVHIST, a page at a time, and restores a record's earlier
 * values. The Dialect gives each engine's SQL for the record's time and for limiting rows:
 * columns() and select() build a query, read() turns its rows into HistoryRecords, and addNames()
 * fills in Quendal names with one query per kind. page() walks backwards by NCODIHIST through a
 * cursor, filtering on folded shown text, and forEach() chains pages through olderThan. restore()
 * checks that the earlier company and Quendal code still exist, then inserts or updates inside a
 * write transaction and explains a duplicate-key failure once the write is over.
 */
#include "history.h"

#include "dataset.h"
#include "errors.h"
#include "spanish_text.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace Mapping {

// What differs between the engines in reading the history: how its time reads and compares,
// and how a listing stops after a page. Times travel as UTC text, "2026-12-13 07:36:51.026".
struct History::Dialect {
    QString engineFolder; // the folder of the engine's scripts under db/
    QString time;         // the record's time as that text
    QString timeValue;    // a bound text as a time to compare with the record's
    // select() fills %1 with the batch size, so each query reads at most that many rows, newest
    // first.
    QString limit;        // after ORDER BY: the first %1 rows only
};

namespace {

// Twenty-three characters wide, as in "2026-12-13 07:36:51.026", the width fromUtcText cuts the
// read text to.
const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// Converted to UTC before formatting so a bound time compares with the UTC text the dialects
// produce: 09:00 at +02:00 is bound as "… 07:00:00.000".
QString utcText(const QDateTime& time) {
    return time.toUTC().toString(timeFormat);
}

// Longer fractions are cut to milliseconds by the 23-character prefix, and text without them is
// read to the second; the result is relabelled as UTC, keeping its clock reading, for the text is
// already UTC.
QDateTime fromUtcText(const QString& text) {
    QDateTime time = QDateTime::fromString(text.left(23), timeFormat);
    if (!time.isValid())
        time = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    time.setTimeZone(QTimeZone::utc());
    return time;
}

// The other system's code as its kind holds it, from the text the history keeps.
QVariant otherCodeOf(const EquivalenceKind& kind, const QVariant& stored) {
    // A null stays null, so a side without a code is told apart from a code of 0 or an empty text.
    if (stored.isNull())
        return QVariant();
    const QString text = stored.toString();
    // Integer kinds read the kept text as a number, so "0042" becomes 42; text that is not a
    // number gives 0.
    if (kind.otherType == FieldType::Integer)
        return QVariant(qint32(text.toLongLong()));
    return QVariant(text);
}

// Two nulls are equal and a null never equals a value; integer kinds compare numerically, so the
// text "7" and the integer 7 match.
bool sameOtherCode(const EquivalenceKind& kind, const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (kind.otherType == FieldType::Integer)
        return a.toLongLong() == b.toLongLong();
    return a.toString() == b.toString();
}

// The value of a row's column found by name in any case (servers fold names differently).
QVariant columnValue(const ResultSet& result, const QString& name) {
    // Reads only the first row, so the result must have one; restore calls this only after
    // checking that the row was found.
    for (qsizetype i = 0; i < result.columns.size(); ++i) {
        if (result.columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return result.rows.front().value(i);
    }
    return QVariant();
}

// Everything a record shows, as a search compares it.
QString foldedShownText(const HistoryRecord& record) {
    // Fields are joined with the unit separator 0x1F so a search cannot match across the end of
    // one field and the start of the next; folding here and in page() puts both texts in one form.
    return SpanishText::folded(QStringList{operationName(record.operation), shownWho(record),
                                           shownValues(record.before), shownValues(record.after),
                                           record.kind->name, QString::number(record.company)}
                                   .join(QLatin1Char('\x1f')));
}

} // namespace

// Removed breaks out to the return below, so every operation gets a name.
QString operationName(HistoryRecord::Operation operation) {
    switch (operation) {
    case HistoryRecord::Operation::Added:
        return QStringLiteral("alta");
    case HistoryRecord::Operation::Changed:
        return QStringLiteral("cambio");
    case HistoryRecord::Operation::Removed:
        break;
    }
    return QStringLiteral("baja");
}

// Shows "other: quendal", adds " - name" only when addNames found one, and the company on request,
// e.g. "A12: 305 - Madrid (empresa 2)".
QString shownValues(const std::optional<HistoryRecord::Values>& values, bool withCompany) {
    if (!values)
        return QString();
    QString shown =
        QStringLiteral("%1: %2").arg(values->otherCode.toString()).arg(values->quendalCode);
    if (!values->quendalName.isEmpty())
        shown += QStringLiteral(" - ") + values->quendalName;
    if (withCompany)
        shown += QStringLiteral(" (empresa %1)").arg(values->company);
    return shown;
}

// True only for a change, the one operation with both sides, whose sides name different companies.
bool movedBetweenCompanies(const HistoryRecord& record) {
    return record.before && record.after && record.before->company != record.after->company;
}

// Neither set gives "otro programa", one set gives that one, both give "user — application".
QString shownWho(const HistoryRecord& record) {
    if (record.user.isEmpty() && record.application.isEmpty())
        return QStringLiteral("otro programa");
    if (record.application.isEmpty())
        return record.user;
    if (record.user.isEmpty())
        return record.application;
    return QStringLiteral("%1 — %2").arg(record.user, record.application);
}

History::History(DatabaseConnection& connection, QString erpSchema)
    : connection_(connection)
    , erpSchema_(std::move(erpSchema)) {}

History::History(ConnectionSource& source, QString erpSchema)
    : connection_(source)
    , erpSchema_(std::move(erpSchema)) {}

// Chosen per call by the connection's engine name: exactly "sqlite", any name containing "oracle",
// else PostgreSQL. Each turns DHORAHIST into the same UTC text, and timeValue turns a bound UTC
// text back into a time to compare with it.
const History::Dialect& History::dialect() const {
    static const Dialect sqlite{QStringLiteral("sqlite"), QStringLiteral("H.DHORAHIST"),
                                QStringLiteral("?"), QStringLiteral("LIMIT %1")};
    static const Dialect postgresql{
        QStringLiteral("postgresql"),
        QStringLiteral("to_char(H.DHORAHIST AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS')"),
        QStringLiteral("(CAST(? AS timestamp) AT TIME ZONE 'UTC')"),
        QStringLiteral("FETCH FIRST %1 ROWS ONLY")};
    static const Dialect oracle{
        QStringLiteral("oracle"),
        QStringLiteral("TO_CHAR(SYS_EXTRACT_UTC(H.DHORAHIST), 'YYYY-MM-DD HH24:MI:SS.FF3')"),
        QStringLiteral("FROM_TZ(TO_TIMESTAMP(?, 'YYYY-MM-DD HH24:MI:SS.FF3'), 'UTC')"),
        QStringLiteral("FETCH FIRST %1 ROWS ONLY")};
    const QString engine = connection().engineName();
    if (engine == QLatin1String("sqlite"))
        return sqlite;
    if (engine.contains(QLatin1String("oracle")))
        return oracle;
    return postgresql;
}

bool History::available() {
    return hasColumn(QStringLiteral("NCODIHIST"));
}

// WHERE 1 = 0 reads no rows; a DatabaseError means the column is not there, unless the connection
// broke, in which case the error is passed on rather than taken as absence.
bool History::hasColumn(const QString& column) {
    try {
        connection().query(QStringLiteral("SELECT H.%1 FROM EQVHIST H WHERE 1 = 0").arg(column),
                           {});
        return true;
    } catch (const DatabaseError&) {
        if (connection().isBroken())
            throw;
        return false;
    }
}

// The CDIREHIST probe runs once and is kept in clientAddressKept_; without the column NULL stands
// in, so every row still has index 13. The column order is the one read() indexes: 0 id, 1 time, 2
// table, 3 operation and so on.
QString History::columns() {
    // A history made before history-update.sql keeps no client's address.
    if (!clientAddressKept_)
        clientAddressKept_ = hasColumn(QStringLiteral("CDIREHIST"));
    return QStringLiteral("SELECT H.NCODIHIST, %1, H.CTABLHIST, H.COPERHIST, H.NFILAHIST, "
                          "H.NCODIEMPR, H.NEMPRANTE, H.NQUENANTE, H.COTROANTE, H.NQUENDESP, "
                          "H.COTRODESP, H.CUSUAHIST, H.CAPLIHIST, %2 FROM EQVHIST H")
        .arg(dialect().time,
             *clientAddressKept_ ? QStringLiteral("H.CDIREHIST") : QStringLiteral("NULL"));
}

// Names the engine's folder so the message points at the script for this server, e.g.
// "db/oracle/history.sql".
QString History::missingMessage() const {
    return QStringLiteral("sin historial: ejecute db/%1/history.sql").arg(dialect().engineFolder);
}

// Binds are appended in the order of the placeholders added; WHERE 1 = 1 lets each condition begin
// with AND. since is inclusive and until exclusive; olderThan leaves out the cursor's own record.
QString History::select(const HistoryFilter& filter, int count, std::optional<qint64> olderThan,
                        QList<QVariant>& binds) {
    QString text = columns() + QStringLiteral(" WHERE 1 = 1");
    if (filter.kind) {
        text += QStringLiteral(" AND H.CTABLHIST = ?");
        binds << filter.kind->table;
    }
    if (filter.company) {
        // A row moved out of the company belongs to its history too.
        text += QStringLiteral(" AND (H.NCODIEMPR = ? OR H.NEMPRANTE = ?)");
        binds << *filter.company << *filter.company;
    }
    const Dialect& engine = dialect();
    if (filter.since) {
        text += QStringLiteral(" AND H.DHORAHIST >= ") + engine.timeValue;
        binds << utcText(*filter.since);
    }
    if (filter.until) {
        text += QStringLiteral(" AND H.DHORAHIST < ") + engine.timeValue;
        binds << utcText(*filter.until);
    }
    if (olderThan) {
        text += QStringLiteral(" AND H.NCODIHIST < ?");
        binds << *olderThan;
    }
    return text + QStringLiteral(" ORDER BY H.NCODIHIST DESC ") + engine.limit.arg(count);
}

QList<HistoryRecord> History::read(const QString& text, const QList<QVariant>& binds) {
    const ResultSet result = connection().query(text, binds);
    QList<HistoryRecord> records;
    records.reserve(qsizetype(result.rows.size()));
    for (const QList<QVariant>& row : result.rows) {
        HistoryRecord record;
        // A table that no kind names is dropped, so fewer records than rows may come back.
        record.kind = EquivalenceKinds::find(row.at(2).toString().trimmed());
        if (!record.kind)
            continue; // a table the tool does not know
        record.id = row.at(0).toLongLong();
        record.when = fromUtcText(row.at(1).toString());
        const QString operation = row.at(3).toString().trimmed();
        // "A" is an addition, "C" a change, and any other code a removal.
        record.operation = operation == QLatin1String("A")   ? HistoryRecord::Operation::Added
                           : operation == QLatin1String("C") ? HistoryRecord::Operation::Changed
                                                             : HistoryRecord::Operation::Removed;
        record.rowId = row.at(4);
        record.company = row.at(5).toInt();
        // An addition has no before side and a removal no after side; a null NEMPRANTE means the
        // row kept its company, so before takes NCODIEMPR.
        if (record.operation != HistoryRecord::Operation::Added)
            record.before = HistoryRecord::Values{
                row.at(6).isNull() ? record.company : row.at(6).toInt(), row.at(7).toInt(),
                otherCodeOf(*record.kind, row.at(8)), QString()};
        if (record.operation != HistoryRecord::Operation::Removed)
            record.after = HistoryRecord::Values{record.company, row.at(9).toInt(),
                                                 otherCodeOf(*record.kind, row.at(10)), QString()};
        record.user = row.at(11).toString();
        record.application = row.at(12).toString();
        record.clientAddress = row.at(13).toString();
        records << record;
    }
    addNames(records);
    return records;
}

// Gathers each kind's distinct Quendal codes from both sides, reads their names from the kind's
// source with one IN query per kind, then writes them back. A kind enters the hash only with a
// code, so the IN list is never empty; a code not found leaves an empty name, which shownValues
// omits.
void History::addNames(QList<HistoryRecord>& records) {
    QHash<const EquivalenceKind*, QSet<qint32>> codes;
    for (const HistoryRecord& record : std::as_const(records)) {
        for (const auto* side : {&record.before, &record.after}) {
            if (*side)
                codes[record.kind].insert((*side)->quendalCode);
        }
    }
    QHash<const EquivalenceKind*, QHash<qint32, QString>> names;
    for (auto kind = codes.cbegin(); kind != codes.cend(); ++kind) {
        QStringList marks;
        QList<QVariant> binds;
        for (qint32 code : kind.value()) {
            marks << QStringLiteral("?");
            binds << code;
        }
        const ResultSet result = connection().query(
            QStringLiteral("SELECT S.%1, S.%2 FROM %3 S WHERE S.%1 IN (%4)")
                .arg(kind.key()->quendalCode, kind.key()->sourceName,
                     kind.key()->sourceIn(erpSchema_), marks.join(QLatin1String(", "))),
            binds);
        for (const QList<QVariant>& row : result.rows)
            names[kind.key()].insert(row.at(0).toInt(), row.at(1).toString().trimmed());
    }
    for (HistoryRecord& record : records) {
        for (auto* side : {&record.before, &record.after}) {
            if (*side)
                (*side)->quendalName = names.value(record.kind).value((*side)->quendalCode);
        }
    }
}

// Without text or user to look for, it reads count + 1 rows: the extra one shows that an older
// page exists. With them, batches of max(200, 2·count) are read until count matches or max(5000,
// 20·count) records have been looked at; for count 50 that is batches of 200 and at most 5000
// records.
HistoryPage History::page(const HistoryFilter& filter, int count, std::optional<qint64> olderThan) {
    HistoryPage page;
    const QString wanted = SpanishText::folded(filter.text.trimmed());
    const QString who = SpanishText::folded(filter.user.trimmed());
    // A text is looked for here, in what the records show; a page reads on until it has found
    // enough, or has looked through so many records that a person should be shown what it has.
    const bool reading = !wanted.isEmpty() || !who.isEmpty();
    const int batch = reading ? std::max(200, count * 2) : count + 1;
    const qint64 lookAtMost = reading ? std::max<qint64>(5000, qint64(count) * 20) : batch;
    qint64 looked = 0;
    std::optional<qint64> cursor = olderThan;
    for (;;) {
        QList<QVariant> binds;
        const QString text = select(filter, batch, cursor, binds);
        const QList<HistoryRecord> records = read(text, binds);
        for (const HistoryRecord& record : records) {
            // Checked before the next record is taken, so olderThan is set only when a further
            // record exists, and it is the last shown id, so the next page begins after it.
            if (page.records.size() == count) {
                page.olderThan = page.records.constLast().id;
                return page;
            }
            // The cursor passes every record looked at, matched or not, so a continued page does
            // not look at it again.
            cursor = record.id;
            ++looked;
            if ((wanted.isEmpty() || foldedShownText(record).contains(wanted)) &&
                (who.isEmpty() || SpanishText::folded(shownWho(record)).contains(who)))
                page.records << record;
        }
        // A batch shorter than asked means no older rows remain.
        if (records.size() < batch)
            return page; // the end
        // Returns what it has, with the cursor, so a person sees results and the next page goes on
        // from there.
        if (looked >= lookAtMost) {
            page.olderThan = cursor;
            return page;
        }
    }
}

// Pages of 500 are chained through olderThan until one has none; records reach `each` newest
// first.
void History::forEach(const HistoryFilter& filter,
                      const std::function<void(const HistoryRecord&)>& each) {
    std::optional<qint64> cursor;
    do {
        const HistoryPage next = page(filter, 500, cursor);
        for (const HistoryRecord& record : next.records)
            each(record);
        cursor = next.olderThan;
    } while (cursor);
}

// Read through read(), so names are filled in, and a record of an unknown table reads as not
// found.
HistoryRecord History::record(qint64 id) {
    const QList<HistoryRecord> found =
        read(columns() + QStringLiteral(" WHERE H.NCODIHIST = ?"), {id});
    if (found.isEmpty())
        throw Error(QStringLiteral("No hay un registro %1 en el historial.").arg(id));
    return found.constFirst();
}

// Only changes and removals keep before values to return to.
bool History::restorable(const HistoryRecord& record) {
    return record.operation != HistoryRecord::Operation::Added;
}

// First looks for the other code already holding a Quendal code in the company, then, where the
// kind keeps Quendal codes unique, for the Quendal code already in use; empty text when neither
// finds a row.
QString History::whyTaken(const EquivalenceKind& kind, const HistoryRecord::Values& values) {
    const ResultSet other = connection().query(
        QStringLiteral("SELECT T.%1 FROM %2 T WHERE T.NCODIEMPR = ? AND T.%3 = ?")
            .arg(kind.quendalCode, kind.table, kind.otherCode),
        {values.company, values.otherCode});
    if (!other.rows.empty())
        return QStringLiteral("El código %1 del otro sistema ya tiene el código Quendal %2 en la "
                              "empresa %3.")
            .arg(values.otherCode.toString(), other.rows.front().value(0).toString())
            .arg(values.company);
    if (kind.quendalCodeUnique) {
        const ResultSet quendal = connection().query(
            QStringLiteral("SELECT T.%1 FROM %2 T WHERE T.NCODIEMPR = ? AND T.%3 = ?")
                .arg(kind.otherCode, kind.table, kind.quendalCode),
            {values.company, values.quendalCode});
        if (!quendal.rows.empty())
            return QStringLiteral("El código Quendal %1 ya es el del código %2 del otro sistema "
                                  "en la empresa %3.")
                .arg(values.quendalCode)
                .arg(quendal.rows.front().value(0).toString())
                .arg(values.company);
    }
    return QString();
}

// A removal is undone by inserting the earlier values, a change by updating the row back; both run
// only after the earlier company and Quendal code are found to exist still.
void History::restore(qint64 id) {
    const HistoryRecord record = this->record(id);
    if (!restorable(record))
        throw Error(QStringLiteral("El registro %1 del historial es un alta: no hay valores "
                                   "anteriores que restaurar.")
                        .arg(id));
    const EquivalenceKind& kind = *record.kind;
    const HistoryRecord::Values& earlier = *record.before;
    const ResultSet company = connection().query(
        QStringLiteral("SELECT COUNT(*) FROM EQVEMPR E WHERE E.NCODIEMPR = ?"), {earlier.company});
    // COUNT(*) returns one row even when nothing matches, so front() is there.
    if (company.rows.front().value(0).toLongLong() == 0)
        throw Error(QStringLiteral("La empresa %1 ya no existe: no hay dónde restaurar el "
                                   "registro %2.")
                        .arg(earlier.company)
                        .arg(id));
    const ResultSet source =
        connection().query(QStringLiteral("SELECT COUNT(*) FROM %1 S WHERE S.%2 = ?")
                               .arg(kind.sourceIn(erpSchema_), kind.quendalCode),
                           {earlier.quendalCode});
    if (source.rows.front().value(0).toLongLong() == 0)
        throw Error(QStringLiteral("El código Quendal %1 ya no existe en %2.")
                        .arg(earlier.quendalCode)
                        .arg(kind.sourceTable));
    const QStringList columns{kind.quendalCode, kind.otherCode, QStringLiteral("NCODIEMPR")};
    const QList<QVariant> values{earlier.quendalCode, earlier.otherCode, earlier.company};
    try {
        WriteTransaction write(connection());
        if (record.operation == HistoryRecord::Operation::Removed) {
            connection().insertRow(kind.table, columns, values);
        } else {
            // As a save checks its record: the row still as the change left it, locked.
            const ResultSet now = connection().readRow(kind.table, record.rowId, true);
            if (now.rows.empty())
                throw Error(RecordMessages::deletedByAnother);
            const HistoryRecord::Values& later = *record.after;
            // Company and Quendal code compare as integers and the other code through
            // sameOtherCode, so a later edit by someone else is never overwritten.
            if (columnValue(now, QStringLiteral("NCODIEMPR")).toLongLong() != later.company ||
                columnValue(now, kind.quendalCode).toLongLong() != later.quendalCode ||
                !sameOtherCode(kind, columnValue(now, kind.otherCode), later.otherCode))
                throw Error(RecordMessages::changedByAnother);
            // No row updated means the row was deleted between the locked read and the update.
            if (connection().updateRow(kind.table, record.rowId, columns, values) == 0)
                throw Error(RecordMessages::deletedByAnother);
        }
        write.commit();
    } catch (const DatabaseError& error) {
        // Only a duplicate key is explained; every other database error passes on unchanged.
        if (error.kind() != DatabaseError::Kind::Duplicate)
            throw;
        // Read once the write is over: a server reads nothing more in a failed transaction.
        const QString why = whyTaken(kind, earlier);
        throw Error(why.isEmpty() ? RecordMessages::alreadyStored
                                  : RecordMessages::alreadyStored + QLatin1Char(' ') + why);
    }
}

} // namespace Mapping
