// Logging on to a folder of SQLite schema files, attached schemas and LPAD, and what the
// embedded database does under faults: files moved, stray files, other sessions' locks, a
// process killed while it saves.
#include "database_connection.h"
#include "dataset.h"
#include "equivalence_datasets.h"
#include "errors.h"
#include "guarded_test.h"
#include "logon_presets.h"
#include "messages.h"
#include "modulo_dados.h"
#include "schema_files.h"
#include "schema_fixture.h"
#include "session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Another process's connection to a file, holding a transaction for as long as the test
// says, from a thread of its own.
class OtherSession {
public:
    // Drives the SQLite-backed logon and connection through refusals, attached read-only schemas,
    // LPAD, value binding and faults: a schema file moved, deleted or unwritable, stray files in
    // the folder, another connection holding locks, and the saving process killed. Contention
    // comes from OtherSession and from a writer thread, which open the same file through the
    // sqlite3 C API, while Tool logs on through SchemaFixture and saves through a Dataset. The
    // kill case starts this same executable with QUENDAL_SAVE_UNTIL_KILLED set, and main then runs
    // saveUntilKilled instead of the tests.
    OtherSession(const QString& file, const char* begin, int holdMilliseconds) {
        // The thread sets the promise once its transaction has begun. Waiting on the future at the
        // end of the constructor means the caller goes on only while the lock is held, and it
        // keeps the promise, captured by reference, alive until the thread has used it.
        std::promise<void> started;
        std::future<void> ready = started.get_future();
        thread_ = std::thread([file, begin, holdMilliseconds, &started] {
            sqlite3* database = nullptr;
            sqlite3_open(QFile::encodeName(file).constData(), &database);
            sqlite3_exec(database, begin, nullptr, nullptr, nullptr);
            started.set_value();
            // The lock lasts holdMilliseconds and is then released by rolling back, so nothing
            // this session did is kept.
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMilliseconds));
            sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(database);
        });
        ready.wait();
    }
    // Joining here ties the other session to its scope: leaving the block waits until the lock is
    // released and the file is closed.
    ~OtherSession() { thread_.join(); }

private:
    std::thread thread_;
};

// Logs on and opens the product discounts of company 1.
struct Tool {
    explicit Tool(const SchemaFixture& fixture)
        : session("OSCadaSession")
        , discounts(session, EquivalenceDatasets::ODSDePr()) {
        fixture.logOn(session);
        abrirComUsuarioEEmpresa(discounts, "ERPDB", 1);
    }
    // Fills the three key fields and posts. When the post is refused, the fault tests check that
    // the dataset is still in insert state with the values as typed.
    void insert(int other) {
        discounts.insert();
        discounts.fieldByName("NCODIEQVD").setValue(other);
        discounts.fieldByName("NCODIDEPR").setValue(1);
        discounts.fieldByName("NCODIEMPR").setValue(1);
        discounts.post();
    }
    // Declared before discounts so that it is constructed first, because the dataset's initializer
    // receives it.
    Session session;
    Dataset discounts;
};

} // namespace

class TestSqliteConnection : public QObject {
    Q_OBJECT
private slots:
    void logonRefusals_data();
    void logonRefusals();
    void userAndFolderInAnyCase();
    void otherSchemasAreAttachedReadOnly();
    void lpad_data();
    void lpad();
    void databaseErrorsKeepTheirText();
    void valuesAreBoundAsTheyAre_data();
    void valuesAreBoundAsTheyAre();
    void fileMovedOrDeletedUnderTheSession_data();
    void fileMovedOrDeletedUnderTheSession();
    void strayFilesLockNobodyOut_data();
    void strayFilesLockNobodyOut();
    void unusableSchemaFileIsNamedWhereItIsNeeded();
    void writeWaitsBrieflyForTheWriteLock_data();
    void writeWaitsBrieflyForTheWriteLock();
    void savesBesideABusyWriter();
    void logonDoesNotWaitToChangeTheJournal();
    void killedWhileSavingLosesNothingAcknowledged();
    void folderOrFileNotWritable_data();
    void folderOrFileNotWritable();
    void fileMovedDuringAWrite();
};

