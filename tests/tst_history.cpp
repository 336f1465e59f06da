// The history of the mappings: what every write leaves (the tool's and any other client's),
// that no one who writes mappings can rewrite it, that a killed change leaves nothing, the
// listing's filters and pages, putting a change back and when it must be refused, and a
// database made before the history.
#include "database_connection.h"
#include "dataset.h"
#include "errors.h"
#include "guarded_test.h"
#include "history.h"
#include "logon_presets.h"
#include "schema_fixture.h"
#include "system_identity.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

using Mapping::HistoryRecord;
using Operation = Mapping::HistoryRecord::Operation;

namespace {

// Dereferences find's result unchecked, so the name must be one EquivalenceKinds knows; the tests
// pass only names taken from EquivalenceKinds::all() or the literals "descuentos" and "planes".
const EquivalenceKind& kindNamed(const QString& name) {
    return *EquivalenceKinds::find(name);
}

// A record as one line: what, the company, before and after, who.
QString line(const HistoryRecord& record) {
    // The tests compare whole lists of these lines, so this format fixes every expected string: an
    // alta of code 101 mapped to 1 ("Contado") in company 1 reads "alta descuentos 1 [] -> [101: 1
    // - Contado]", with the empty before shown as "[]".
    return QStringLiteral("%1 %2 %3 [%4] -> [%5]")
        .arg(Mapping::operationName(record.operation), record.kind->name)
        .arg(record.company)
        .arg(Mapping::shownValues(record.before), Mapping::shownValues(record.after));
}

// Keeps the records' order, so comparing the result with a QStringList also checks the order:
// newest first, as the listing returns them.
QStringList lines(const QList<HistoryRecord>& records) {
    QStringList all;
    for (const HistoryRecord& record : records)
        all << line(record);
    return all;
}

// The tool's own user, as the history tells it on this engine.
QString toolUser() {
    // On PostgreSQL the history names the logon user from LogonPresets; otherwise it names the
    // operating-system account.
    return SchemaFixture::isPostgresql() ? LogonPresets::userName : accountName();
}

// Who the tool says it is in a record it leaves: this program's file name, the account and
// the machine.
QString toolApplication() {
    // For example, a test program named tst_history run by account a on machine m gives
    // "tst_history (a@m)".
    return QStringLiteral("%1 (%2@%3)")
        .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), accountName(),
             machineName());
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void eachWriteLeavesItsRecord_data();
    void eachWriteLeavesItsRecord();
    void anotherClientsWritesAreRecorded();
    void historyCannotBeRewritten_data();
    void historyCannotBeRewritten();
    void aKilledChangeLeavesNeitherChangeNorRecord();
    void listingFilters();
    void listingPagesWithoutGapsOrRepeats();
    void restorePutsBack_data();
    void restorePutsBack();
    void restoreRefused_data();
    void restoreRefused();
    void restoreWaitsForNoLock();
    void movedRowIsInBothCompanies();
    void replaceOnSqliteAndTruncateOnPostgresqlAreRefused();
    void databaseWithoutHistory();

private:
    // A page size of 10000 is far above the 250 records the largest test leaves, so one page holds
    // the whole filtered history; the default filter lists everything.
    QList<HistoryRecord> all(Mapping::HistoryFilter filter = {}) {
        return history->page(filter, 10000).records;
    }
    // Counts EQVHIST through the fixture rather than through History, so it sees every record,
    // whatever a listing filter would hide.
    qlonglong recordCount() const {
        return fixture->integrationNumber(QStringLiteral("SELECT COUNT(*) FROM EQVHIST"));
    }
    // The other client runs `sql`; the test fails when it could not.
    void otherClient(const QString& sql) {
        // Runs in a separate client process that names itself "job-nocturno"; an empty error text
        // means every statement ran.
        const QString errors = fixture->runOtherClient(sql, QStringLiteral("job-nocturno"));
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }
    QStringList rows(const QString& table) const {
        // Each row becomes "company other-code mapped-code", sorted as text: EQVDEPR (NCODIDEPR 1,
        // NCODIEQVD 101, NCODIEMPR 1) gives "1 101 1", and a plan with text code 'P 2' mapped to 2
        // gives "1 P 2 2". The column and table names come from the kind, so one helper serves
        // each table.
        return fixture->integrationColumn(
            QStringLiteral("SELECT CAST(NCODIEMPR AS VARCHAR(11)) || ' ' || CAST(%1 AS "
                           "VARCHAR(11)) || ' ' || CAST(%2 AS VARCHAR(11)) FROM %3 ORDER BY 1")
                .arg(kindNamed(table).otherCode, kindNamed(table).quendalCode,
                     kindNamed(table).table));
    }

    // Declared before connection and history so default destruction runs in reverse: history,
    // which holds *connection, goes first, then the connection opened from this fixture.
    std::unique_ptr<SchemaFixture> fixture;
    std::unique_ptr<DatabaseConnection> connection;
    std::unique_ptr<Mapping::History> history;
};

