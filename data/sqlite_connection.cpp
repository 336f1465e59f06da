/*
 * Opens a folder of SQLite files as a database connection whose errors read like ORA- messages.
 * open resolves the folder, matching case where needed, and opens USER.sqlite read-write as the
 * main database. It registers LPAD, tries WAL mode, and attaches every other plainly named .sqlite
 * file read-only under its upper-case name. Failures pass through fail, which turns a busy or
 * locked database into RowLockedError and any other error into DatabaseError with a translated
 * message. beginWrite drops the busy timeout to zero for BEGIN IMMEDIATE. commitWrite and
 * rollbackWrite restore the five-second read timeout.
 */
#include "sqlite_connection.h"

#include "errors.h"
#include "statement_text.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlResult>
#include <QUrl>

#include <sqlite3.h>

#include <cmath>

namespace {

// Waiting for another session's write lock while reading, before giving up.
constexpr int readBusyTimeout = 5000;

QString databaseMessage(const QSqlError& error) {
    const QString text = error.databaseText();
    // The engine's own text is preferred; Qt's text is used when the driver gave none. Either one
    // goes through sqliteErrorMessage.
    return sqliteErrorMessage(text.isEmpty() ? error.text() : text);
}

bool isBusy(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    // A busy database is recognised by its native code or, failing that, by the engine's message
    // text.
    return code == QLatin1String("5") || code == QLatin1String("6") ||
           error.databaseText().contains(QLatin1String("database is locked"));
}

QString fileUri(const QString& path, const char* mode) {
    // The path is made absolute so the URI does not depend on the current directory, and it is
    // fully encoded so spaces and similar characters survive. Mode "rw" opens the file without
    // creating it; "ro" opens it read-only.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=") + QLatin1String(mode);
}

QString textArgument(sqlite3_value* value) {
    // Passing the byte count makes the string exactly the value's UTF-8 bytes, instead of stopping
    // at the first zero byte.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                             sqlite3_value_bytes(value));
}

// Oracle's LPAD: null in, null out; an empty text is null in Oracle, so it gives null too.
void oracleLpad(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // The function is registered for any number of arguments, so the count is checked here.
    if (argc != 2 && argc != 3) {
        sqlite3_result_error(context, "wrong number of arguments to function LPAD()", -1);
        return;
    }
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    // Oracle's longest text; a larger length would only allocate for nothing.
    constexpr double maximumLength = 32767;
    // The length is truncated toward zero: LPAD('7', 3.9, '0') uses 3 and gives "007".
    const double requested = std::trunc(sqlite3_value_double(argv[1]));
    const QList<uint> text = textArgument(argv[0]).toUcs4();
    const QList<uint> pad = argc == 3 ? textArgument(argv[2]).toUcs4() : QList<uint>{' '};
    // The negated comparison also catches NaN. A length below 1, an empty text or an empty pad all
    // give null.
    if (!(requested >= 1) || text.isEmpty() || pad.isEmpty()) {
        sqlite3_result_null(context);
        return;
    }
    // Any larger request is capped at maximumLength before anything is reserved.
    const qsizetype length = static_cast<qsizetype>(std::min(requested, maximumLength));
    QList<uint> result;
    result.reserve(length);
    // The pad repeats cyclically until the text would fill the rest. LPAD('7', 5, 'ab') appends a,
    // b, a, b and then "7", giving "abab7".
    for (qsizetype i = 0; i + text.size() < length; ++i)
        result.append(pad.at(i % pad.size()));
    // A text longer than the length gets no padding and is cut on the right: LPAD('abcdef', 3)
    // gives "abc".
    result.append(text.mid(0, length - result.size()));
    const QByteArray utf8 =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(result.constData()), result.size())
            .toUtf8();
    // Counting is done in UCS-4, so a character outside the BMP counts as one. SQLITE_TRANSIENT
    // makes SQLite copy the bytes before utf8 goes out of scope.
    sqlite3_result_text(context, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// The folder as given or, when no folder has that exact name, the one whose name differs
// only in case: the connection field turns what is typed into capitals.
QString resolveFolder(const QString& folder) {
    // An empty folder, or one that exists as typed, is returned unchanged without searching.
    if (folder.isEmpty() || QDir(folder).exists())
        return folder;
    // Walks down from the root, one component of the cleaned absolute path at a time.
    const QStringList parts = QDir::cleanPath(QDir::current().absoluteFilePath(folder))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QDir resolved = QDir::root();
    for (const QString& part : parts) {
        if (!resolved.exists(part)) {
            const QStringList entries =
                resolved.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            QStringList matches;
            for (const QString& entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0)
                    matches << entry;
            }
            // No match, or several (such as "data" and "Data" for "DATA"), means giving up and
            // returning the folder as typed, so open reports it as missing.
            if (matches.size() != 1)
                return folder;
            if (!resolved.cd(matches.constFirst()))
                return folder;
            continue;
        }
        if (!resolved.cd(part))
            return folder;
    }
    // This is the path as it is actually spelled on disk.
    return resolved.path();
}

} // namespace

