#include "sqlite_connection.h"

#include "client_identity.h"
#include "diagnostics.h"
#include "engine_errors.h"
#include "errors.h"
#include "row_statements.h"
#include "sql_text.h"
#include "vector_state.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// How long a read waits for another session's write lock before giving up, and how long a
// write waits for the database's write lock, which another session holds only while it
// commits: long enough for that, short enough to tell a user at once that a row is taken.
constexpr int readBusyTimeout = 5000;
constexpr int writeLockWait = 500;

QString fileUri(const QString& path, const char* mode) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=") + QLatin1String(mode);
}

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string_view> utf8Characters(const char* text, int size) {
    std::vector<std::string_view> characters;
    characters.reserve(size_t(size));
    int start = 0;
    for (int i = 1; i <= size; ++i) {
        // A byte 10xxxxxx goes on the character before it.
        if (i == size || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            characters.emplace_back(text + start, size_t(i - start));
            start = i;
        }
    }
    return characters;
}

std::vector<std::string_view> textArgument(sqlite3_value* value) {
    return utf8Characters(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                          sqlite3_value_bytes(value));
}

// Oracle's LPAD, on UTF-8 as SQLite holds it: null in, null out; an empty text is null in
// Oracle, so it gives null too. Lengths count characters, not bytes.
void oracleLpad(sqlite3_context* context, int argc, sqlite3_value** argv) {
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
    const double requested = std::trunc(sqlite3_value_double(argv[1]));
    const std::vector<std::string_view> text = textArgument(argv[0]);
    static const char blank = ' ';
    const std::vector<std::string_view> pad =
        argc == 3 ? textArgument(argv[2]) : std::vector<std::string_view>{{&blank, 1}};
    if (!(requested >= 1) || text.empty() || pad.empty()) {
        sqlite3_result_null(context);
        return;
    }
    const auto length = static_cast<size_t>(std::min(requested, maximumLength));
    std::string result;
    size_t characters = 0;
    for (; characters + text.size() < length; ++characters)
        result.append(pad[characters % pad.size()]);
    for (size_t i = 0; characters < length; ++i, ++characters)
        result.append(text[i]);
    sqlite3_result_text(context, result.data(), int(result.size()), SQLITE_TRANSIENT);
}

// The folder as given or, when no folder has that exact name, the one whose name differs
// only in case: the connection field turns what is typed into capitals.
QString resolveFolder(const QString& folder) {
    if (folder.isEmpty() || QDir(folder).exists())
        return folder;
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
            if (matches.size() != 1)
                return folder;
            if (!resolved.cd(matches.constFirst()))
                return folder;
            continue;
        }
        if (!resolved.cd(part))
            return folder;
    }
    return resolved.path();
}

// The current row of a statement, read in place.
class SqliteRow : public ResultRow {
public:
    explicit SqliteRow(sqlite3_stmt* statement)
        : statement_(statement)
        , values_(size_t(sqlite3_column_count(statement))) {}
    // Takes the values of the row the statement stands on. Each sqlite3_column_ call enters
    // and leaves the connection's API; the value's own calls do not, which cuts a long
    // read's cost per value to about a third. The connection is opened without a mutex (one
    // thread uses it), so these unprotected values are safe to read until the next step.
    void load() {
        for (size_t i = 0; i < values_.size(); ++i)
            values_[i] = sqlite3_column_value(statement_, int(i));
    }
    Kind kind(int column) const override {
        switch (sqlite3_value_type(values_[size_t(column)])) {
        case SQLITE_INTEGER:
            return Kind::Integer;
        case SQLITE_FLOAT:
            return Kind::Real;
        case SQLITE_TEXT:
            return Kind::Text;
        case SQLITE_BLOB:
            return Kind::Binary;
        default:
            return Kind::Null;
        }
    }
    qint64 integer(int column) const override {
        return sqlite3_value_int64(values_[size_t(column)]);
    }
    double real(int column) const override { return sqlite3_value_double(values_[size_t(column)]); }
    QByteArrayView bytes(int column) const override {
        sqlite3_value* value = values_[size_t(column)];
        const void* data = sqlite3_value_type(value) == SQLITE_BLOB
                               ? sqlite3_value_blob(value)
                               : static_cast<const void*>(sqlite3_value_text(value));
        return QByteArrayView(static_cast<const char*>(data), sqlite3_value_bytes(value));
    }

private:
    sqlite3_stmt* statement_;
    std::vector<sqlite3_value*> values_;
};