void TestHistory::init() {
    // A fresh schema for each test, with the history recorded.
    fixture = std::make_unique<SchemaFixture>(SchemaFiles::History::Recorded);
    // These ERP names are where "Contado", "Ñandutí" and "Volumen" in the expected lines come
    // from, for codes 1, 2 and 3.
    fixture->erp("INSERT INTO BALDEPR VALUES (1, 'Contado'), (2, 'Ñandutí'), (3, 'Volumen')");
    // Companies 1 and 2 exist for the mappings; plans 1 to 3 give the planes kind its names.
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Norte'), (2, 'Sur');"
                         "INSERT INTO CFGPLFI VALUES (1, 'Plan uno'), (2, 'Plan dos'), "
                         "(3, 'Plan tres')");
    // Opened after the seeding, and kept by History by reference for every write and listing the
    // test makes.
    connection = fixture->openConnection();
    history = std::make_unique<Mapping::History>(*connection, QStringLiteral("ERPDB"));
}

void TestHistory::cleanup() {
    // Reverse order of creation: history refers to the connection, and the connection to the
    // fixture's databases.
    history.reset();
    connection.reset();
    fixture.reset();
}

void TestHistory::eachWriteLeavesItsRecord_data() {
    // Every one of the nine tables: each has a trigger of its own for each write.
    QTest::addColumn<QString>("kind");
    // One row per kind, named after it.
    for (const EquivalenceKind& kind : EquivalenceKinds::all())
        QTest::newRow(qPrintable(kind.name)) << kind.name;
}

void TestHistory::eachWriteLeavesItsRecord() {
    QFETCH(QString, kind);
    const EquivalenceKind& k = kindNamed(kind);
    // Text kinds use other codes "P1" then "P2"; numeric kinds use 101 then 105.
    const bool text = k.otherType == FieldType::Text;
    const QVariant other = text ? QVariant("P1") : QVariant(101);
    const QVariant otherAfter = text ? QVariant("P2") : QVariant(105);
    // The Quendal codes 1 and 2 with names of the test's own, where the fixture has none.
    QString name1 = "Uno";
    QString name2 = "Dos";
    // init already seeded names for codes 1 and 2 of descuentos and planes; every other kind gets
    // "Uno" and "Dos" inserted into its source here.
    if (kind == "descuentos") {
        name1 = "Contado";
        name2 = "Ñandutí";
    } else if (kind == "planes") {
        name1 = "Plan uno";
        name2 = "Plan dos";
    } else {
        const QString insert =
            QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (1, 'Uno'), (2, 'Dos')");
        // ErpMaster sources live in the ERP database; otherwise sourceTable names a view, and
        // mid(2) drops its first two characters to reach the table it reads.
        if (k.source == EquivalenceKind::Source::ErpMaster)
            fixture->erp(insert.arg(k.sourceTable, k.quendalCode, k.sourceName));
        else // the view's table: V_CFGESTA reads CFGESTA
            fixture->integration(insert.arg(k.sourceTable.mid(2), k.quendalCode, k.sourceName));
    }
    const QStringList columns{k.quendalCode, k.otherCode, QStringLiteral("NCODIEMPR")};
    // Each write below commits in its own transaction before the next starts.
    QVariant rowId;
    {
        WriteTransaction write(*connection);
        rowId = connection->insertRow(k.table, columns, {1, other, 1});
        write.commit();
    }
    {
        WriteTransaction write(*connection);
        // One row changed: both the mapped code (1 to 2) and the other code.
        QCOMPARE(
            connection->updateRow(k.table, rowId, {k.quendalCode, k.otherCode}, {2, otherAfter}),
            1);
        write.commit();
    }
    {
        // A write that leaves the values as they were changes nothing to record.
        WriteTransaction write(*connection);
        // Sets the mapped code to the 2 it already holds; the expected list below has three lines,
        // so this write leaves no record.
        connection->updateRow(k.table, rowId, {k.quendalCode}, {2});
        write.commit();
    }
    {
        WriteTransaction write(*connection);
        QCOMPARE(connection->deleteRow(k.table, rowId), 1);
        write.commit();
    }
    // Newest first: the baja, the cambio, then the alta.
    const QList<HistoryRecord> records = all();
    const QString o = other.toString();
    const QString a = otherAfter.toString();
    // For a numeric kind other than descuentos and planes: "cambio <kind> 1 [101: 1 - Uno] ->
    // [105: 2 - Dos]".
    QCOMPARE(lines(records),
             QStringList({QStringLiteral("baja %1 1 [%2: 2 - %3] -> []").arg(kind, a, name2),
                          QStringLiteral("cambio %1 1 [%2: 1 - %3] -> [%4: 2 - %5]")
                              .arg(kind, o, name1, a, name2),
                          QStringLiteral("alta %1 1 [] -> [%2: 1 - %3]").arg(kind, o, name1)}));
    for (const HistoryRecord& record : records) {
        QCOMPARE(record.user, toolUser());
        QCOMPARE(record.application, toolApplication());
        // All three records point at the one row the writes touched.
        QCOMPARE(record.rowId.toString(), rowId.toString());
        // The server's time, now.
        QVERIFY(qAbs(record.when.secsTo(QDateTime::currentDateTimeUtc())) < 120);
    }
    // Ids fall down the list, so the newest record has the greatest id.
    QVERIFY(records.at(0).id > records.at(1).id && records.at(1).id > records.at(2).id);
}

