// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include "errors.h"

#include "qt_sql_connection.h"

#include <QList>
#include <QPair>

#include <memory>
#include <optional>

// Where a "postgresql://host[:port]/database[?parameter=value&...]" identifier points. The
// scheme and host are matched without regard to case, since the connection field turns
// what is typed into capitals; the database name is kept as typed.
struct PostgresqlAddress {
    QString host;
    int port = -1; // -1: the server's default
    QString database;
    // Further libpq parameters (sslmode, connect_timeout, ...), names in lower case.
    QList<QPair<QString, QString>> parameters;

    // "host:port", as messages name the server.
    QString server() const;
};

// True when the identifier names a PostgreSQL server (postgresql:// or postgres://).
bool isPostgresqlIdentifier(const QString& identifier);
// Reads an identifier. Throws DatabaseError when it is malformed, names no database, or
// holds a user name or password: those come from the logon fields only.
PostgresqlAddress parsePostgresqlIdentifier(const QString& identifier);

// A logon to a PostgreSQL server through Qt's driver. The integration account's schema is
// found through the server's search path; each write is a transaction of its own with a
// savepoint, its row locked with FOR UPDATE NOWAIT, committed at once.
class PostgresqlConnection : public QtSqlConnection {
public:
    // Logs on. The database and the user name are tried as given, then in lower case when
    // the server knows no database, or refuses a user, of that spelling. Throws
    // DatabaseError: "ORA-01017: ..." for a wrong user name or password, a message naming
    // host and port when the server cannot be reached, the server's text otherwise.
    static std::unique_ptr<DatabaseConnection>
    open(const QString& identifier, const QString& userName, const QString& password);
    QString engineName() const override { return QStringLiteral("postgresql"); }
    SqlDialect statementDialect() const override { return SqlDialect::Postgresql; }
    // A server that went away closed the socket: libpq finds out by reading what is there,
    // without a round trip.
    void checkAlive() override;

    void beginWrite() override;
    void commitWrite() override;
    void rollbackWrite() noexcept override;
    QVariant insertRow(const QString& table, const QStringList& columns,
                       const QList<QVariant>& values) override;
    // Reads through libpq itself, a cursor's rows fetched many at a time and handed over as
    // the server sent them: no Qt value is made for a value the sink does not want, and a
    // large result never sits whole in memory. Statements other than queries go through
    // Qt's driver.
    void read(const QString& text, const QList<QVariant>& binds, ResultSink& sink) override;
    // Streams the rows to the server with COPY, the server's own bulk path. The COPY stays
    // open for the next rows of the same table, so that the server stores rows while the
    // caller makes the next; any other statement ends it first, and a failure of its rows
    // is thrown there (at the latest by commitWrite).
    void insertRows(const QString& table, const QStringList& columns,
                    const std::vector<QList<QVariant>>& rows) override;

protected:
    // The binds go into the text as literals, formatted by Qt's driver as it formats the
    // arguments of a prepared statement: one round trip, and no prepared statement left
    // behind on the server when a write fails.
    QSqlQuery run(const QString& text, const QList<QVariant>& binds) override;
    [[noreturn]] void fail(const QSqlQuery& statement) const override;
    QString lockClause() const override { return QStringLiteral(" FOR UPDATE NOWAIT"); }

private:
    PostgresqlConnection();
    // The statement with each bind written into it as a literal.
    QString withBindsWritten(const QString& text, const QList<QVariant>& binds) const;
    // Throws the data layer's error for a server's SQLSTATE and text.
    [[noreturn]] void failWith(const QString& sqlState, QString text) const;
    // Runs a statement through libpq and keeps its result; a failure goes to failWith().
    struct ResultClearer {
        void operator()(struct pg_result* result) const;
    };
    using Result = std::unique_ptr<struct pg_result, ResultClearer>;
    Result exec(struct pg_conn* connection, const QByteArray& text, int expected);
    // The answer to a statement sent with libpq's sendQuery, as exec() takes it.
    Result receive(struct pg_conn* connection, int expected);
    // Throws the error of a failed result (or, with none, the connection's).
    [[noreturn]] void failOn(struct pg_conn* connection, const struct pg_result* result) const;
    // Hands the rows of a cursor to the sink, many at a time.
    void readCursor(struct pg_conn* connection, const QString& text, ResultSink& sink);
    // The server's notices to the diagnostic log, once logged on.
    void configureSession();
    // libpq's connection under Qt's driver; null when there is none.
    struct pg_conn* handle() const;
    // Ends an open COPY: sends what is left and takes the server's verdict on its rows,
    // throwing its error.
    void endCopy();
    // Drops an open COPY, its rows with it.
    void abandonCopy() noexcept;
    // Sends the rows gathered for an open COPY.
    void sendCopyData(struct pg_conn* connection);

    // A COPY left open by insertRows, with rows gathered and not yet sent.
    struct OpenCopy {
        QString table;
        QStringList columns;
        QByteArray data;
    };
    std::optional<OpenCopy> copy_;
};

// Sets on a new PostgreSQL session, reached natively or through ODBC, every setting the tool
// relies on, whatever the role's defaults say (a role may change its own): writes allowed,
// read committed, no statement or idle timeout, standard strings, the lock wait of reads; the
// search path to the integration schema the user may read (the role's own, or the one its
// membership reaches); who writes, in full UTF-8, for the history (quendal.cliente); and, with
// `nameTheApplication`, application_name (the native route names it in its options, where an
// identifier's own stays). One round trip.
void setUpPostgresqlSession(DatabaseConnection& connection, bool nameTheApplication);

// The data layer's message for a PostgreSQL error, from its SQLSTATE and text:
//   23505 duplicate key value violates unique constraint "eqvdepr_uk_otro"
//       -> ORA-00001: unique constraint (EQVDEPR_UK_OTRO) violated
//   23502 null value in column "ncodieqvp" of relation "eqvplfi" violates not-null constraint
//       -> ORA-01400: cannot insert NULL into (EQVPLFI.NCODIEQVP)
// Any other error keeps the server's text, without its severity and the position marks the
// client adds.
DatabaseError postgresqlError(const QString& sqlState, const QString& serverText);
// Whether a PostgreSQL error is another session holding what a write needs: 55P03 (a row lock
// refused by NOWAIT, or the lock timeout), 40P01 (a deadlock: the server ended this statement
// so that the other could go on) or 40001 (a serialization failure). The write is rolled back
// whole and told as locked, to be tried again.
bool isLockConflict(const QString& sqlState);
// Whether a PostgreSQL error says the connection is gone: class 08 (a communication link
// failure) or 57P01 to 57P03 (the session ended by an administrator, a crash or a shutdown).
bool isConnectionGone(const QString& sqlState);

// The data layer's error for a logon of `user` to `database` that libpq refused, from the
// client's text: "ORA-01017: ..." for a wrong user or password, "Cannot reach the database
// server at <server>: <reason>" when no server answered, the server's own text otherwise; each
// with its kind and its reason in Spanish.
DatabaseError postgresqlLogonError(const QString& clientText, const QString& server,
                                   const QString& user, const QString& database);
