// What each engine's failure becomes: the message the tool reports and its kind, which the
// callers read instead of the text.
#include "engine_errors.h"
#include "guarded_test.h"
#include "odbc_connection.h"
#include "postgresql_connection.h"
#include "sqlite_connection.h"

#include <QTest>

using Kind = DatabaseError::Kind;

// One data-driven test: each row hands one engine's raw failure to its mapping function, then
// compares the message and the Kind that come back.
class TestEngineErrors : public QObject {
    Q_OBJECT
private slots:
    void errors_data();
    void errors();
};

void TestEngineErrors::errors_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("code"); // SQLSTATE, Oracle's number, or the client's server
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Kind>("kind");

    // SQLite gives no code, so sqliteError reads the text alone. The unique failure is rewritten
    // in Oracle's ORA-00001 form, with the table taken from the first qualified column:
    // EQVDEPR.NCODIEMPR gives (EQVDEPR).
    QTest::newRow("SQLite unique key")
        << "sqlite"
        << ""
        << "UNIQUE constraint failed: EQVDEPR.NCODIEMPR, EQVDEPR.NCODIEQVD"
        << "ORA-00001: unique constraint (EQVDEPR) violated" << Kind::Duplicate;
    // A primary key failure counts as Duplicate too, with the same message as the unique key.
    QTest::newRow("SQLite primary key")
        << "sqlite"
        << ""
        << "PRIMARY KEY constraint failed: EQVDEPR.ROWID"
        << "ORA-00001: unique constraint (EQVDEPR) violated" << Kind::Duplicate;
    // NOT NULL keeps the table and column, EQVPLFI.NCODIEQVP, inside Oracle's ORA-01400 wording.
    QTest::newRow("SQLite not null")
        << "sqlite"
        << ""
        << "NOT NULL constraint failed: EQVPLFI.NCODIEQVP"
        << "ORA-01400: cannot insert NULL into (EQVPLFI.NCODIEQVP)" << Kind::MissingValue;
    // Text already holding ORA-00001 passes through unchanged, and that code alone makes it
    // Duplicate.
    QTest::newRow("SQLite text holding Oracle's code")
        << "sqlite"
        << ""
        << "clave ORA-00001 repetida"
        << "clave ORA-00001 repetida" << Kind::Duplicate;
    // The same code in lower case is not recognised: the text stays the same and the kind is
    // Other.
    QTest::newRow("SQLite the code in lower case") << "sqlite"
                                                   << ""
                                                   << "clave ora-00001 repetida"
                                                   << "clave ora-00001 repetida" << Kind::Other;

    // SQLSTATE 23505 gives Duplicate. The constraint named in quotes is upper-cased,
    // eqvdepr_uk_otro to EQVDEPR_UK_OTRO, and the DETAIL line and the trailing (23505) are left
    // out.
    QTest::newRow("PostgreSQL unique key")
        << "postgresql"
        << "23505"
        << "ERROR:  duplicate key value violates unique constraint \"eqvdepr_uk_otro\"\n"
           "DETAIL:  Key (ncodiempr, ncodieqvd)=(3, 2) already exists.\n(23505)"
        << "ORA-00001: unique constraint (EQVDEPR_UK_OTRO) violated" << Kind::Duplicate;
    // 23502 gives MissingValue, with relation and column upper-cased into (EQVPLFI.NCODIEQVP).
    QTest::newRow("PostgreSQL not null")
        << "postgresql"
        << "23502"
        << "ERROR:  null value in column \"ncodieqvp\" of relation \"eqvplfi\" violates "
           "not-null constraint"
        << "ORA-01400: cannot insert NULL into (EQVPLFI.NCODIEQVP)" << Kind::MissingValue;
    // A raised exception, P0001: the "ERROR:  " prefix is stripped, and the ORA-00001 in the text
    // decides the kind.
    QTest::newRow("PostgreSQL raised with Oracle's code")
        << "postgresql"
        << "P0001"
        << "ERROR:  clave ORA-00001 repetida"
        << "clave ORA-00001 repetida" << Kind::Duplicate;
    QTest::newRow("PostgreSQL another error")
        << "postgresql"
        << "42P01"
        << "ERROR:  relation \"nope.baldepr\" does not exist\nLINE 1: x"
        << "relation \"nope.baldepr\" does not exist" << Kind::Other;

    // For logons the code column carries the server, db:5432; the user ANA and the database otra
    // are passed alongside. A failed password check becomes Oracle's ORA-01017 and LogonDenied.
    QTest::newRow("PostgreSQL logon refused")
        << "postgresql logon"
        << "db:5432"
        << "connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  password "
           "authentication failed for user \"ANA\""
        << "ORA-01017: invalid username/password; logon denied" << Kind::LogonDenied;
    // A missing database keeps the text after "FATAL:  " and gives NoDatabase.
    QTest::newRow("PostgreSQL no database")
        << "postgresql logon"
        << "db:5432"
        << "connection to server at \"db\" (10.0.0.1), port 5432 failed: FATAL:  database "
           "\"otra\" does not exist"
        << "database \"otra\" does not exist" << Kind::NoDatabase;
    // A refused connection names the server and the first line's reason; the tab-indented hint on
    // the second line is dropped.
    QTest::newRow("PostgreSQL unreachable")
        << "postgresql logon"
        << "db:5432"
        << "connection to server at \"db\" (10.0.0.1), port 5432 failed: Connection refused\n"
           "\tIs the server running on that host and accepting TCP/IP connections?"
        << "Cannot reach the database server at db:5432: Connection refused" << Kind::Unreachable;

    // Oracle codes arrive as numbers, so "1" stands for ORA-00001. The [Oracle][ODBC][Ora] prefix
    // and the trailing newline are removed.
    QTest::newRow("Oracle unique key")
        << "oracle"
        << "1"
        << "[Oracle][ODBC][Ora]ORA-00001: unique constraint (Q.EQVDEPR_UK_OTRO) violated\n"
        << "ORA-00001: unique constraint (Q.EQVDEPR_UK_OTRO) violated" << Kind::Duplicate;
    QTest::newRow("Oracle not null")
        << "oracle"
        << "1400"
        << "[Oracle][ODBC][Ora]ORA-01400: cannot insert NULL into (X)"
        << "ORA-01400: cannot insert NULL into (X)" << Kind::MissingValue;
    QTest::newRow("Oracle logon refused")
        << "oracle"
        << "1017"
        << "[Oracle][ODBC][Ora]ORA-01017: invalid username/password; logon denied"
        << "ORA-01017: invalid username/password; logon denied" << Kind::LogonDenied;
    // Code 54 does not keep the driver's text: it becomes a fixed locked-record message of kind
    // Locked.
    QTest::newRow("Oracle row locked") << "oracle"
                                       << "54"
                                       << "[Oracle][ODBC][Ora]ORA-00054: resource busy"
                                       << "Record is locked by another user" << Kind::Locked;
}

void TestEngineErrors::errors() {
    QFETCH(QString, engine);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(Kind, kind);
    // The Oracle path throws instead of returning, so the lambda catches the thrown error and
    // returns it; the fallback gives a message that will not match any row.
    const DatabaseError error = [&]() -> DatabaseError {
        if (engine == "sqlite")
            return sqliteError(text);
        if (engine == "postgresql")
            return postgresqlError(code, text);
        if (engine == "postgresql logon")
            return postgresqlLogonError(text, code, "ANA", "otra");
        // Reached for any engine other than the three named above.
        try {
            throwOracleError(code.toInt(), text);
        } catch (const DatabaseError& thrown) {
            return thrown;
        }
        return DatabaseError("nothing thrown");
    }();
    QCOMPARE(error.message(), message);
    QCOMPARE(error.kind(), kind);
    // A refused logon tells a person why, in Spanish.
    if (engine == "postgresql logon")
        QVERIFY(error.reason().contains("db:5432"));
}

QUENDAL_APPLESS_TEST_MAIN(TestEngineErrors)
#include "tst_engine_errors.moc"