// Company 2, mapped code 3 then 1: the names shown are "Volumen" then "Contado".
void TestHistory::anotherClientsWritesAreRecorded() {
    // The tool's connection is open meanwhile: none of it is put down to the tool.
    otherClient("INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (3, 303, 2);"
                "UPDATE EQVDEPR SET NCODIDEPR = 1 WHERE NCODIEQVD = 303;"
                "DELETE FROM EQVDEPR WHERE NCODIEQVD = 303;");
    // Three statements in one run give three records, newest first.
    const QList<HistoryRecord> records = all();
    QCOMPARE(lines(records), QStringList({"baja descuentos 2 [303: 1 - Contado] -> []",
                                          "cambio descuentos 2 [303: 3 - Volumen] -> [303: 1 - "
                                          "Contado]",
                                          "alta descuentos 2 [] -> [303: 3 - Volumen]"}));
    for (const HistoryRecord& record : records) {
        // A server tells the session's user and the program it named; SQLite tells nothing.
        QCOMPARE(record.user, SchemaFixture::forEngine("", LogonPresets::userName));
        QCOMPARE(record.application, SchemaFixture::forEngine("", "job-nocturno"));
        // The shown author is built from the record's user and application, falling back to "otro
        // programa" when SQLite left both empty.
        QCOMPARE(Mapping::shownWho(record),
                 SchemaFixture::forEngine("otro programa", "QUENDAL_INTEGRA — job-nocturno"));
    }
}

void TestHistory::historyCannotBeRewritten_data() {
    // Each row holds a statement and a text its error must contain: a message of the schema's own
    // on SQLite, the server's privilege error on PostgreSQL.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("who") << "UPDATE EQVHIST SET CUSUAHIST = 'otro'"
                         << SchemaFixture::forEngine("el historial no se modifica",
                                                     "permission denied");
    QTest::newRow("values") << "UPDATE EQVHIST SET NQUENDESP = 9"
                            << SchemaFixture::forEngine("el historial no se modifica",
                                                        "permission denied");
    QTest::newRow("delete") << "DELETE FROM EQVHIST"
                            << SchemaFixture::forEngine("el historial no se borra",
                                                        "permission denied");
    // PostgreSQL only: truncating, forging a record, and turning off or dropping the table's
    // trigger; the last two need ownership of the table, hence "must be owner".
    if (SchemaFixture::isPostgresql()) {
        QTest::newRow("truncate") << "TRUNCATE EQVHIST"
                                  << "permission denied";
        QTest::newRow("insert") << "INSERT INTO EQVHIST (DHORAHIST, CTABLHIST, COPERHIST, "
                                   "NFILAHIST, NCODIEMPR) VALUES (now(), 'EQVDEPR', 'A', 1, 1)"
                                << "permission denied";
        QTest::newRow("triggers off") << "ALTER TABLE EQVDEPR DISABLE TRIGGER ALL"
                                      << "must be owner";
        QTest::newRow("trigger dropped") << "DROP TRIGGER eqvdepr_historial ON eqvdepr"
                                         << "must be owner";
    }
}

void TestHistory::historyCannotBeRewritten() {
    QFETCH(QString, sql);
    QFETCH(QString, refusal);
    {
        WriteTransaction write(*connection);
        // One record first, so there is something to rewrite.
        connection->insertRow("EQVDEPR", {"NCODIDEPR", "NCODIEQVD", "NCODIEMPR"}, {1, 101, 1});
        write.commit();
    }
    const QStringList before = lines(all());
    // A client with no program name of its own; the semicolon ends the statement.
    const QString errors = fixture->runOtherClient(sql + ";");
    QVERIFY2(errors.contains(refusal), qPrintable(errors));
    // Every line, and so every value and author, is as it was.
    QCOMPARE(lines(all()), before);
    // The "who" row would have replaced this user.
    QCOMPARE(all().constFirst().user, toolUser());
    // And the next change is recorded as ever.
    otherClient("DELETE FROM EQVDEPR");
    // The tool's alta plus this baja: 1 + 1 = 2.
    QCOMPARE(recordCount(), 2);
}