void TestSqliteConnection::logonRefusals_data() {
    QTest::addColumn<QString>("folderSuffix");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    QTest::addColumn<DatabaseError::Kind>("kind");
    // Every refusal on the user's side gives the same message and kind, whether the user is
    // unknown, empty or carries a relative path.
    const QString denied = "ORA-01017: invalid username/password; logon denied";
    const auto refused = DatabaseError::Kind::LogonDenied;
    QTest::newRow("unknown user") << ""
                                  << "NADIE" << denied << refused;
    QTest::newRow("empty user") << ""
                                << "" << denied << refused;
    QTest::newRow("path in user name") << ""
                                       << "../QUENDAL_INTEGRA" << denied << refused;
    QTest::newRow("missing folder")
        << "/missing"
        << "QUENDAL_INTEGRA"
        << "ORA-12154: TNS:could not resolve the connect identifier specified"
        << DatabaseError::Kind::NoDatabase;
}

void TestSqliteConnection::logonRefusals() {
    QFETCH(QString, folderSuffix);
    QFETCH(QString, user);
    QFETCH(QString, message);
    QFETCH(DatabaseError::Kind, kind);
    SchemaFixture fixture;
    // The folder listing taken before the attempt must be unchanged afterwards, so a refused logon
    // may leave no new file behind, such as one named after the refused user.
    const QStringList before = QDir(fixture.folder()).entryList(QDir::Files);
    try {
        openDatabaseConnection(fixture.connectIdentifier() + folderSuffix, user, "CUALQUIERA");
        QFAIL("the logon was accepted");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), message);
        QCOMPARE(error.kind(), kind);
        // Besides the fixed message, each refusal carries a non-empty reason.
        QVERIFY(!error.reason().isEmpty());
    }
    QCOMPARE(QDir(fixture.folder()).entryList(QDir::Files), before);
}

void TestSqliteConnection::userAndFolderInAnyCase() {
    SchemaFixture fixture;
    fixture.integration("INSERT INTO EQVEMPR VALUES (1, 'Uno')");
    fixture.erp("INSERT INTO BALDEPR VALUES (1, 'Uno')");
    // The user is typed in lowercase and still reaches its own schema file.
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), "quendal_integra", "");
    const ResultSet result = connection->query("SELECT COUNT(*) FROM EQVEMPR", {});
    QCOMPARE(result.rows.at(0).at(0).toInt(), 1);
    // A folder typed in capitals is found all the same, with its attached schemas.
    auto typed =
        openDatabaseConnection(fixture.connectIdentifier().toUpper(), "QUENDAL_INTEGRA", "");
    QCOMPARE(typed->query("SELECT COUNT(*) FROM ERPDB.BALDEPR", {}).rows.at(0).at(0).toInt(), 1);
}

void TestSqliteConnection::otherSchemasAreAttachedReadOnly() {
    SchemaFixture fixture;
    fixture.erp("INSERT INTO BALDEPR VALUES (7, 'Siete')");
    // The identifier is written out by hand with a leading blank before the SQLITE: prefix, and it
    // is still accepted.
    auto connection = openDatabaseConnection(" SQLITE:" + fixture.folder(), "QUENDAL_INTEGRA", "");
    // The attached schema and its table are found however their names are cased.
    for (const char* name : {"ERPDB.BALDEPR", "erpdb.BALDEPR", "Erpdb.baldepr"}) {
        const ResultSet result =
            connection->query(QString("SELECT CNOMEDEPR FROM %1").arg(name), {});
        QCOMPARE(result.rows.at(0).at(0).toString(), QString("Siete"));
    }
    // Writing to an attached schema throws, because it is attached read-only.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, connection->query("DELETE FROM ERPDB.BALDEPR", {}));
}

