// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QString>

#include <functional>

// What every engine and the statements' substitution read alike in a statement's text:
// where quoted text and comments end, which characters make a name, and which names may go
// into a statement unquoted.

// Whose rules a statement's text follows where they differ.
enum class SqlDialect {
    // Oracle's and SQLite's: '...' and "..." with their quote doubled, Oracle's q'[...]' (any
    // delimiter; brackets, braces, angles and parentheses closed by their pair), /* */
    // unnested, and from -- to the end of the line.
    Standard,
    // PostgreSQL's besides: /* */ nested, -- ending at a CR too, E'...' with backslash
    // escapes, and $$...$$ or $tag$...$tag$ quoting.
    Postgresql,
};

// Where quoted text, a quoted name or a comment that starts at `i` ends, by the dialect's
// rules: the index after it (the text's end when it is not closed); `i` itself when none
// starts there. A quote that only begins a token (E'...', $tag$, q'[...]') begins here when
// the character before is no name's.
qsizetype endOfQuoteOrComment(const QString& text, qsizetype i, SqlDialect dialect);

// One piece of a statement's text, as scanStatement reads it.
struct StatementPiece {
    enum class Kind {
        Quoted,    // quoted text, a quoted name or a comment, whole
        Mark,      // a '?'
        Reference, // a ':' and a name that begins with a letter, a digit, '_' or beyond ASCII
        Cast,      // "::"
        Other,     // any other character, alone
    };
    Kind kind;
    qsizetype start;
    qsizetype length;
};

// Reads a statement's text once, in order, as the dialect's lexer reads it, and hands every
// piece to `visit`. Where a quote that only begins a token starts (PostgreSQL's E'...' and
// $tag$, Oracle's q'[...]') is decided by the character before it as read: inside a name it
// begins nothing; after a quote, an operator or a blank it does. Every reading of marks and
// references goes through here, so they always agree.
void scanStatement(const QString& text, SqlDialect dialect,
                   const std::function<void(const StatementPiece&)>& visit);

// How many '?' marks a statement has outside quoted text, quoted names and comments.
qsizetype countBindMarks(const QString& text, SqlDialect dialect);

// A character of a name in a statement: letters, digits, '_', '$', '#' and any character
// outside ASCII ('#' not on PostgreSQL, where it is an operator).
bool isStatementNameChar(QChar c, SqlDialect dialect = SqlDialect::Standard);

// True for an empty text or a plain identifier: an ASCII letter, then ASCII letters,
// digits, '_' or '$'.
bool isPlainIdentifier(const QString& value);