void TestHistory::aKilledChangeLeavesNeitherChangeNorRecord() {
    // The row that stands before and after the killed change, recorded as one alta.
    otherClient("INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (1, 101, 1)");
    // A name of this run's own: other test runs share the server.
    const QString name = QStringLiteral("a-matar-%1").arg(QCoreApplication::applicationPid());
    // Used only on PostgreSQL; SQLite is probed through its lock below.
    const QString session =
        QStringLiteral("FROM pg_stat_activity WHERE application_name = '%1'").arg(name);
    // The client keeps reading its standard input, so it can be left mid-transaction.
    const std::unique_ptr<QProcess> client = fixture->startOtherClient(name);
    // BEGIN IMMEDIATE makes SQLite take the write lock at once; no COMMIT is sent, so the insert
    // and the update stay in one open transaction. The newline ends the line the client reads.
    client->write(SchemaFixture::forEngine("BEGIN IMMEDIATE;", "BEGIN;").toUtf8() +
                  "INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (2, 102, 1);"
                  "UPDATE EQVDEPR SET NCODIDEPR = 3 WHERE NCODIEQVD = 101;\n");
    QVERIFY(client->waitForBytesWritten());
    // Wait until the change is made and its transaction stands open.
    const auto inTransaction = [&] {
        // PostgreSQL shows "idle in transaction" once the statements ran and the transaction waits
        // for more.
        if (SchemaFixture::isPostgresql())
            return fixture->integrationColumn("SELECT state " + session)
                .contains("idle in transaction");
        // On SQLite a second handle asks for the write lock; SQLITE_BUSY means the client holds
        // it. The probe rolls back and closes so it keeps no lock of its own.
        sqlite3* probe = nullptr;
        sqlite3_open(QFile::encodeName(
                         SchemaFiles::schemaFile(fixture->folder(), SchemaFiles::integrationSchema))
                         .constData(),
                     &probe);
        const bool locked =
            sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
        sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(probe);
        return locked;
    };
    // Generous: a loaded machine may be slow to start the client; what it did is told.
    if (!QTest::qWaitFor(inTransaction, 30000))
        QFAIL(qPrintable(
            QStringLiteral("the other client's session: [%1]; its errors: %2")
                .arg(SchemaFixture::isPostgresql()
                         ? fixture->integrationColumn("SELECT state " + session).join(", ")
                         : QStringLiteral("no lock held"),
                     QString::fromUtf8(client->readAllStandardError()))));
    client->kill(); // SIGKILL: no chance to roll back by itself
    // Killed from outside, so only the server's recovery can drop the open transaction.
    QVERIFY(client->waitForFinished());
    // The update to code 3 and the insert of 102 are both gone.
    QCOMPARE(rows("descuentos"), QStringList{"1 101 1"});
    // Only the alta from before: the killed writes left no records either.
    QCOMPARE(lines(all()), QStringList{"alta descuentos 1 [] -> [101: 1 - Contado]"});
    // Nothing of it is left to hold anyone up: the tool writes the same rows.
    if (SchemaFixture::isPostgresql())
        QTRY_VERIFY(fixture->integrationColumn("SELECT pid " + session).isEmpty());
    WriteTransaction write(*connection);
    // The very row the killed client inserted goes in cleanly, so no lock or row of it remains.
    connection->insertRow("EQVDEPR", {"NCODIDEPR", "NCODIEQVD", "NCODIEMPR"}, {2, 102, 1});
    write.commit();
    // The earlier alta plus this one.
    QCOMPARE(recordCount(), 2);
}

