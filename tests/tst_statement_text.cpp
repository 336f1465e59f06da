// Variables and the text that is sent: declaring, substituting, binding.
#include "dataset.h"
#include "errors.h"
#include "field.h"
#include "guarded_test.h"
#include "session.h"
#include "statement_text.h"
#include "variables.h"

#include <QTest>

// Each slot exercises VariableList, prepareStatement, findVariableReferences or countBindMarks
// directly, without a database connection.
class TestStatementText : public QObject {
    Q_OBJECT
private slots:
    void namesAreNormalised_data();
    void namesAreNormalised();
    void redeclaringReplacesInPlace();
    void settingConvertsByKind();
    void substitution_data();
    void substitution();
    void integerReferencesBecomeBindMarks();
    void unsafeSchemaNamesAreRefused_data();
    void unsafeSchemaNamesAreRefused();
    void unsafeValueUnusedByStatementIsHarmless();
    void undeclaredReferenceIsAnError();
    void textThatCannotChangeMeaning_data();
    void textThatCannotChangeMeaning();
    void quotesAndCommentsByTheServersRules_data();
    void quotesAndCommentsByTheServersRules();
    void oracleQuotingHidesReferences();
    void messagesKeepTheUsersText_data();
    void messagesKeepTheUsersText();
};

// The rows show that a name gains one leading colon only when it has none, and that every letter
// is upper-cased, accented ones included: "código" becomes ":CÓDIGO".
void TestStatementText::namesAreNormalised_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("upper") << "NCODIEMPR"
                           << ":NCODIEMPR";
    QTest::newRow("lower") << "ncodiempr"
                           << ":NCODIEMPR";
    QTest::newRow("colon") << ":NCODIEMPR"
                           << ":NCODIEMPR";
    QTest::newRow("lower with colon") << ":usuario_logado"
                                      << ":USUARIO_LOGADO";
    QTest::newRow("accented") << "código"
                              << ":CÓDIGO";
}

void TestStatementText::namesAreNormalised() {
    QFETCH(QString, name);
    QFETCH(QString, normalised);
    QCOMPARE(VariableList::normalisedName(name), normalised);
}

// ":NCODIEMPR" normalises to the same name as "NCODIEMPR", so the second declare replaces the
// first entry at position 0 with the new kind and drops the 5 set before. NUEVA is new and is
// appended, so the list holds three entries.
void TestStatementText::redeclaringReplacesInPlace() {
    VariableList list;
    list.declare("NCODIEMPR", VariableKind::Integer);
    list.declare("USUARIO_LOGADO", VariableKind::Substitution);
    list.set(":ncodiempr", 5);
    list.declare(":NCODIEMPR", VariableKind::Substitution);
    list.declareAndSet("NUEVA", VariableKind::Integer, 1);

    QCOMPARE(list.all().size(), 3);
    QCOMPARE(list.all().at(0).name, QString(":NCODIEMPR"));
    QCOMPARE(list.all().at(0).kind, VariableKind::Substitution);
    QVERIFY2(list.all().at(0).value.isNull(), "a redeclared variable has no value");
    QCOMPARE(list.all().at(1).name, QString(":USUARIO_LOGADO"));
    QCOMPARE(list.all().at(2).name, QString(":NUEVA"));
}

// The declared kind decides the stored type: the text "42" becomes the int 42, and 7 becomes a
// string. 2147483648 is one past the largest int, so setting it throws, as does setting a name
// that was never declared.
void TestStatementText::settingConvertsByKind() {
    VariableList list;
    list.declareAndSet("N", VariableKind::Integer, QString("42"));
    QCOMPARE(list.find("n")->value.typeId(), QMetaType::Int);
    QCOMPARE(list.find("n")->value.toInt(), 42);
    list.declareAndSet("S", VariableKind::Substitution, 7);
    QCOMPARE(list.find("s")->value.typeId(), QMetaType::QString);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, list.set("N", QVariant(qlonglong(2147483648LL))));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, list.set("MISSING", 1));
}

