// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include "sql_text.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

// What a database says a result column holds, before any value is looked at.
enum class ColumnType { Unknown, Integer, Float, Text, Binary };

struct ResultColumn {
    QString name;
    ColumnType type = ColumnType::Unknown;
};

// Every row of a query, fetched at once. Integers arrive as qlonglong, real numbers
// as double, text as QString, null as a null QVariant.
struct ResultSet {
    QList<ResultColumn> columns;
    std::vector<QList<QVariant>> rows;
};

// One row of a result as a driver reads it, before anything is copied.
class ResultRow {
public:
    enum class Kind { Null, Integer, Real, Text, Binary };
    virtual Kind kind(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    // The UTF-8 bytes of a text (or the bytes of a binary value), valid until the next row.
    virtual QByteArrayView bytes(int column) const = 0;

protected:
    ~ResultRow() = default;
};

// What kind of value a Qt type holds (Text for any type not a number or bytes), and a Qt
// value, as a row would tell it.
ResultRow::Kind kindOfType(int typeId);
ResultRow::Kind kindOfValue(const QVariant& value);
// The whole number a value holds that kindOfValue calls Integer: an int or a long long read
// where the value keeps it, any other by Qt's conversion.
inline qint64 integerOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
        return *static_cast<const int*>(value.constData());
    case QMetaType::LongLong:
        return *static_cast<const qint64*>(value.constData());
    default:
        return value.toLongLong();
    }
}

// What takes the rows of a query as a driver reads them.
class ResultSink {
public:
    // First the columns, once; then every row. An exception thrown here stops the reading
    // and reaches the caller of read().
    virtual void columns(const QList<ResultColumn>& columns) = 0;
    virtual void row(const ResultRow& row) = 0;

protected:
    ~ResultSink() = default;
};

// How long a read waits for a lock another session holds (a table lock on a server) before
// it gives up as a locked record: a few seconds, so that nothing hangs on it.
inline constexpr int readLockWait = 3000; // milliseconds

// One logged-on connection to a database: the seam behind which each kind of database
// (SQLite, PostgreSQL, Oracle) does things its own way.
class DatabaseConnection {
public:
    DatabaseConnection();
    virtual ~DatabaseConnection() = default;
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // A number no other connection of this process has had: dataVersion() compares only
    // within one connection.
    quint64 serial() const { return serial_; }
    // Which engine and route this is: "sqlite", "postgresql", "odbc/postgresql", "odbc/oracle".
    virtual QString engineName() const = 0;
    // Whose rules of quoting and comments the statements follow here.
    virtual SqlDialect statementDialect() const { return SqlDialect::Standard; }
    // True once the connection broke (a server restarted, a network cut): it can do nothing
    // more, and whoever owns it logs on again.
    bool isBroken() const { return broken_; }
    // Looks, cheaply, whether a connection left idle broke meanwhile (a server restarted
    // between two actions), so that the next action need not fail to find out.
    virtual void checkAlive() {}

    // Runs a query whose '?' marks take `binds` in order and hands every row to `sink`, which
    // must not use the connection meanwhile (the next rows may be on their way). Throws
    // DatabaseError with the database's message.
    virtual void read(const QString& text, const QList<QVariant>& binds, ResultSink& sink) = 0;
    // The same, every row fetched into a result set.
    ResultSet query(const QString& text, const QList<QVariant>& binds);

    // A number that changes whenever anything this connection reads may have changed since
    // it was last asked, by this session or another; none when the database cannot tell.
    virtual std::optional<quint64> dataVersion() { return std::nullopt; }

    // One write is framed by beginWrite and then commitWrite or rollbackWrite: a
    // savepoint, the write, a commit. Nothing stays open between two writes.
    // Throws RowLockedError, without waiting, when another session holds what it needs.
    virtual void beginWrite() = 0;
    virtual void commitWrite() = 0;
    // Undoes everything since beginWrite and releases its locks. Never throws.
    virtual void rollbackWrite() noexcept = 0;

    // Re-reads one row of `table` by row identity, every column; no rows when it is gone.
    // With `lock`, the row is locked until the write ends, without waiting
    // (RowLockedError when another session holds it).
    virtual ResultSet readRow(const QString& table, const QVariant& rowId, bool lock) = 0;
    // Inserts one row and returns its row identity.
    virtual QVariant insertRow(const QString& table, const QStringList& columns,
                               const QList<QVariant>& values) = 0;
    // Inserts many rows inside one write, for bulk work; each row holds a value for each
    // column, in order. An engine may still be writing them when it returns: their failure
    // is then thrown by the next use of the connection, at the latest by commitWrite.
    virtual void insertRows(const QString& table, const QStringList& columns,
                            const std::vector<QList<QVariant>>& rows);
    // Updates columns of one row; returns how many rows changed.
    virtual int updateRow(const QString& table, const QVariant& rowId, const QStringList& columns,
                          const QList<QVariant>& values) = 0;
    // Deletes one row; returns how many rows went.
    virtual int deleteRow(const QString& table, const QVariant& rowId) = 0;

protected:
    // A failure found the connection gone.
    void markBroken() const { broken_ = true; }
    // Throws EngineErrors::bindCountMismatch for the first row that does not hold a value for
    // each column: a bulk insert checks its rows before it sends any.
    static void checkRowWidths(const QStringList& columns,
                               const std::vector<QList<QVariant>>& rows);

private:
    quint64 serial_;
    mutable bool broken_ = false;
};

// Frames one write on a connection: begun when made, committed by commit(), rolled back when
// it goes uncommitted (an exception left the write).
class WriteTransaction {
public:
    explicit WriteTransaction(DatabaseConnection& connection)
        : connection_(connection) {
        connection_.beginWrite();
    }
    ~WriteTransaction() {
        if (!committed_)
            connection_.rollbackWrite();
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit() {
        connection_.commitWrite();
        committed_ = true;
    }

private:
    DatabaseConnection& connection_;
    bool committed_ = false;
};

// Where the connection for a piece of work comes from, asked at each use: the one connection a
// command opened, or a session that logs on again when its connection broke (so that a
// dialog left open while a server restarted goes on with the new one).
class ConnectionSource {
public:
    virtual ~ConnectionSource() = default;
    // The connection to use now. Throws DatabaseError when none can be had.
    virtual DatabaseConnection& connection() = 0;
};

// A source that is always the same connection.
class FixedConnection : public ConnectionSource {
public:
    explicit FixedConnection(DatabaseConnection& connection)
        : connection_(connection) {}
    DatabaseConnection& connection() override { return connection_; }

private:
    DatabaseConnection& connection_;
};

// The connection a piece of work uses: one given outright (kept here as its own source), or a
// source asked at each use. Copies share the source.
class SourcedConnection {
public:
    explicit SourcedConnection(DatabaseConnection& connection)
        : fixed_(std::make_shared<FixedConnection>(connection))
        , source_(fixed_.get()) {}
    explicit SourcedConnection(ConnectionSource& source)
        : source_(&source) {}

    // The source's connection now.
    DatabaseConnection& get() const { return source_->connection(); }

private:
    std::shared_ptr<FixedConnection> fixed_;
    ConnectionSource* source_;
};

// Opens a connection for the connect identifier, user name and password of a logon.
// "sqlite:<folder>" names a folder of SQLite schema files, "postgresql://host[:port]/database"
// a PostgreSQL server, "odbc:<data source>" an ODBC data source (Oracle or PostgreSQL).
// Throws DatabaseError.
std::unique_ptr<DatabaseConnection> openDatabaseConnection(const QString& connectIdentifier,
                                                           const QString& userName,
                                                           const QString& password);
