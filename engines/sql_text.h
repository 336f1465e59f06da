// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QString>

// What every engine and the statements' substitution read alike in a statement's text:
// where quoted text and comments end, which characters make a name, and which names may go
// into a statement unquoted.

// Whose rules a statement's text follows where they differ.
enum class SqlDialect {
    // Oracle's and SQLite's: '...' and "..." with their quote doubled, /* */ unnested, and
    // from -- to the end of the line.
    Standard,
    // PostgreSQL's besides: /* */ nested, -- ending at a CR too, E'...' with backslash
    // escapes, and $$...$$ or $tag$...$tag$ quoting.
    Postgresql,
};

// Where quoted text, a quoted name or a comment that starts at `i` ends, by the dialect's
// rules: the index after it (the text's end when it is not closed); `i` itself when none
// starts there.
qsizetype endOfQuoteOrComment(const QString& text, qsizetype i, SqlDialect dialect);

// How many '?' marks a statement has outside quoted text, quoted names and comments.
qsizetype countBindMarks(const QString& text, SqlDialect dialect);

// A character of a name in a statement: letters, digits, '_', '$', '#' and any character
// outside ASCII.
bool isStatementNameChar(QChar c);

// True for an empty text or a plain identifier: an ASCII letter, then ASCII letters,
// digits, '_' or '$'.
bool isPlainIdentifier(const QString& value);