void TestStatementText::substitution_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // USUARIO_LOGADO is a substitution variable, so its references are replaced by the value's
    // text exactly as given, but only outside quotes and comments.
    QTest::newRow("schema before a dot") << "  FROM :USUARIO_LOGADO.BALDEPR T"
                                         << "ERPDB"
                                         << "  FROM ERPDB.BALDEPR T";
    QTest::newRow("lower-case reference") << "FROM :usuario_logado.X"
                                          << "ERPDB"
                                          << "FROM ERPDB.X";
    QTest::newRow("value kept as given") << "FROM :USUARIO_LOGADO.X"
                                         << "erpdb"
                                         << "FROM erpdb.X";
    QTest::newRow("empty value leaves nothing") << "FROM :USUARIO_LOGADO.BALDEPR"
                                                << ""
                                                << "FROM .BALDEPR";
    QTest::newRow("every reference, last to first") << ":USUARIO_LOGADO.A, :USUARIO_LOGADO.B"
                                                    << "S$1"
                                                    << "S$1.A, S$1.B";
    QTest::newRow("inside quotes untouched") << "SELECT ':USUARIO_LOGADO' FROM :USUARIO_LOGADO.T"
                                             << "E"
                                             << "SELECT ':USUARIO_LOGADO' FROM E.T";
    QTest::newRow("doubled quote inside quotes")
        << "SELECT 'it''s :USUARIO_LOGADO' FROM :USUARIO_LOGADO.T"
        << "E"
        << "SELECT 'it''s :USUARIO_LOGADO' FROM E.T";
    QTest::newRow("block comment untouched") << "/* :USUARIO_LOGADO */ FROM :USUARIO_LOGADO.T"
                                             << "E"
                                             << "/* :USUARIO_LOGADO */ FROM E.T";
    QTest::newRow("line comment untouched")
        << "FROM :USUARIO_LOGADO.T -- :USUARIO_LOGADO\nJOIN :USUARIO_LOGADO.U"
        << "E"
        << "FROM E.T -- :USUARIO_LOGADO\nJOIN E.U";
    // USUARIO_LOGADO_2 is a declared integer, and the whole longer name is matched, so the
    // reference becomes "?" and not "E_2".
    QTest::newRow("longer name is another variable") << "FROM :USUARIO_LOGADO_2.T"
                                                     << "E"
                                                     << "FROM ?.T";
    // Ñ is read as part of the name, so the reference is USUARIO_LOGADOÑ, an integer, and becomes
    // "?".
    QTest::newRow("non-ASCII continues the name") << "FROM :USUARIO_LOGADOÑ.T"
                                                  << "E"
                                                  << "FROM ?.T";
    // The edges of comments and quotes.
    QTest::newRow("/*/ opens a comment, it does not close one")
        << "/*/ :USUARIO_LOGADO */ FROM :USUARIO_LOGADO.T"
        << "E"
        << "/*/ :USUARIO_LOGADO */ FROM E.T";
    QTest::newRow("/**/ is a whole comment") << "/**/:USUARIO_LOGADO.T"
                                             << "E"
                                             << "/**/E.T";
    QTest::newRow("unterminated comment hides the rest") << "FROM /* :USUARIO_LOGADO.T"
                                                         << "E"
                                                         << "FROM /* :USUARIO_LOGADO.T";
    QTest::newRow("line comment at the end without a line break")
        << "FROM :USUARIO_LOGADO.T -- :USUARIO_LOGADO"
        << "E"
        << "FROM E.T -- :USUARIO_LOGADO";
    // A single '-' or '/' starts no comment, so both references are replaced even without a
    // following dot.
    QTest::newRow("one hyphen, one slash are no comment") << "- :USUARIO_LOGADO / :USUARIO_LOGADO"
                                                          << "E"
                                                          << "- E / E";
    QTest::newRow("comment marks inside quotes") << "'/*' :USUARIO_LOGADO.T '--' :USUARIO_LOGADO"
                                                 << "E"
                                                 << "'/*' E.T '--' E";
    // An apostrophe inside a block or line comment opens no string, so the references after each
    // comment are still replaced.
    QTest::newRow("a quote inside a comment opens nothing")
        << "/* it's */ :USUARIO_LOGADO.T -- it's\n:USUARIO_LOGADO.U"
        << "E"
        << "/* it's */ E.T -- it's\nE.U";
    // With no closing quote, everything after the opening quote is string and nothing is replaced.
    QTest::newRow("unterminated quote hides the rest") << "SELECT 'x FROM :USUARIO_LOGADO.T"
                                                       << "E"
                                                       << "SELECT 'x FROM :USUARIO_LOGADO.T";
}