void TestHistory::listingFilters() {
    // Three records from the other client, across two companies and two kinds.
    otherClient("INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (1, 101, 1);"
                "INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (2, 102, 2);"
                "INSERT INTO EQVPLFI (NCODIPLFI, NCODIEQVP, NCODIEMPR) VALUES (1, 'P1', 1);");
    {
        WriteTransaction write(*connection);
        // The tool's only record, and the one the user filters below match.
        connection->insertRow("EQVDEPR", {"NCODIDEPR", "NCODIEQVD", "NCODIEMPR"}, {2, 103, 1});
        write.commit();
    }
    const QList<HistoryRecord> everything = all();
    QCOMPARE(everything.size(), 4);

    Mapping::HistoryFilter page;
    page.kind = &kindNamed("descuentos");
    page.company = 1;
    // Kind and company 1 together: the tool's 103 and the other client's 101, newest first.
    QCOMPARE(lines(all(page)), QStringList({"alta descuentos 1 [] -> [103: 2 - Ñandutí]",
                                            "alta descuentos 1 [] -> [101: 1 - Contado]"}));
    // Without regard to case or accents, in the names and codes shown.
    Mapping::HistoryFilter text = page;
    // Upper case and no tilde still find "Ñandutí".
    text.text = "NANDUTI";
    QCOMPARE(lines(all(text)), QStringList{"alta descuentos 1 [] -> [103: 2 - Ñandutí]"});
    // Matches the other system's code shown, not only names.
    text.text = "101";
    QCOMPARE(lines(all(text)), QStringList{"alta descuentos 1 [] -> [101: 1 - Contado]"});
    // The operating-system user the tool names, on every engine; part of it, in any case.
    Mapping::HistoryFilter user;
    // Only the tool's record carries the account, inside its "(account@machine)" application text.
    user.user = accountName();
    QCOMPARE(lines(all(user)), QStringList{"alta descuentos 1 [] -> [103: 2 - Ñandutí]"});
    // Three letters of the machine, upper-cased, after "@": a part of that text, matched without
    // regard to case.
    user.user = "@" + machineName().left(3).toUpper();
    QCOMPARE(lines(all(user)), QStringList{"alta descuentos 1 [] -> [103: 2 - Ñandutí]"});
    user.user = "nadie";
    // A name no record carries finds nothing.
    QVERIFY(all(user).isEmpty());
    // A client that named no one (SQLite's shell) is "otro programa", and found so.
    user.user = "OTRO programa";
    // On SQLite the other client's three records are shown as "otro programa" and match in spite
    // of case; on PostgreSQL they name their user and program, so none match.
    QCOMPARE(all(user).size(), SchemaFixture::isPostgresql() ? 0 : 3);
    // Dates: the boundaries are the records' own times.
    const HistoryRecord& second = everything.at(2);
    Mapping::HistoryFilter since;
    // since includes its boundary: the record at that very time is listed.
    since.since = second.when;
    for (const HistoryRecord& record : all(since))
        QVERIFY(record.when >= second.when);
    QVERIFY(lines(all(since)).contains(line(second)));
    Mapping::HistoryFilter until;
    // until excludes its boundary: only records strictly earlier are listed.
    until.until = second.when;
    QVERIFY(!lines(all(until)).contains(line(second)));
    for (const HistoryRecord& record : all(until))
        QVERIFY(record.when < second.when);
    // A window from a day before to a day after now holds all four.
    until.until = QDateTime::currentDateTime().addDays(1);
    until.since = QDateTime::currentDateTime().addDays(-1);
    QCOMPARE(all(until).size(), 4);
    // A start a day ahead lies after every record, so nothing matches.
    until.since = QDateTime::currentDateTime().addDays(1);
    QVERIFY(all(until).isEmpty());
}

void TestHistory::listingPagesWithoutGapsOrRepeats() {
    QString sql;
    // Codes 1 to 250 map to code % 3 + 1, so code 2 ("Ñandutí") falls on codes 1, 4, …, 250: (250
    // − 1) / 3 + 1 = 84 rows. Other codes 1001 to 1250 are all distinct.
    for (int code = 1; code <= 250; ++code)
        sql += QStringLiteral("INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES "
                              "(%1, %2, 1);")
                   .arg(code % 3 + 1)
                   .arg(1000 + code);
    otherClient(sql);
    QList<qint64> ids;
    for (const HistoryRecord& record : all())
        ids << record.id;
    QCOMPARE(ids.size(), 250);
    // Ascending over reverse iterators means ids fall from first to last.
    QVERIFY(std::is_sorted(ids.crbegin(), ids.crend()));

    Mapping::HistoryFilter filter;
    filter.kind = &kindNamed("descuentos");
    filter.company = 1;
    QList<qint64> paged;
    std::optional<qint64> next;
    int pages = 0;
    // Pages of 100 with olderThan as the cursor: 100, 100 and 50, and the last page gives no
    // olderThan, ending the loop after 3.
    do {
        const Mapping::HistoryPage page = history->page(filter, 100, next);
        for (const HistoryRecord& record : page.records)
            paged << record.id;
        next = page.olderThan;
        ++pages;
    } while (next);
    // Same ids in the same order as the single listing: no gaps and no repeats at page edges.
    QCOMPARE(paged, ids);
    QCOMPARE(pages, 3);

    // Found by a text, a page at a time as well: the Ñandutí rows, every third.
    filter.text = "ñanduti";
    QList<qint64> found;
    next.reset();
    do {
        const Mapping::HistoryPage page = history->page(filter, 20, next);
        QVERIFY(page.records.size() <= 20);
        for (const HistoryRecord& record : page.records) {
            QCOMPARE(record.after->quendalName, QString("Ñandutí"));
            found << record.id;
        }
        next = page.olderThan;
    } while (next);
    // The 84 Ñandutí rows worked out above, spread over five pages of at most 20.
    QCOMPARE(found.size(), 84);
    QVERIFY(std::is_sorted(found.crbegin(), found.crend()));
    // As many distinct ids as found: no record came twice.
    QCOMPARE(QSet<qint64>(found.cbegin(), found.cend()).size(), 84);
}

