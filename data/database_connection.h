#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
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

// One logged-on connection to a database: the seam behind which each kind of database
// (SQLite, PostgreSQL, Oracle) does things its own way.
class DatabaseConnection {
public:
    virtual ~DatabaseConnection() = default;

    // Runs a query whose '?' marks take `binds` in order and fetches every row.
    // Throws DatabaseError with the database's message.
    virtual ResultSet query(const QString& text, const QList<QVariant>& binds) = 0;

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
    // Updates columns of one row; returns how many rows changed.
    virtual int updateRow(const QString& table, const QVariant& rowId, const QStringList& columns,
                          const QList<QVariant>& values) = 0;
    // Deletes one row; returns how many rows went.
    virtual int deleteRow(const QString& table, const QVariant& rowId) = 0;
};

// Opens a connection for the connect identifier, user name and password of a logon.
// "sqlite:<folder>" names a folder of SQLite schema files, "postgresql://host[:port]/database"
// a PostgreSQL server. Throws DatabaseError.
std::unique_ptr<DatabaseConnection> openDatabaseConnection(const QString& connectIdentifier,
                                                           const QString& userName,
                                                           const QString& password);
