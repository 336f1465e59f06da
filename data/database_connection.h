#pragma once

#include <QList>
#include <QString>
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
};

// Opens a connection for the connect identifier, user name and password of a logon.
// "sqlite:<folder>" names a folder of SQLite schema files. Throws DatabaseError.
std::unique_ptr<DatabaseConnection> openDatabaseConnection(const QString& connectIdentifier,
                                                           const QString& userName,
                                                           const QString& password);