// The first argument of prepareStatement names the dataset; refused names report it at the start
// of the error message.
void TestStatementText::substitution() {
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    VariableList variables;
    variables.declareAndSet("USUARIO_LOGADO", VariableKind::Substitution, value);
    variables.declare("USUARIO_LOGADO_2", VariableKind::Integer);
    variables.declare("USUARIO_LOGADOÑ", VariableKind::Integer);
    // The two longer names are integer variables: they become bind marks, untouched.
    QCOMPARE(prepareStatement("ds", text, variables).text, expected);
}

// Integer references become "?" in order of appearance, and binds holds their values in that same
// order: 12 for NCODIEMPR, then a null QVariant for OTRA, which was declared but never set. The
// lower-case ":otra" still matches, and the quoted ':NCODIEMPR' is left alone.
void TestStatementText::integerReferencesBecomeBindMarks() {
    VariableList variables;
    variables.declareAndSet("USUARIO_LOGADO", VariableKind::Substitution, "ERPDB");
    variables.declareAndSet("NCODIEMPR", VariableKind::Integer, 12);
    variables.declare("OTRA", VariableKind::Integer);
    const PreparedStatement prepared = prepareStatement(
        "ds", "SELECT ':NCODIEMPR' FROM :USUARIO_LOGADO.T WHERE A = :NCODIEMPR AND B = :otra",
        variables);
    QCOMPARE(prepared.text, QString("SELECT ':NCODIEMPR' FROM ERPDB.T WHERE A = ? AND B = ?"));
    QCOMPARE(prepared.binds.size(), 2);
    QCOMPARE(prepared.binds.at(0), QVariant(12));
    QVERIFY(prepared.binds.at(1).isNull());
}

// Every row is refused: blanks, a leading digit, quotes, a dot, comment marks, a non-ASCII letter
// and '#'.
void TestStatementText::unsafeSchemaNamesAreRefused_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("statement injection") << "ERPDB.BALDEPR T; DROP TABLE EQVDEPR; --";
    QTest::newRow("blank inside") << "ERP DB";
    QTest::newRow("leading digit") << "1ERP";
    QTest::newRow("quote") << "ERP'";
    QTest::newRow("double quote") << "\"ERPDB\"";
    QTest::newRow("dot") << "ERPDB.X";
    QTest::newRow("comment") << "ERPDB--";
    QTest::newRow("non-ASCII letter") << "ERPÑ";
    QTest::newRow("leading blank") << " ERPDB";
    // Oracle would take it; SQLite and PostgreSQL would fail with a syntax error.
    QTest::newRow("number sign") << "ERP#DB";
}

// QFAIL is reached only if nothing is thrown. The error must begin with the dataset name and ": ",
// and must quote the refused value.
void TestStatementText::unsafeSchemaNamesAreRefused() {
    QFETCH(QString, value);
    VariableList variables;
    variables.declareAndSet("USUARIO_LOGADO", VariableKind::Substitution, value);
    try {
        prepareStatement("ODSDePr", "SELECT 1 FROM :USUARIO_LOGADO.BALDEPR", variables);
        QFAIL("an unsafe name was accepted");
    } catch (const DatabaseError& error) {
        QVERIFY2(error.message().startsWith("ODSDePr: "), qPrintable(error.message()));
        QVERIFY2(error.message().contains(value), qPrintable(error.message()));
    }
}

// The value is refused only when the statement refers to it, so text without a reference comes
// back unchanged and nothing is thrown.
void TestStatementText::unsafeValueUnusedByStatementIsHarmless() {
    VariableList variables;
    variables.declareAndSet("USUARIO_LOGADO", VariableKind::Substitution, "x; DROP TABLE y");
    const QString text = "SELECT eqvempr.rowid FROM eqvempr";
    QCOMPARE(prepareStatement("odsEmpresa", text, variables).text, text);
}

// A reference to an undeclared name throws; it is not silently left in the text.
void TestStatementText::undeclaredReferenceIsAnError() {
    VariableList variables;
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             prepareStatement("ds", "SELECT 1 WHERE A = :NCODIEMPR", variables));
}

