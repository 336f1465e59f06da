// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include "errors.h"

#include "database_connection.h"

#include <QHash>
#include <QSet>

struct sqlite3;
struct sqlite3_stmt;

// A logon to a folder of SQLite files, one file a schema: <SCHEMA>.sqlite, through SQLite's
// own interface. The user's own schema is the main database; another schema of the folder
// is attached, read-only, when a statement first names it, so "ERPDB.BALDEPR" reads
// ERPDB.sqlite.
class SqliteConnection : public DatabaseConnection {
public:
    // Logs on as `userName` to the folder; only the user's own file is opened. The password
    // is not checked: the files' permissions decide who may read and write. Throws
    // DatabaseError with "ORA-01017: ..." when the user has no schema file (none is
    // created), and "ORA-12154: ..." when the folder does not exist.
    static std::unique_ptr<DatabaseConnection> open(const QString& folder, const QString& userName,
                                                    const QString& password);
    ~SqliteConnection() override;
    QString engineName() const override { return QStringLiteral("sqlite"); }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Throws DatabaseError; one naming the file when a schema file a statement needs cannot
    // be used.
    void read(const QString& text, const QList<QVariant>& binds, ResultSink& sink) override;
    // Changes with every commit to any schema file this session has open: its own commits
    // and those of other sessions alike.
    std::optional<quint64> dataVersion() override;

    // A write waits briefly for the database's write lock (BEGIN IMMEDIATE), which is the
    // lock of every row it reads, changes or deletes; then RowLockedError. A file moved or
    // deleted under the session fails every write with a message that says so. Where the
    // schema records history, its records name this process's user and program.
    void beginWrite() override;
    void commitWrite() override;
    void rollbackWrite() noexcept override;
    ResultSet readRow(const QString& table, const QVariant& rowId, bool lock) override;
    QVariant insertRow(const QString& table, const QStringList& columns,
                       const QList<QVariant>& values) override;
    // One statement prepared once for every row.
    void insertRows(const QString& table, const QStringList& columns,
                    const std::vector<QList<QVariant>>& rows) override;
    int updateRow(const QString& table, const QVariant& rowId, const QStringList& columns,
                  const QList<QVariant>& values) override;
    int deleteRow(const QString& table, const QVariant& rowId) override;

private:
    class Statement;
    SqliteConnection(sqlite3* database, QString folder, QString mainFile);
    void useWriteAheadLog();
    // Where the schema keeps history, its records of this connection's writes name this
    // process's user and program.
    void recordWhoWrites();
    Statement prepare(const QString& text);
    sqlite3_stmt* compile(const QString& text, unsigned int flags);
    // The compiled statement of a text that execute() runs, kept for the next time.
    sqlite3_stmt* kept(const QString& text);
    void forgetKept() noexcept;
    // Attaches the schema file of that name; false when the folder has none.
    bool attachSchema(const QString& schema);
    void bind(sqlite3_stmt* statement, const QList<QVariant>& binds);
    // Binds values to the marks from `firstMark` on (1 for the first), without counting them.
    void bindFrom(sqlite3_stmt* statement, int firstMark, const QList<QVariant>& values);
    int execute(const QString& text, const QList<QVariant>& binds);
    void executeQuietly(const QString& text) noexcept;
    void checkFileInPlace() const;
    // Throws the data layer's error for the database's last failure: RowLockedError when
    // another session holds the lock, DatabaseError otherwise.
    [[noreturn]] void fail() const;

    sqlite3* database_;
    QString folder_;
    QString mainFile_;
    QSet<QString> attached_;
    QHash<QString, sqlite3_stmt*> kept_;
    // This session's commits, and the versions of its files when dataVersion() last looked.
    qint64 commits_ = 0;
    qint64 seenCommits_ = 0;
    QHash<QString, qint64> seenVersions_;
    quint64 dataVersion_ = 0;
};

// The message of a SQLite error, with unique-key and NOT NULL violations told by their
// Oracle codes, as the rest of the tool expects them:
//   UNIQUE constraint failed: EQVDEPR.NCODIEMPR   ->  ORA-00001: unique constraint (EQVDEPR)
//   violated NOT NULL constraint failed: EQVPLFI.NCODIEQVP ->  ORA-01400: cannot insert NULL into
//   (EQVPLFI.NCODIEQVP)
DatabaseError sqliteError(const QString& databaseText);

// The type of a column declared as `declaredType`, by SQLite's affinity rules: INTEGER and
// NUMERIC affinity (INT, BIGINT, NUMBER(9), NUMERIC, DECIMAL(9)) hold integers, TEXT
// affinity (VARCHAR2(30), CLOB) text, REAL affinity (DOUBLE, FLOAT) real numbers; a column
// declared without a type, or as BLOB, may hold anything.
ColumnType sqliteDeclaredType(const QString& declaredType);

// Registers Oracle's LPAD(text, length [, pad]) on an open SQLite connection: pads on
// the left and cuts to the length, counting characters.
void registerOracleFunctions(sqlite3* database);