// Matching is on substrings of the upper-cased type, so "FLOATING POINT" contains INT and is an
// integer, as SQLite's own rules also decide.
ColumnType sqliteDeclaredType(const QString& declaredType) {
    const QString type = declaredType.toUpper();
    const auto has = [&type](const char* part) {
        return type.contains(QLatin1String(part));
    };
    // SQLite's rules, in their order: the first that matches decides.
    if (has("INT"))
        return ColumnType::Integer;
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return ColumnType::Text;
    if (type.isEmpty() || has("BLOB"))
        return ColumnType::Unknown;
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return ColumnType::Float;
    // NUMBER(9) and DECIMAL(9,2) end up here.
    return ColumnType::Integer; // NUMERIC affinity: whole numbers are stored as integers
}

QString sqliteErrorMessage(const QString& databaseText) {
    static const QLatin1String unique("UNIQUE constraint failed: ");
    static const QLatin1String primaryKey("PRIMARY KEY constraint failed: ");
    static const QLatin1String notNull("NOT NULL constraint failed: ");
    // The table is the text before the first dot. "UNIQUE constraint failed: EQVDEPR.A, EQVDEPR.B"
    // gives EQVDEPR.
    const auto tableOf = [](const QString& columns) {
        return columns.section(QLatin1Char('.'), 0, 0);
    };
    if (databaseText.startsWith(unique))
        return QStringLiteral("ORA-00001: unique constraint (%1) violated")
            .arg(tableOf(databaseText.mid(unique.size())));
    if (databaseText.startsWith(primaryKey))
        return QStringLiteral("ORA-00001: unique constraint (%1) violated")
            .arg(tableOf(databaseText.mid(primaryKey.size())));
    if (databaseText.startsWith(notNull))
        return QStringLiteral("ORA-01400: cannot insert NULL into (%1)")
            .arg(databaseText.mid(notNull.size()).trimmed());
    // Any other message passes through unchanged.
    return databaseText;
}