void TestHistory::restorePutsBack_data() {
    // Columns: the kind, the other client's statements in order, the table's rows after restoring
    // the newest record, and the line that restore leaves.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QString>("recorded");
    // Restoring the baja inserts 101 → 1 again; sorted as text, "1 101 1" comes before "1 102 2".
    QTest::newRow("a baja's row comes back")
        << "descuentos"
        << QStringList{"INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (1, 101, 1)",
                       "INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (2, 102, 1)",
                       "DELETE FROM EQVDEPR WHERE NCODIEQVD = 101"}
        << QStringList{"1 101 1", "1 102 2"} << "alta descuentos 1 [] -> [101: 1 - Contado]";
    // Restoring the cambio puts back 101 → 1, recorded as a cambio from 109 → 3 ("Volumen").
    QTest::newRow("a cambio's earlier values come back")
        << "descuentos"
        << QStringList{"INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (1, 101, 1)",
                       "UPDATE EQVDEPR SET NCODIDEPR = 3, NCODIEQVD = 109 WHERE NCODIEQVD = 101"}
        << QStringList{"1 101 1"} << "cambio descuentos 1 [109: 3 - Volumen] -> [101: 1 - Contado]";
    // A text code with a space must come back whole, as "P 2".
    QTest::newRow("a financing plan's text code")
        << "planes"
        << QStringList{"INSERT INTO EQVPLFI (NCODIPLFI, NCODIEQVP, NCODIEMPR) VALUES (2, "
                       "'P 2', 1)",
                       "DELETE FROM EQVPLFI"}
        << QStringList{"1 P 2 2"} << "alta planes 1 [] -> [P 2: 2 - Plan dos]";
}

void TestHistory::restorePutsBack() {
    QFETCH(QString, kind);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QString, recorded);
    // Each statement here changes one row, so each leaves one record.
    for (const QString& change : changes)
        otherClient(change);
    const HistoryRecord last = all().constFirst();
    // all() is newest first, so this restores the last change made.
    history->restore(last.id);
    QCOMPARE(rows(kind), rowsAfter);
    // Itself recorded, as the tool's write.
    const HistoryRecord restore = all().constFirst();
    QCOMPARE(line(restore), recorded);
    QCOMPARE(restore.user, toolUser());
    // One record for each change plus one for the restore.
    QCOMPARE(recordCount(), changes.size() + 1);
}

void TestHistory::restoreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("changes");
    // Records are listed newest first, so the test picks index size − restored: with three changes
    // and restored 2, index 1, the second change.
    QTest::addColumn<int>("restored"); // which change's record, from 1
    QTest::addColumn<QString>("reason");
    const QString addDescuento =
        "INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (%1, %2, 1)";
    // Restoring the delete would map 101 to 1 again, but 101 now maps to 2 in company 1.
    QTest::newRow("the other code mapped otherwise now")
        << "descuentos"
        << QStringList{addDescuento.arg(1).arg(101), "DELETE FROM EQVDEPR",
                       addDescuento.arg(2).arg(101)}
        << 2
        << "Estos datos ya estan cadastrados. El código 101 del otro sistema ya tiene el código "
           "Quendal 2 en la empresa 1.";
    // Restoring the delete of P1 → 1 would give plan 1 a second other code; it already belongs to
    // P9.
    QTest::newRow("the Quendal code mapped once, to another code now")
        << "planes"
        << QStringList{"INSERT INTO EQVPLFI (NCODIPLFI, NCODIEQVP, NCODIEMPR) VALUES (1, 'P1', 1)",
                       "DELETE FROM EQVPLFI",
                       "INSERT INTO EQVPLFI (NCODIPLFI, NCODIEQVP, NCODIEMPR) VALUES (1, 'P9', 1)"}
        << 2
        << "Estos datos ya estan cadastrados. El código Quendal 1 ya es el del código P9 del otro "
           "sistema en la empresa 1.";
    // The row went 1 → 2 → 3; the 1 → 2 change no longer matches the row's values.
    QTest::newRow("the row changed again since")
        << "descuentos"
        << QStringList{addDescuento.arg(1).arg(101), "UPDATE EQVDEPR SET NCODIDEPR = 2",
                       "UPDATE EQVDEPR SET NCODIDEPR = 3"}
        << 2 << RecordMessages::changedByAnother;
    // Only the other system's code changed since: its Quendal code and company are as the
    // change left them.
    QTest::newRow("the row's other code changed since")
        << "descuentos"
        << QStringList{addDescuento.arg(1).arg(101), "UPDATE EQVDEPR SET NCODIDEPR = 2",
                       "UPDATE EQVDEPR SET NCODIEQVD = 107"}
        << 2 << RecordMessages::changedByAnother;
    // The "owner:" prefix runs the statement through the fixture directly rather than the other
    // client; the reason's %1 is filled with the record id.
    QTest::newRow("the company gone")
        << "descuentos"
        << QStringList{addDescuento.arg(1).arg(101), "DELETE FROM EQVDEPR",
                       "owner:DELETE FROM EQVEMPR WHERE NCODIEMPR = 1"}
        << 2 << "La empresa 1 ya no existe: no hay dónde restaurar el registro %1.";
    // The row the cambio touched no longer exists.
    QTest::newRow("the row deleted since")
        << "descuentos"
        << QStringList{addDescuento.arg(1).arg(101), "UPDATE EQVDEPR SET NCODIDEPR = 2",
                       "DELETE FROM EQVDEPR"}
        << 2 << RecordMessages::deletedByAnother;
    // One change, restored 1: the alta itself, which has no before values.
    QTest::newRow("an alta")
        << "descuentos" << QStringList{addDescuento.arg(1).arg(101)} << 1
        << "El registro %1 del historial es un alta: no hay valores anteriores que restaurar.";
    // The "erp:" prefix runs on the ERP database, removing the source of code 3.
    QTest::newRow("the Quendal code gone from its source")
        << "descuentos"
        << QStringList{addDescuento.arg(3).arg(101), "DELETE FROM EQVDEPR",
                       "erp:DELETE FROM BALDEPR WHERE NCODIDEPR = 3"}
        << 2 << "El código Quendal 3 ya no existe en BALDEPR.";
}