void TestStatementText::textThatCannotChangeMeaning_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("postgresql");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("binds");
    // X and N are integers (5 and 7), S and T substitutions ("N" and "X").
    QTest::newRow("a reference in a quoted name is none")
        << "SELECT \"a:X\" FROM T WHERE B = :N" << false << "SELECT \"a:X\" FROM T WHERE B = ?"
        << "7";
    QTest::newRow("a cast is no reference")
        << "SELECT C::S FROM T WHERE B = :X" << true << "SELECT C::S FROM T WHERE B = ?"
        << "5";
    // ":X" becomes "?" bound to 5, and ":T" becomes its value "X". The result "?X" is not read
    // again, so it is not taken as a reference to X.
    QTest::newRow("a substituted value is never read again")
        << "SELECT :X:T FROM T" << false << "SELECT ?X FROM T"
        << "5";
    // ":S" becomes the text "N" and ":N" becomes "?", so only 7 is bound; the inserted N is plain
    // text.
    QTest::newRow("a substituted colon name stays text")
        << "SELECT :S, :N FROM T" << false << "SELECT N, ? FROM T"
        << "7";
    QTest::newRow("dollar quoting on the server")
        << "SELECT $q$ :X $q$, :N" << true << "SELECT $q$ :X $q$, ?"
        << "7";
    // Without dollar quoting, the "$q$" marks hide nothing, so both :X and :N become marks and 5
    // and 7 are bound in order.
    QTest::newRow("no dollar quoting elsewhere")
        << "SELECT $q$ :X $q$, :N" << false << "SELECT $q$ ? $q$, ?"
        << "5 7";
    QTest::newRow("nested comments on the server")
        << "SELECT /* /* */ :X */ :N" << true << "SELECT /* /* */ :X */ ?"
        << "7";
    QTest::newRow("a line comment ends at a CR on the server")
        << "SELECT -- x\r:N" << true << "SELECT -- x\r?"
        << "7";
    // In an E'' string a backslash escapes the quote after it, so the string ends at the second
    // quote and :N lies outside it.
    QTest::newRow("an escape string on the server")
        << "SELECT E'\\'' || :N" << true << "SELECT E'\\'' || ?"
        << "7";
}

// The bound values are joined with single spaces to compare with the binds column, for example "5
// 7".
void TestStatementText::textThatCannotChangeMeaning() {
    QFETCH(QString, text);
    QFETCH(bool, postgresql);
    QFETCH(QString, sent);
    QFETCH(QString, binds);
    VariableList variables;
    variables.declareAndSet("X", VariableKind::Integer, 5);
    variables.declareAndSet("N", VariableKind::Integer, 7);
    variables.declareAndSet("S", VariableKind::Substitution, "N");
    variables.declareAndSet("T", VariableKind::Substitution, "X");
    const PreparedStatement prepared = prepareStatement(
        "ds", text, variables, postgresql ? SqlDialect::Postgresql : SqlDialect::Standard);
    QCOMPARE(prepared.text, sent);
    QStringList values;
    for (const QVariant& value : prepared.binds)
        values << value.toString();
    QCOMPARE(values.join(' '), binds);
}

void TestStatementText::quotesAndCommentsByTheServersRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("standard"); // marks outside quotes and comments, Oracle and SQLite
    QTest::addColumn<int>("postgresql");
    QTest::newRow("plain marks") << "SELECT ?, ?" << 2 << 2;
    QTest::newRow("in quotes, in a quoted name") << "SELECT '?', \"?\", 'it''s ?', ?" << 1 << 1;
    QTest::newRow("nested block comments") << "SELECT /* /* */ ? */ ?" << 2 << 1;
    // In the standard dialect the line comment runs to the "\n", hiding the first mark, so 1 is
    // counted. PostgreSQL ends it at the CR, so both marks count.
    QTest::newRow("a line comment ended by a CR") << "SELECT -- c\r? \n?" << 1 << 2;
    QTest::newRow("an escape string") << "SELECT E'\\'?' , ?" << 1 << 1;
    QTest::newRow("a backslash is no escape in a standard string") << "SELECT '\\', ?" << 1 << 1;
    QTest::newRow("dollar quoting") << "SELECT $$ ? $$, ?" << 2 << 1;
    // "$x$" does not close a quote opened by "$tag$", so PostgreSQL hides the first two marks; the
    // standard dialect counts all three.
    QTest::newRow("tagged dollar quoting") << "SELECT $tag$ ? $x$ ? $tag$, ?" << 3 << 1;
    // A '$' right after a name character opens no dollar quote, so both marks count in each
    // dialect.
    QTest::newRow("a dollar in a name quotes nothing") << "SELECT a$b, ?, c$ ?" << 2 << 2;
    // "$1" is a numbered parameter, not the start of a dollar quote, so the mark after it is
    // counted.
    QTest::newRow("a numbered parameter is no quote") << "SELECT $1, ?" << 1 << 1;
    QTest::newRow("unclosed quote hides the rest") << "SELECT '? ?" << 0 << 0;
    // '#' is an operator on PostgreSQL: a dollar quote may begin after it.
    QTest::newRow("a dollar quote after #") << "SELECT #$$ ? $$" << 1 << 0;
    // Where a dollar quote begins is told by the character before as read, not by the text:
    // the '$' that closes one quote may be followed by another quote.
    QTest::newRow("two dollar quotes in a row") << "SELECT $$a$$$$?$$" << 1 << 0;
    // On PostgreSQL the "$$" after ':' opens a quote that hides both '?' and ":v". The ":v"
    // already in this text is why the check below subtracts the references found in the unchanged
    // text.
    QTest::newRow("a colon before a dollar quote") << "x = :$$ ? :v $$" << 1 << 0;
    // In the standard dialect the four q-quotes hide their marks, leaving only the last one.
    // PostgreSQL reads q'[it' as a name and a string, so "? ]" lies outside; the same holds for
    // {?}, <?> and !?!, giving 4. The final quote opens a string that is never closed, which hides
    // the last '?'.
    QTest::newRow("Oracle's alternative quoting")
        << "SELECT q'[it's ? ]' || Q'{?}' || nq'<?>' || q'!?!', ?" << 1 << 4;
    // A q that follows a letter is part of the name "aq", so 'x' is a plain string and the mark
    // after it counts.
    QTest::newRow("q in a name quotes nothing") << "SELECT aq'x', ?" << 1 << 1;
}