void TestSqliteConnection::lpad_data() {
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<QVariant>("length");
    QTest::addColumn<QVariant>("pad");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("7") << QVariant(7) << QVariant(3) << QVariant(0) << QVariant("007");
    QTest::newRow("42") << QVariant(42) << QVariant(3) << QVariant(0) << QVariant("042");
    // A text longer than the length is cut, keeping its first characters: 1234 to length 3 gives
    // 123.
    QTest::newRow("1234 is cut") << QVariant(1234) << QVariant(3) << QVariant(0) << QVariant("123");
    QTest::newRow("exact") << QVariant(123) << QVariant(3) << QVariant(0) << QVariant("123");
    // The number is padded as the text -5, so the pad goes before the minus sign: 0-5.
    QTest::newRow("negative") << QVariant(-5) << QVariant(3) << QVariant(0) << QVariant("0-5");
    // The pad is repeated and then cut to fit: x needs five more characters, ababa, which gives
    // ababax.
    QTest::newRow("pad repeats") << QVariant("x") << QVariant(6) << QVariant("ab")
                                 << QVariant("ababax");
    QTest::newRow("characters, not bytes")
        << QVariant("ñ") << QVariant(3) << QVariant("é") << QVariant("ééñ");
    QTest::newRow("cut counts characters")
        << QVariant("ñandú") << QVariant(4) << QVariant(" ") << QVariant("ñand");
    // A null text, a zero length or an empty text each give NULL.
    QTest::newRow("null text") << QVariant() << QVariant(3) << QVariant(0) << QVariant();
    QTest::newRow("zero length") << QVariant(7) << QVariant(0) << QVariant(0) << QVariant();
    QTest::newRow("empty text is null") << QVariant("") << QVariant(3) << QVariant(0) << QVariant();
}

void TestSqliteConnection::lpad() {
    QFETCH(QVariant, text);
    QFETCH(QVariant, length);
    QFETCH(QVariant, pad);
    QFETCH(QVariant, expected);
    SchemaFixture fixture;
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), "QUENDAL_INTEGRA", "");
    const QVariant result =
        connection->query("SELECT LPAD(?, ?, ?)", {text, length, pad}).rows.at(0).at(0);
    // Expected NULLs are checked by nullness alone; in the other rows both sides are compared as
    // text.
    QCOMPARE(result.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(result.toString(), expected.toString());
}

void TestSqliteConnection::databaseErrorsKeepTheirText() {
    SchemaFixture fixture;
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), "QUENDAL_INTEGRA", "");
    try {
        connection->query("SELECT * FROM NOPE.BALDEPR", {});
        QFAIL("the query ran");
    } catch (const DatabaseError& error) {
        // The database's own error text is kept in the message, so it names the unknown
        // schema-qualified table.
        QVERIFY2(error.message().contains("NOPE.BALDEPR"), qPrintable(error.message()));
    }
    // Two arguments take the blank as pad, as Oracle does.
    QCOMPARE(connection->query("SELECT LPAD('a', 3)", {}).rows.at(0).at(0).toString(),
             QString("  a"));
}

void TestSqliteConnection::valuesAreBoundAsTheyAre_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("no value") << QVariant() << "null NULL";
    // A null QVariant of a given type binds as SQL NULL, not as zero or as empty text.
    QTest::newRow("a whole number's null") << QVariant(QMetaType::fromType<int>()) << "null NULL";
    QTest::newRow("a long number's null")
        << QVariant(QMetaType::fromType<qlonglong>()) << "null NULL";
    QTest::newRow("a text's null") << QVariant(QMetaType::fromType<QString>()) << "null NULL";
    QTest::newRow("a whole number") << QVariant(-7) << "integer -7";
    // 9000000000 does not fit in 32 bits, so this row checks that 64-bit integers are bound in
    // full.
    QTest::newRow("beyond 32 bits") << QVariant(qlonglong(9000000000)) << "integer 9000000000";
    QTest::newRow("a short number") << QVariant::fromValue(short(12)) << "integer 12";
    QTest::newRow("a real number") << QVariant(1.5) << "real 1.5";
    QTest::newRow("a text") << QVariant(QString("Ñandú")) << "text 'Ñandú'";
    // Bytes are stored as a blob and not as text.
    QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02")) << "blob X'0102'";
}