void TestHistory::restoreRefused() {
    QFETCH(QString, kind);
    QFETCH(QStringList, changes);
    QFETCH(int, restored);
    QFETCH(QString, reason);
    // Prefixes choose where each statement runs; anything without one goes through the other
    // client.
    for (const QString& change : changes) {
        if (change.startsWith("erp:"))
            fixture->erp(change.mid(4));
        else if (change.startsWith("owner:"))
            fixture->integration(change.mid(6));
        else
            otherClient(change);
    }
    const QList<HistoryRecord> records = all();
    const qint64 id = records.at(records.size() - restored).id;
    const QStringList before = rows(kind);
    // The restore must fail with an Error; DatabaseError is caught first, so a database failure is
    // reported as such rather than compared as a refusal.
    try {
        history->restore(id);
        QFAIL("restored");
    } catch (const DatabaseError& error) {
        QFAIL(qPrintable("a database error: " + error.message()));
    } catch (const Error& error) {
        // Reasons holding %1 are filled with the record id being restored.
        QCOMPARE(error.message(), reason.contains("%1") ? reason.arg(id) : reason);
    }
    // A refusal changes no row and adds no record.
    QCOMPARE(rows(kind), before);
    QCOMPARE(all().size(), records.size());
    // The connection is fit for the next write.
    WriteTransaction write(*connection);
    // A new write on the same connection after the refusal must succeed.
    connection->insertRow("EQVDEPR", {"NCODIDEPR", "NCODIEQVD", "NCODIEMPR"}, {1, 555, 2});
    write.commit();
}

void TestHistory::movedRowIsInBothCompanies() {
    // A move from company 1 to company 2 leaves one cambio record whose before and after differ
    // only in company.
    otherClient("INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (1, 101, 1);"
                "UPDATE EQVDEPR SET NCODIEMPR = 2 WHERE NCODIEQVD = 101;");
    const QString moved = "cambio descuentos 2 [101: 1 - Contado] -> [101: 1 - Contado]";
    Mapping::HistoryFilter first;
    first.kind = &kindNamed("descuentos");
    first.company = 1;
    // Company 1 lists the move and the alta; company 2 lists only the move.
    QCOMPARE(lines(all(first)), QStringList({moved, "alta descuentos 1 [] -> [101: 1 - Contado]"}));
    Mapping::HistoryFilter second = first;
    second.company = 2;
    const QList<HistoryRecord> records = all(second);
    QCOMPARE(lines(records), QStringList{moved});
    // Where it was, told beside where it went.
    QVERIFY(Mapping::movedBetweenCompanies(records.at(0)));
    // With true, shownValues appends the company, so both ends of the move can be told apart.
    QCOMPARE(Mapping::shownValues(records.at(0).before, true),
             QString("101: 1 - Contado (empresa 1)"));
    QCOMPARE(Mapping::shownValues(records.at(0).after, true),
             QString("101: 1 - Contado (empresa 2)"));
}