// Each '?' is replaced by ":v ", and the rise in ":V" references must equal the number of marks in
// each dialect. This shows that marks and references are hidden by the same quotes and comments.
void TestStatementText::quotesAndCommentsByTheServersRules() {
    QFETCH(QString, text);
    QFETCH(int, standard);
    QFETCH(int, postgresql);
    QCOMPARE(countBindMarks(text, SqlDialect::Standard), standard);
    QCOMPARE(countBindMarks(text, SqlDialect::Postgresql), postgresql);
    // A reference is read where a mark would be: ":v" in place of "?" counts where "?" did,
    // nowhere else.
    QString withReferences = text;
    withReferences.replace("?", ":v ");
    const auto references = [](const QString& statement, SqlDialect dialect) {
        qsizetype count = 0;
        for (const VariableReference& reference : findVariableReferences(statement, dialect))
            count += reference.name == ":V" ? 1 : 0;
        return count;
    };
    QCOMPARE(references(withReferences, SqlDialect::Standard) -
                 references(text, SqlDialect::Standard),
             standard);
    QCOMPARE(references(withReferences, SqlDialect::Postgresql) -
                 references(text, SqlDialect::Postgresql),
             postgresql);
}

// The q'[...]' quote hides both ":x" and the apostrophe in "it's". Position 23 is the zero-based
// index of the colon of ":v", and the name is returned upper-cased.
void TestStatementText::oracleQuotingHidesReferences() {
    const QList<VariableReference> found =
        findVariableReferences("SELECT q'[it's :x]' || :v FROM DUAL", SqlDialect::Standard);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).name, QString(":V"));
    QCOMPARE(found.at(0).position, 23);
}

// The typed texts contain "%1" and "%2", which the message must show exactly as typed. "ABCD%1%2"
// has 8 characters against a limit of 6.
void TestStatementText::messagesKeepTheUsersText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("too long for a text field")
        << "ABCD%1%2"
        << "'ABCD%1%2' is too long for field 'NCODIEQVP': at most 6 characters";
    QTest::newRow("no integer") << "A%1"
                                << "'A%1' is not a valid integer value for field 'N'; the "
                                   "allowed range is -2147483648 to 2147483647";
}

// The row's message decides which field is tried; converted must throw an Error whose message
// matches exactly.
void TestStatementText::messagesKeepTheUsersText() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    DatasetDefinition definition;
    definition.name = "ds";
    definition.fields = {FieldDef::text("NCODIEQVP", 6, true), FieldDef::integer("N", true)};
    Session session("s");
    Dataset dataset(session, definition);
    const QString field = message.contains("NCODIEQVP") ? "NCODIEQVP" : "N";
    try {
        dataset.fieldByName(field).converted(typed);
        QFAIL("the value was taken");
    } catch (const Error& error) {
        QCOMPARE(error.message(), message);
    }
}

QUENDAL_GUILESS_TEST_MAIN(TestStatementText)
#include "tst_statement_text.moc"