void TestSqliteConnection::valuesAreBoundAsTheyAre() {
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    SchemaFixture fixture;
    auto connection = openDatabaseConnection(fixture.connectIdentifier(), "QUENDAL_INTEGRA", "");
    // The value is bound twice, once for each placeholder. typeof and quote report the storage
    // class and the literal of what was bound, so each row checks both the type chosen and the
    // value.
    QCOMPARE(connection->query("SELECT typeof(?) || ' ' || quote(?)", {value, value})
                 .rows.at(0)
                 .at(0)
                 .toString(),
             stored);
}

void TestSqliteConnection::fileMovedOrDeletedUnderTheSession_data() {
    QTest::addColumn<bool>("deleted");
    QTest::newRow("moved") << false;
    QTest::newRow("deleted") << true;
}

void TestSqliteConnection::fileMovedOrDeletedUnderTheSession() {
    QFETCH(bool, deleted);
    SchemaFixture fixture;
    // Two rows are stored so that recordCount can show afterwards that the refused delete removed
    // nothing.
    fixture.integration("INSERT INTO EQVDEPR VALUES (1, 101, 1), (1, 102, 1)");
    Tool tool(fixture);
    Dataset& ds = tool.discounts;
    const QString file = SchemaFiles::schemaFile(fixture.folder(), "QUENDAL_INTEGRA");
    const QString moved = fixture.folder() + "/elsewhere.sqlite";
    // Both rows of the data table run the same checks; only the moved case can later put the file
    // back and look inside it.
    if (deleted)
        QVERIFY(QFile::remove(file));
    else
        QVERIFY(QFile::rename(file, moved));

    // The message names the absolute path of the file the session opened; startsWith allows more
    // text after it.
    const QString expected = "The database file " + QFileInfo(file).absoluteFilePath() +
                             " was moved or deleted while it was in use; nothing was saved.";
    // An insert: refused, and kept as typed.
    const QString inserted = messageOf([&] { tool.insert(300); });
    QVERIFY2(inserted.startsWith(expected), qPrintable(inserted));
    QCOMPARE(ds.state(), DatasetState::Insert);
    QCOMPARE(ds.fieldByName("NCODIEQVD").asInteger(), 300);
    // Cancelling drops the refused insert before the edit begins.
    ds.cancel();
    // An edit and a delete: refused alike.
    ds.edit();
    ds.fieldByName("NCODIEQVD").setValue(111);
    QVERIFY(messageOf([&] { ds.post(); }).startsWith(expected));
    QCOMPARE(ds.state(), DatasetState::Edit);
    ds.cancel();
    QVERIFY(messageOf([&] { ds.deleteRecord(); }).startsWith(expected));
    QCOMPARE(ds.recordCount(), 2);

    // Nothing went anywhere: no new file at the path, the moved file as it was.
    QVERIFY(!QFile::exists(file));
    if (!deleted) {
        // The session is logged off first, so that it holds nothing open when the file returns to
        // its path.
        tool.session.logOff();
        QVERIFY(QFile::rename(moved, file));
        // Two rows remain, and neither the edited code 111 nor the inserted 300 is present.
        QCOMPARE(fixture.integrationNumber("SELECT COUNT(*) FROM EQVDEPR"), 2);
        QCOMPARE(
            fixture.integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD IN (111, 300)"),
            0);
    }
}

void TestSqliteConnection::strayFilesLockNobodyOut_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a database") << QStringList{"NOTAS.sqlite"} << QByteArray("apuntes");
    QTest::newRow("empty file") << QStringList{"VACIO.sqlite"} << QByteArray();
    // SQLite reserves main and temp as names for its own schemas; files named like that must not
    // stop the logon.
    QTest::newRow("main and temp") << QStringList{"main.sqlite", "temp.sqlite"} << QByteArray("x");
    // This file has the ERP schema's name in another case, and the ERP schema must still resolve
    // as before.
    QTest::newRow("same name in another case") << QStringList{"erpdb.sqlite"} << QByteArray("x");
    QStringList many;
    for (int i = 1; i <= 12; ++i)
        many << QString("ESQUEMA%1.sqlite").arg(i);
    QTest::newRow("twelve schema files") << many << QByteArray();
}