void TestHistory::replaceOnSqliteAndTruncateOnPostgresqlAreRefused() {
    // Two descuentos rows and one plan, so there are rows for each statement to replace or remove.
    otherClient("INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (1, 101, 1);"
                "INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (2, 102, 1);"
                "INSERT INTO EQVPLFI (NCODIPLFI, NCODIEQVP, NCODIEMPR) VALUES (1, 'P1', 1);");
    const QStringList before = rows("descuentos");
    const qlonglong recorded = recordCount();
    // Each would remove rows without a baja: refused, and nothing changes.
    const QStringList statements =
        SchemaFixture::isPostgresql()
            ? QStringList{"SET search_path TO \"QUENDAL_INTEGRA\"; TRUNCATE eqvdepr",
                          "TRUNCATE \"QUENDAL_INTEGRA\".eqvdepr, \"QUENDAL_INTEGRA\".eqvplfi"}
            : QStringList{
                  "INSERT OR REPLACE INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) "
                  "VALUES (3, 101, 1)",
                  "REPLACE INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (3, 101, 1)",
                  "UPDATE OR REPLACE EQVDEPR SET NCODIEQVD = 101 WHERE NCODIEQVD = 102",
                  "INSERT OR REPLACE INTO EQVPLFI (NCODIPLFI, NCODIEQVP, NCODIEMPR) "
                  "VALUES (1, 'P2', 1)",
                  "INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (3, 101, "
                  "1) ON CONFLICT DO NOTHING"};
    for (const QString& statement : statements) {
        // Run as the owner: even the owner is refused.
        const QString refused = fixture->runAsOwner(statement);
        QVERIFY2(refused.contains(SchemaFixture::forEngine("UNIQUE constraint failed: EQV",
                                                           "no se vacía con TRUNCATE")),
                 qPrintable(statement + ": " + refused));
    }
    QCOMPARE(rows("descuentos"), before);
    QCOMPARE(recordCount(), recorded);
    // What removes rows and says so still does.
    otherClient("DELETE FROM EQVDEPR WHERE NCODIEQVD = 101");
    QCOMPARE(lines(all()).constFirst(), QString("baja descuentos 1 [101: 1 - Contado] -> []"));
}

void TestHistory::restoreWaitsForNoLock() {
    // 101 mapped to 1, then changed to 2; the cambio restored below puts back 1.
    otherClient("INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) VALUES (1, 101, 1);"
                "UPDATE EQVDEPR SET NCODIDEPR = 2;");
    const qint64 change = all().constFirst().id;
    {
        // Another session holds a lock on row 101 until lock leaves this scope.
        const auto lock = fixture->holdLock("EQVDEPR", "NCODIEQVD = 101");
        try {
            // The restore fails at once with a Locked error rather than waiting for the lock.
            history->restore(change);
            QFAIL("restored under another session's lock");
        } catch (const DatabaseError& error) {
            QCOMPARE(error.kind(), DatabaseError::Kind::Locked);
        }
    }
    // The failed restore left the row at code 2.
    QCOMPARE(rows("descuentos"), QStringList{"1 101 2"});
    // With the lock released, the same record restores: 101 maps to 1 again.
    history->restore(change);
    QCOMPARE(rows("descuentos"), QStringList{"1 101 1"});
}

void TestHistory::databaseWithoutHistory() {
    // Both depend on the old fixture, so they go before it is replaced.
    history.reset();
    connection.reset();
    fixture = std::make_unique<SchemaFixture>(SchemaFiles::History::NotRecorded);
    fixture->integration("INSERT INTO EQVEMPR VALUES (1, 'Norte')");
    connection = fixture->openConnection();
    history = std::make_unique<Mapping::History>(*connection, QStringLiteral("ERPDB"));
    // The message names the engine's script that adds the history.
    QVERIFY(!history->available());
    QCOMPARE(history->missingMessage(),
             SchemaFixture::forEngine("sin historial: ejecute db/sqlite/history.sql",
                                      "sin historial: ejecute db/postgresql/history.sql"));
    // Every write works as it did.
    {
        WriteTransaction write(*connection);
        // Without the history, writes still succeed; nothing records them.
        connection->insertRow("EQVDEPR", {"NCODIDEPR", "NCODIEQVD", "NCODIEMPR"}, {1, 101, 1});
        write.commit();
    }
    QCOMPARE(rows("descuentos"), QStringList{"1 101 1"});

    // The owner adds it to the database as it stands; a new logon records as the tool.
    fixture->addHistory();
    // A new logon, so the writes after it are recorded as the tool's.
    connection = fixture->openConnection();
    history = std::make_unique<Mapping::History>(*connection, QStringLiteral("ERPDB"));
    QVERIFY(history->available());
    // The insert made before the history existed left no record.
    QVERIFY(all().isEmpty());
    {
        WriteTransaction write(*connection);
        connection->insertRow("EQVDEPR", {"NCODIDEPR", "NCODIEQVD", "NCODIEMPR"}, {2, 102, 1});
        write.commit();
    }
    // This fixture seeded no ERP names, so code 2 is shown without a name: "[102: 2]".
    QCOMPARE(lines(all()), QStringList{"alta descuentos 1 [] -> [102: 2]"});
    QCOMPARE(all().constFirst().user, toolUser());
}

QUENDAL_GUILESS_TEST_MAIN(TestHistory)
#include "tst_history.moc"
