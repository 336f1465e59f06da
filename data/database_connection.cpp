/*
 * Opens a SQLite or PostgreSQL connection, chosen by the form of the trimmed connect identifier,
 * and throws DatabaseError for any other form.
 */
#include "database_connection.h"

#include "errors.h"
#include "postgresql_connection.h"
#include "sqlite_connection.h"

std::unique_ptr<DatabaseConnection> openDatabaseConnection(const QString& connectIdentifier,
                                                           const QString& userName,
                                                           const QString& password) {
    const QString identifier = connectIdentifier.trimmed();
    const QLatin1String sqlitePrefix("sqlite:");
    // The prefix matches in any case and is cut off, so "SQLite:/data" opens the folder "/data".
    if (identifier.startsWith(sqlitePrefix, Qt::CaseInsensitive))
        return SqliteConnection::open(identifier.mid(sqlitePrefix.size()), userName, password);
    if (isPostgresqlIdentifier(identifier))
        return PostgresqlConnection::open(identifier, userName, password);
    // Reached only when the identifier fits neither form; the user name and password are never
    // tried.
    throw DatabaseError(
        QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified"));
}