void TestSqliteConnection::strayFilesLockNobodyOut() {
    QFETCH(QStringList, files);
    QFETCH(QByteArray, content);
    SchemaFixture fixture;
    fixture.erp("INSERT INTO BALDEPR VALUES (1, 'Pronto pago')");
    fixture.integration("INSERT INTO EQVDEPR VALUES (1, 101, 1)");
    for (const QString& name : files) {
        // Empty content with an ESQUEMA name means a real SQLite file with one table. Every other
        // row writes its bytes as they are, which for VACIO makes a zero-byte file.
        if (content.isEmpty() && name.startsWith("ESQUEMA")) {
            SchemaFiles::runScript(fixture.folder() + "/" + name, "CREATE TABLE T (A)");
            continue;
        }
        QFile file(fixture.folder() + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The logon needs the user's own file alone, and the ERP schema is found as before.
    Tool tool(fixture);
    // DESC_QUENDAL carries the ERP row's name, so reading it shows that ERPDB was reached.
    QCOMPARE(tool.discounts.fieldByName("DESC_QUENDAL").asString(), QString("Pronto pago"));
}

void TestSqliteConnection::unusableSchemaFileIsNamedWhereItIsNeeded() {
    SchemaFixture fixture;
    QFile junk(fixture.folder() + "/NOTAS.sqlite");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of text make a file that SQLite cannot open as a database.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // The logon itself succeeds; the junk file only fails when a query names its schema.
    auto connection =
        openDatabaseConnection(fixture.connectIdentifier(), LogonPresets::userName, "");
    const QString message =
        messageOf([&] { connection->query("SELECT * FROM NOTAS.APUNTES", {}); });
    QVERIFY2(message.startsWith("Cannot use the schema file " + QFileInfo(junk).absoluteFilePath()),
             qPrintable(message));
    // The session goes on: other schemas are still found.
    QCOMPARE(connection->query("SELECT COUNT(*) FROM ERPDB.BALDEPR", {}).rows.size(), size_t(1));
}

void TestSqliteConnection::writeWaitsBrieflyForTheWriteLock_data() {
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("saved");
    // A 150 ms hold ends while the save is still waiting, so the save succeeds; a 3000 ms hold
    // outlasts the wait, so the save is refused.
    QTest::newRow("while another session commits") << 150 << true;
    QTest::newRow("held for long") << 3000 << false;
}

void TestSqliteConnection::writeWaitsBrieflyForTheWriteLock() {
    QFETCH(int, held);
    QFETCH(bool, saved);
    SchemaFixture fixture;
    Tool tool(fixture);
    QElapsedTimer timer;
    QString message;
    qint64 waited = 0;
    {
        // BEGIN IMMEDIATE takes the write lock at once, and the other session keeps it for held
        // milliseconds.
        OtherSession other(SchemaFiles::schemaFile(fixture.folder(), "QUENDAL_INTEGRA"),
                           "BEGIN IMMEDIATE", held);
        timer.start();
        message = messageOf([&] { tool.insert(300); });
        // The wait is measured inside the block, because leaving the block joins the other
        // session's thread and would add the rest of its hold.
        waited = timer.elapsed();
    }
    // The counts are read only after the block, when the other session has rolled back and closed.
    if (saved) {
        QCOMPARE(message, QString());
        QCOMPARE(fixture.integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD = 300"),
                 1);
    } else {
        QCOMPARE(message, QString("Record is locked by another user"));
        // The refusal must come after a real wait of at least 400 ms, yet well before the 3000 ms
        // hold ends.
        QVERIFY2(waited >= 400 && waited < 2000, qPrintable(QString::number(waited)));
        // The refused row stays in insert state, as it was typed.
        QCOMPARE(tool.discounts.state(), DatasetState::Insert);
    }
}

void TestSqliteConnection::savesBesideABusyWriter() {
    SchemaFixture fixture;
    Tool tool(fixture);
    // Another program commits one row after another, as fast as it can.
    std::atomic<bool> running{true};
    std::atomic<int> committed{0};
    std::thread writer([&] {
        sqlite3* database = nullptr;
        sqlite3_open(QFile::encodeName(SchemaFiles::schemaFile(fixture.folder(), "QUENDAL_INTEGRA"))
                         .constData(),
                     &database);
        // The writer waits up to 5000 ms for the lock itself, so the user's saves delay it rather
        // than make it fail.
        sqlite3_busy_timeout(database, 5000);
        for (int code = 100000; running; ++code) {
            // Each commit holds the write lock for a few milliseconds, as a real one does.
            const QByteArray insert =
                QString("BEGIN IMMEDIATE; INSERT INTO EQVDEPR VALUES (1, %1, 2);")
                    .arg(code)
                    .toUtf8();
            sqlite3_exec(database, insert.constData(), nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            // Only commits that succeed are counted.
            if (sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
                ++committed;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sqlite3_close(database);
    });
    while (committed == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A user saving every few milliseconds meanwhile.
    QStringList refused;
    // Sixty saves about 5 ms apart, each competing with the writer for the lock.
    for (int code = 1; code <= 60; ++code) {
        const QString message = messageOf([&] { tool.insert(code); });
        if (!message.isEmpty())
            refused << message;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    running = false;
    writer.join();
    // More than 20 commits shows that the writer kept running during the saves and did not stall.
    QVERIFY(committed > 20);
    QCOMPARE(refused.join("|"), QString());
    // The writer's rows carry company 2, so this count sees only the user's 60 saves, and every
    // one of them must have landed.
    QCOMPARE(fixture.integrationNumber("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEMPR = 1"), 60);
}

void TestSqliteConnection::logonDoesNotWaitToChangeTheJournal() {
    SchemaFixture fixture; // files in SQLite's default rollback-journal mode
    // Logon meets a file whose journal it cannot change while the reader holds it. It is expected
    // to log that the journal stays as it was, instead of waiting.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("el diario de .* queda como estaba"));
    QElapsedTimer timer;
    {
        OtherSession reader(SchemaFiles::schemaFile(fixture.folder(), "QUENDAL_INTEGRA"),
                            "BEGIN; SELECT COUNT(*) FROM EQVEMPR;", 1500);
        timer.start();
        Session session("OSCadaSession");
        fixture.logOn(session);
        QVERIFY(session.isConnected());
        // Logon must finish in under 1000 ms, well before the reader lets go.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }
}

// The child of killedWhileSavingLosesNothingAcknowledged: saves rows one by one and prints
// the code of each save that returned.
int saveUntilKilled(const QString& connectIdentifier) {
    // Logs on straight from the identifier passed in the environment, with the preset user.
    Session session("OSCadaSession");
    session.setLogonDatabase(connectIdentifier);
    session.setLogonUsername(LogonPresets::userName);
    session.logOn();
    Dataset discounts(session, EquivalenceDatasets::ODSDePr());
    abrirComUsuarioEEmpresa(discounts, "ERPDB", 1);
    // The loop has no end; only the parent's kill stops it. Each code is printed and flushed only
    // after post returns, so every printed code is a save the tool acknowledged.
    for (int code = 1;; ++code) {
        discounts.insert();
        discounts.fieldByName("NCODIEQVD").setValue(code);
        discounts.fieldByName("NCODIDEPR").setValue(1);
        discounts.fieldByName("NCODIEMPR").setValue(1);
        discounts.post();
        std::printf("%d\n", code);
        std::fflush(stdout);
    }
}

void TestSqliteConnection::killedWhileSavingLosesNothingAcknowledged() {
    SchemaFixture fixture;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child is this same executable; main sees the variable and runs saveUntilKilled instead
    // of the tests.
    environment.insert("QUENDAL_SAVE_UNTIL_KILLED", fixture.connectIdentifier());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // Reading output as it arrives for up to 1500 ms lets the child save many rows before the
    // kill; the loop also ends if the child stops early.
    while (timer.elapsed() < 1500 && child.state() == QProcess::Running)
        child.waitForReadyRead(100);
    child.kill(); // SIGKILL: no chance to finish anything
    QVERIFY(child.waitForFinished());
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    int acknowledged = 0;
    // Codes are printed in rising order, so the last non-empty line holds the highest acknowledged
    // code.
    for (const QByteArray& line : lines) {
        if (!line.isEmpty())
            acknowledged = line.toInt();
    }
    QVERIFY2(acknowledged > 10, qPrintable(child.readAllStandardError()));
    // Codes start at 1 and rise by one, so when nothing acknowledged is lost the count equals the
    // last code: if 37 was printed, there are 37 rows with codes up to 37.
    QCOMPARE(fixture.integrationNumber(
                 QString("SELECT COUNT(*) FROM EQVDEPR WHERE NCODIEQVD <= %1").arg(acknowledged)),
             acknowledged);
    sqlite3* database = nullptr;
    sqlite3_stmt* check = nullptr;
    QCOMPARE(
        sqlite3_open(QFile::encodeName(SchemaFiles::schemaFile(fixture.folder(), "QUENDAL_INTEGRA"))
                         .constData(),
                     &database),
        SQLITE_OK);
    // integrity_check returns a single row reading ok when the file is sound after the kill.
    QCOMPARE(sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &check, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(check), SQLITE_ROW);
    const QString result =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
    sqlite3_finalize(check);
    sqlite3_close(database);
    QCOMPARE(result, QString("ok"));
}

void TestSqliteConnection::fileMovedDuringAWrite() {
    SchemaFixture fixture;
    auto connection = fixture.openConnection();
    const QString file = SchemaFiles::schemaFile(fixture.folder(), "QUENDAL_INTEGRA");
    const QString moved = fixture.folder() + "/elsewhere.sqlite";
    // A write is begun and a row inserted before the file is moved, so the commit that follows
    // must be refused.
    connection->beginWrite();
    connection->insertRow("EQVDEPR", {"NCODIDEPR", "NCODIEQVD", "NCODIEMPR"}, {1, 500, 1});
    // Moved after the write began, before it commits: refused, and nothing kept.
    QVERIFY(QFile::rename(file, moved));
    const QString refused = messageOf([&] { connection->commitWrite(); });
    QVERIFY2(refused.contains("was moved or deleted while it was in use"), qPrintable(refused));
    // Rollback and reset release the connection before the file is moved back, and the count then
    // shows that the row with code 500 was never kept.
    connection->rollbackWrite();
    connection.reset();
    QVERIFY(QFile::rename(moved, file));
    QCOMPARE(fixture.integrationNumber("SELECT COUNT(*) FROM EQVDEPR"), 0);
}

void TestSqliteConnection::folderOrFileNotWritable_data() {
    QTest::addColumn<bool>("folder");
    QTest::newRow("the folder") << true;
    QTest::newRow("the schema file") << false;
}

void TestSqliteConnection::folderOrFileNotWritable() {
    // As root the permission change would not stop writing, so the logon would not be refused.
    if (geteuid() == 0)
        QSKIP("root may write any file; this case runs again as an unprivileged user");
    QFETCH(bool, folder);
    SchemaFixture fixture;
    const QString file = fixture.folder() + "/QUENDAL_INTEGRA.sqlite";
    const QString readOnly = folder ? fixture.folder() : file;
    const auto permissions = QFile::permissions(readOnly);
    // Owner read and execute only: the folder can still be listed and entered, or the file read,
    // but neither can be written.
    QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    // The guard puts the permissions back on every way out of this test, including a failed check
    // or an exception.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(readOnly, permissions); });
    try {
        openDatabaseConnection(fixture.connectIdentifier(), "QUENDAL_INTEGRA", "CUALQUIERA");
        QFAIL("the logon was accepted");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.kind(), DatabaseError::Kind::NotWritable);
        // The reason names the folder or the file that was made read-only.
        QVERIFY2(error.reason().startsWith("No tiene permiso para escribir en " + readOnly),
                 qPrintable(error.reason()));
    }
}

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // A non-empty value turns this process into the child of
    // killedWhileSavingLosesNothingAcknowledged.
    const QString saveLoop = qEnvironmentVariable("QUENDAL_SAVE_UNTIL_KILLED");
    if (!saveLoop.isEmpty())
        return saveUntilKilled(saveLoop);
    GuardedTest<TestSqliteConnection> test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sqlite_connection.moc"