// The schema a "no such table: SCHEMA.TABLE" message names, or none.
QString schemaOfMissingTable(const QString& message) {
    static const QLatin1String prefix("no such table: ");
    if (!message.startsWith(prefix) || !message.contains(QLatin1Char('.')))
        return QString();
    return message.mid(prefix.size()).section(QLatin1Char('.'), 0, 0);
}

// Binds one value to a mark.
int bindValue(sqlite3_stmt* prepared, int mark, const QVariant& value) {
    switch (kindOfValue(value)) {
    case ResultRow::Kind::Null:
        return sqlite3_bind_null(prepared, mark);
    case ResultRow::Kind::Integer:
        return sqlite3_bind_int64(prepared, mark, integerOf(value));
    case ResultRow::Kind::Real:
        return sqlite3_bind_double(prepared, mark, value.toDouble());
    case ResultRow::Kind::Binary: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(prepared, mark, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    case ResultRow::Kind::Text:
        break;
    }
    const QByteArray text = value.toString().toUtf8();
    return sqlite3_bind_text64(prepared, mark, text.constData(), sqlite3_uint64(text.size()),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

// A prepared statement, finalized when it goes.
class SqliteConnection::Statement {
public:
    explicit Statement(sqlite3_stmt* statement)
        : statement_(statement) {}
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(Statement&& other) noexcept
        : statement_(std::exchange(other.statement_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        std::swap(statement_, other.statement_);
        return *this;
    }
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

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
    return ColumnType::Integer; // NUMERIC affinity: whole numbers are stored as integers
}

DatabaseError sqliteError(const QString& databaseText) {
    static const QLatin1String unique("UNIQUE constraint failed: ");
    static const QLatin1String primaryKey("PRIMARY KEY constraint failed: ");
    static const QLatin1String notNull("NOT NULL constraint failed: ");
    const auto tableOf = [](const QString& columns) {
        return columns.section(QLatin1Char('.'), 0, 0);
    };
    if (databaseText.startsWith(unique))
        return EngineErrors::duplicate(tableOf(databaseText.mid(unique.size())));
    if (databaseText.startsWith(primaryKey))
        return EngineErrors::duplicate(tableOf(databaseText.mid(primaryKey.size())));
    if (databaseText.startsWith(notNull))
        return EngineErrors::missingValue(databaseText.mid(notNull.size()).trimmed());
    return EngineErrors::fromText(databaseText);
}

void registerOracleFunctions(sqlite3* database) {
    if (sqlite3_create_function_v2(database, "LPAD", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, oracleLpad, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Cannot register the LPAD function on the database"));
}

SqliteConnection::SqliteConnection(sqlite3* database, QString folder, QString mainFile)
    : database_(database)
    , folder_(std::move(folder))
    , mainFile_(std::move(mainFile)) {}

SqliteConnection::~SqliteConnection() {
    forgetKept();
    sqlite3_close_v2(database_);
}

std::unique_ptr<DatabaseConnection>
SqliteConnection::open(const QString& folder, const QString& userName, const QString& password) {
    Q_UNUSED(password); // access to the files is the file system's to grant
    const QDir directory(resolveFolder(folder));
    if (folder.isEmpty() || !directory.exists()) {
        qCWarning(lcDatabase) << "conexión rechazada: la carpeta" << folder << "no existe";
        throw EngineErrors::unresolvedIdentifier(
            QStringLiteral("La carpeta %1 no existe.").arg(QDir::toNativeSeparators(folder)));
    }
    const QString schema = userName.toUpper();
    const QString mainFile = directory.filePath(schema + QStringLiteral(".sqlite"));
    if (schema.isEmpty() || !isPlainIdentifier(schema) || !QFileInfo(mainFile).isFile()) {
        qCWarning(lcDatabase) << "conexión rechazada: no hay archivo de esquema del usuario"
                              << userName << "en" << directory.path();
        throw EngineErrors::logonDenied(
            QStringLiteral("La carpeta %1 no tiene el archivo %2 del esquema del usuario %3.")
                .arg(QDir::toNativeSeparators(directory.path()), schema + QStringLiteral(".sqlite"),
                     userName));
    }

    // Every save writes beside the file (SQLite's journal): a folder or file the user may
    // not write would let the logon through and fail every save later, obscurely.
    for (const QString& path : {directory.path(), mainFile}) {
        if (!QFileInfo(path).isWritable()) {
            qCWarning(lcDatabase) << "conexión rechazada: no se puede escribir" << path;
            throw DatabaseError(
                QStringLiteral("%1: attempt to write a readonly database").arg(path),
                DatabaseError::Kind::NotWritable,
                QStringLiteral("No tiene permiso para escribir en %1: las "
                               "equivalencias no se podrían grabar. Pida ese "
                               "permiso al administrador.")
                    .arg(QDir::toNativeSeparators(path)));
        }
    }

    sqlite3* handle = nullptr;
    // One session, used by the window's thread alone: no locking of SQLite's own.
    const int opened =
        sqlite3_open_v2(fileUri(mainFile, "rw").toUtf8().constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<SqliteConnection> connection(
        new SqliteConnection(handle, directory.path(), QFileInfo(mainFile).absoluteFilePath()));
    if (opened != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(handle));
        qCWarning(lcDatabase) << "conexión rechazada: no se puede abrir" << mainFile << ":"
                              << reason;
        throw DatabaseError(QStringLiteral("%1: %2").arg(mainFile, reason),
                            DatabaseError::Kind::Other,
                            QStringLiteral("No se puede abrir el archivo %1: %2.")
                                .arg(QDir::toNativeSeparators(mainFile), reason));
    }
    sqlite3_extended_result_codes(handle, 1);
    registerOracleFunctions(handle);
    connection->useWriteAheadLog();
    sqlite3_busy_timeout(handle, readBusyTimeout);
    // A file that is no database is told at the logon, not at the first statement.
    const ResultSet history = connection->query(
        QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?"),
        {QStringLiteral("EQVHIST")});
    if (history.rows.front().value(0).toLongLong() > 0)
        connection->recordWhoWrites();
    return connection;
}

void SqliteConnection::recordWhoWrites() {
    // A trigger of this connection alone (TEMP), so that the records other clients' changes
    // leave are never put down to this one; the schema's own triggers let a record's who be
    // filled in once.
    const auto literal = [](QString text) {
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) +
               QLatin1Char('\'');
    };
    execute(QStringLiteral("CREATE TEMP TRIGGER QUENDAL_QUIEN AFTER INSERT ON main.EQVHIST "
                           "WHEN NEW.CUSUAHIST IS NULL BEGIN UPDATE EQVHIST SET CUSUAHIST = %1, "
                           "CAPLIHIST = %2 WHERE NCODIHIST = NEW.NCODIHIST; END")
                .arg(literal(ClientIdentity::osUser()), literal(ClientIdentity::applicationName())),
            {});
}

void SqliteConnection::useWriteAheadLog() {
    // Readers never wait for a writer in WAL mode. Changing the mode needs the file to
    // itself; the logon does not wait for another process's reads to end for it.
    sqlite3_busy_timeout(database_, 0);
    QString mode;
    QString reason;
    try {
        const ResultSet result = query(QStringLiteral("PRAGMA journal_mode = WAL"), {});
        mode = result.rows.empty() ? QString() : result.rows.front().value(0).toString();
    } catch (const DatabaseError& error) {
        reason = error.message();
    }
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        qCWarning(lcDatabase) << "el diario de" << mainFile_ << "queda como estaba"
                              << (reason.isEmpty() ? QStringLiteral("(%1)").arg(mode) : reason)
                              << "; los lectores pueden esperar a los que escriben";
}

void SqliteConnection::fail() const {
    const int code = sqlite3_extended_errcode(database_);
    const QString message = QString::fromUtf8(sqlite3_errmsg(database_));
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) {
        qCInfo(lcDatabase) << "bloqueado:" << message;
        throw RowLockedError();
    }
    qCWarning(lcDatabase) << "error de SQLite" << code << ":" << message;
    throw sqliteError(message);
}

SqliteConnection::Statement SqliteConnection::prepare(const QString& text) {
    return Statement(compile(text, 0));
}

sqlite3_stmt* SqliteConnection::compile(const QString& text, unsigned int flags) {
    const QByteArray utf8 = text.toUtf8();
    for (;;) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(database_, utf8.constData(), int(utf8.size()), flags, &statement,
                               nullptr) == SQLITE_OK)
            return statement;
        // Another schema of the folder is attached when a statement first names it, so
        // that the logon needs the user's own file alone.
        const QString schema = schemaOfMissingTable(QString::fromUtf8(sqlite3_errmsg(database_)));
        if (schema.isEmpty() || !attachSchema(schema))
            fail();
    }
}

sqlite3_stmt* SqliteConnection::kept(const QString& text) {
    if (sqlite3_stmt* statement = kept_.value(text))
        return statement;
    // A program's writes are few statements, run again and again; a bound keeps a stray
    // caller from growing the set.
    if (kept_.size() >= 64)
        forgetKept();
    sqlite3_stmt* statement = compile(text, SQLITE_PREPARE_PERSISTENT);
    kept_.insert(text, statement);
    return statement;
}

void SqliteConnection::forgetKept() noexcept {
    for (sqlite3_stmt* statement : std::as_const(kept_))
        sqlite3_finalize(statement);
    kept_.clear();
}

bool SqliteConnection::attachSchema(const QString& schema) {
    const QString name = schema.toUpper();
    if (attached_.contains(name) || name == QLatin1String("MAIN") ||
        name == QLatin1String("TEMP") || !isPlainIdentifier(name))
        return false;
    // The file of that name; in another case only when one file alone matches.
    const QFileInfoList files =
        QDir(folder_).entryInfoList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name);
    QStringList matches;
    for (const QFileInfo& file : files) {
        if (file.absoluteFilePath() != mainFile_ &&
            file.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            matches << file.absoluteFilePath();
    }
    if (matches.isEmpty())
        return false;
    QString file;
    for (const QString& candidate : {schema, name}) {
        const QString exact = QDir(folder_).absoluteFilePath(candidate + QStringLiteral(".sqlite"));
        if (matches.contains(exact)) {
            file = exact;
            break;
        }
    }
    if (file.isEmpty()) {
        if (matches.size() > 1)
            throw DatabaseError(QStringLiteral("The schema %1 has more than one file: %2")
                                    .arg(name, matches.join(QLatin1String(", "))));
        file = matches.constFirst();
    }
    const QString refused = QStringLiteral("Cannot use the schema file %1: %2");
    try {
        execute(QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(name), {fileUri(file, "ro")});
        // A file that is no database is found out only when it is read.
        execute(QStringLiteral("SELECT count(*) FROM \"%1\".sqlite_schema").arg(name), {});
    } catch (const DatabaseError& error) {
        executeQuietly(QStringLiteral("DETACH DATABASE \"%1\"").arg(name));
        qCWarning(lcDatabase) << "no se puede adjuntar" << file << ":" << error.message();
        throw DatabaseError(refused.arg(file, error.message()));
    }
    attached_.insert(name);
    qCInfo(lcDatabase) << "adjuntado" << file << "como" << name;
    return true;
}

void SqliteConnection::bind(sqlite3_stmt* prepared, const QList<QVariant>& binds) {
    if (const int marks = sqlite3_bind_parameter_count(prepared); marks != binds.size())
        throw EngineErrors::bindCountMismatch(marks, binds.size());
    bindFrom(prepared, 1, binds);
}

void SqliteConnection::bindFrom(sqlite3_stmt* prepared, int firstMark,
                                const QList<QVariant>& values) {
    for (int i = 0; i < values.size(); ++i) {
        if (bindValue(prepared, firstMark + i, values.at(i)) != SQLITE_OK)
            fail();
    }
}

void SqliteConnection::read(const QString& text, const QList<QVariant>& binds, ResultSink& sink) {
    const Statement statement = prepare(text);
    bind(statement.get(), binds);
    sqlite3_stmt* prepared = statement.get();
    QList<ResultColumn> columns;
    const int count = sqlite3_column_count(prepared);
    for (int i = 0; i < count; ++i) {
        columns.append(
            {QString::fromUtf8(sqlite3_column_name(prepared, i)),
             sqliteDeclaredType(QString::fromUtf8(sqlite3_column_decltype(prepared, i)))});
    }
    sink.columns(columns);
    SqliteRow row(prepared);
    clearUpperVectorState();
    for (;;) {
        const int status = sqlite3_step(prepared);
        if (status == SQLITE_DONE)
            break;
        if (status != SQLITE_ROW)
            fail();
        row.load();
        sink.row(row);
    }
}

int SqliteConnection::execute(const QString& text, const QList<QVariant>& binds) {
    // Compiled once: a write to a table with triggers (the history's) costs most to compile.
    sqlite3_stmt* statement = kept(text);
    const auto ready = qScopeGuard([statement] {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    });
    bind(statement, binds);
    for (;;) {
        const int status = sqlite3_step(statement);
        if (status == SQLITE_DONE)
            break;
        if (status != SQLITE_ROW)
            fail();
    }
    return sqlite3_changes(database_);
}

void SqliteConnection::executeQuietly(const QString& text) noexcept {
    sqlite3_exec(database_, text.toUtf8().constData(), nullptr, nullptr, nullptr);
}

void SqliteConnection::checkFileInPlace() const {
    int moved = 0;
    if (sqlite3_file_control(database_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
        moved) {
        qCWarning(lcDatabase) << "el archivo de la base" << mainFile_
                              << "se movió o se borró con la sesión abierta";
        throw DatabaseError(
            QStringLiteral("The database file %1 was moved or deleted while it was in use; "
                           "nothing was saved. Connect again.")
                .arg(mainFile_));
    }
}

void SqliteConnection::beginWrite() {
    // A write to a file that is no longer at its path would be lost with it.
    checkFileInPlace();
    // Another session frees the lock between two of its commits only for a moment: look
    // for it every millisecond, where SQLite's own waiting backs off to longer sleeps.
    QElapsedTimer waited;
    waited.start();
    sqlite3_busy_handler(
        database_,
        [](void* timer, int) -> int {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return static_cast<QElapsedTimer*>(timer)->elapsed() < writeLockWait ? 1 : 0;
        },
        &waited);
    try {
        execute(QStringLiteral("BEGIN IMMEDIATE"), {});
    } catch (const DatabaseError&) {
        sqlite3_busy_timeout(database_, readBusyTimeout);
        throw;
    }
    sqlite3_busy_timeout(database_, readBusyTimeout);
}

void SqliteConnection::commitWrite() {
    checkFileInPlace();
    execute(QStringLiteral("COMMIT"), {});
    ++commits_;
}

std::optional<quint64> SqliteConnection::dataVersion() {
    // SQLite counts other sessions' commits to each file; this session counts its own. A
    // schema attached since the last look changes nothing that was read before it.
    bool changed = commits_ != seenCommits_;
    QStringList schemas{QStringLiteral("main")};
    for (const QString& schema : std::as_const(attached_))
        schemas << schema;
    for (const QString& schema : std::as_const(schemas)) {
        const ResultSet result =
            query(QStringLiteral("PRAGMA \"%1\".data_version").arg(schema), {});
        const qint64 version = result.rows.empty() ? -1 : result.rows.front().value(0).toLongLong();
        const auto seen = seenVersions_.constFind(schema);
        changed = changed || (seen != seenVersions_.cend() && *seen != version);
        seenVersions_.insert(schema, version);
    }
    seenCommits_ = commits_;
    if (changed)
        ++dataVersion_;
    return dataVersion_;
}

void SqliteConnection::rollbackWrite() noexcept {
    if (!sqlite3_get_autocommit(database_))
        executeQuietly(QStringLiteral("ROLLBACK"));
}

ResultSet SqliteConnection::readRow(const QString& table, const QVariant& rowId, bool lock) {
    Q_UNUSED(lock); // the write lock taken by beginWrite covers every row
    return query(RowStatements::selectRow(table, QString()), {rowId});
}

QVariant SqliteConnection::insertRow(const QString& table, const QStringList& columns,
                                     const QList<QVariant>& values) {
    execute(RowStatements::insert(table, columns), values);
    return QVariant(qlonglong(sqlite3_last_insert_rowid(database_)));
}

void SqliteConnection::insertRows(const QString& table, const QStringList& columns,
                                  const std::vector<QList<QVariant>>& rows) {
    // Inside a transaction each statement that may fail keeps a copy of every page it changes,
    // to undo itself alone: a hundred rows a statement make a hundred times fewer copies.
    constexpr size_t rowsPerStatement = 100;
    checkRowWidths(columns, rows);
    clearUpperVectorState();
    Statement statement(nullptr);
    size_t prepared = 0; // rows the statement holds marks for
    for (size_t first = 0; first < rows.size(); first += rowsPerStatement) {
        const size_t count = std::min(rowsPerStatement, rows.size() - first);
        if (count != prepared) {
            statement = prepare(RowStatements::insertMany(table, columns, int(count),
                                                          RowStatements::ManyRows::ValuesList));
            prepared = count;
        }
        sqlite3_reset(statement.get());
        int mark = 1;
        for (size_t i = first; i < first + count; ++i) {
            bindFrom(statement.get(), mark, rows[i]);
            mark += int(columns.size());
        }
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            fail();
    }
}

int SqliteConnection::updateRow(const QString& table, const QVariant& rowId,
                                const QStringList& columns, const QList<QVariant>& values) {
    return execute(RowStatements::update(table, columns), QList<QVariant>(values) << rowId);
}

int SqliteConnection::deleteRow(const QString& table, const QVariant& rowId) {
    return execute(RowStatements::remove(table), {rowId});
}