void registerOracleFunctions(QSqlDatabase& database) {
    const QVariant handle = database.driver()->handle();
    // The driver's handle is a QVariant holding a sqlite3 pointer. The type name is checked before
    // the value is cast.
    sqlite3* connection = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                              ? *static_cast<sqlite3* const*>(handle.constData())
                              : nullptr;
    if (!connection ||
        sqlite3_create_function_v2(connection, "LPAD", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, oracleLpad, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Cannot register the LPAD function on the database"));
}

SqliteConnection::SqliteConnection()
    : QtSqlConnection(QStringLiteral("QSQLITE")) {}

std::unique_ptr<DatabaseConnection>
SqliteConnection::open(const QString& folder, const QString& userName, const QString& password) {
    Q_UNUSED(password); // access to the files is the file system's to grant
    // The case-matched folder is used for opening, but the emptiness check is made on the folder
    // as typed.
    const QDir directory(resolveFolder(folder));
    if (folder.isEmpty() || !directory.exists())
        throw DatabaseError(
            QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified"));
    // The user name is upper-cased, so user "erpdb" opens ERPDB.sqlite. On a case-sensitive file
    // system, the file name must be in capitals.
    const QString schema = userName.toUpper();
    const QString mainFile = directory.filePath(schema + QStringLiteral(".sqlite"));
    if (schema.isEmpty() || !isPlainIdentifier(schema) || !QFileInfo(mainFile).isFile())
        throw DatabaseError(QStringLiteral("ORA-01017: invalid username/password; logon denied"));

    std::unique_ptr<SqliteConnection> connection(new SqliteConnection());
    QSqlDatabase& database = connection->database();
    // Mode "rw" never creates a file; the main file's existence was already checked above.
    database.setDatabaseName(fileUri(mainFile, "rw"));
    database.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(readBusyTimeout));
    if (!database.open())
        throw DatabaseError(databaseMessage(database.lastError()));
    // LPAD is registered before any statement runs on the connection.
    registerOracleFunctions(database);
    // Readers never wait for a writer in WAL mode. A file the user may only read keeps
    // its mode; reads still work.
    try {
        connection->query(QStringLiteral("PRAGMA journal_mode = WAL"), {});
    } catch (const DatabaseError&) {
    }
    // The other schemas are attached only once the main database is open.
    connection->attachSchemas(directory.path(), mainFile);
    return connection;
}

void SqliteConnection::attachSchemas(const QString& folder, const QString& mainFile) {
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString schema = file.completeBaseName().toUpper();
        // The main file is skipped by comparing absolute paths. Names that are not plain
        // identifiers are skipped because the name is written into the statement text.
        if (file.absoluteFilePath() == QFileInfo(mainFile).absoluteFilePath() ||
            !isPlainIdentifier(schema))
            continue;
        // The file URI is bound as a parameter. The schema name goes into the text as a quoted
        // identifier, because an ATTACH alias cannot be bound.
        query(QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(schema),
              {fileUri(file.absoluteFilePath(), "ro")});
    }
}

void SqliteConnection::fail(const QSqlError& error) const {
    if (isBusy(error))
        throw RowLockedError();
    throw DatabaseError(databaseMessage(error));
}

QList<ResultColumn> SqliteConnection::resultColumns(const QSqlQuery& statement) const {
    // Declared types are read straight from the prepared statement handle. Without such a handle,
    // the list comes back empty.
    const QVariant handle = statement.result()->handle();
    sqlite3_stmt* prepared = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0
                                 ? *static_cast<sqlite3_stmt* const*>(handle.constData())
                                 : nullptr;
    QList<ResultColumn> columns;
    const int count = prepared ? sqlite3_column_count(prepared) : 0;
    for (int i = 0; i < count; ++i) {
        columns.append(
            {QString::fromUtf8(sqlite3_column_name(prepared, i)),
             sqliteDeclaredType(QString::fromUtf8(sqlite3_column_decltype(prepared, i)))});
    }
    return columns;
}

void SqliteConnection::setBusyTimeout(int milliseconds) {
    execute(QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds), {});
}

void SqliteConnection::beginWrite() {
    // With a zero timeout, BEGIN IMMEDIATE fails at once while another session holds the write
    // lock, and fail reports that as RowLockedError.
    setBusyTimeout(0);
    try {
        execute(QStringLiteral("BEGIN IMMEDIATE"), {});
    } catch (const DatabaseError&) {
        // A failed begin puts the read timeout back before rethrowing, so the connection is left
        // as it was before the call.
        setBusyTimeout(readBusyTimeout);
        throw;
    }
}

void SqliteConnection::commitWrite() {
    execute(QStringLiteral("COMMIT"), {});
    // The read timeout is restored only after COMMIT has succeeded.
    setBusyTimeout(readBusyTimeout);
}

void SqliteConnection::rollbackWrite() noexcept {
    // executeQuietly keeps the function noexcept, and the timeout is reset even when ROLLBACK
    // itself fails.
    executeQuietly(QStringLiteral("ROLLBACK"));
    executeQuietly(QStringLiteral("PRAGMA busy_timeout = %1").arg(readBusyTimeout));
}

QVariant SqliteConnection::insertRow(const QString& table, const QStringList& columns,
                                     const QList<QVariant>& values) {
    // lastInsertId is the rowid SQLite assigned to the inserted row.
    return run(insertStatement(table, columns), values).lastInsertId();
}
