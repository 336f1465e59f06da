#include "sql_text.h"

namespace {

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

} // namespace

bool isStatementNameChar(QChar c, SqlDialect dialect) {
    const char16_t u = c.unicode();
    if (u >= 0x80)
        return true;
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || (u == '#' && dialect != SqlDialect::Postgresql);
}

namespace {

// Where a quote that starts at `i` ends: at its own closing quote, a doubled quote being part
// of it; with `backslashes`, a backslash escapes the character after it.
qsizetype endOfQuoted(const QString& text, qsizetype i, QChar quote, bool backslashes) {
    for (qsizetype j = i + 1; j < text.size(); ++j) {
        if (backslashes && text.at(j) == QLatin1Char('\\')) {
            ++j;
        } else if (text.at(j) == quote) {
            if (j + 1 < text.size() && text.at(j + 1) == quote)
                ++j;
            else
                return j + 1;
        }
    }
    return text.size();
}

// A block comment, nested or not.
qsizetype endOfBlockComment(const QString& text, qsizetype i, bool nested) {
    int depth = 0;
    for (qsizetype j = i; j + 1 < text.size(); ++j) {
        if (text.at(j) == QLatin1Char('/') && text.at(j + 1) == QLatin1Char('*')) {
            if (depth == 0 || nested)
                ++depth;
            ++j;
        } else if (text.at(j) == QLatin1Char('*') && text.at(j + 1) == QLatin1Char('/')) {
            --depth;
            ++j;
            if (depth == 0)
                return j + 1;
        }
    }
    return text.size();
}

// PostgreSQL's dollar quoting: $$ or $tag$ (a tag does not begin with a digit) up to the same
// again; -1 when none starts at `i`.
qsizetype endOfDollarQuote(const QString& text, qsizetype i) {
    qsizetype j = i + 1;
    if (j < text.size() && text.at(j).isDigit())
        return -1;
    while (j < text.size() && text.at(j) != QLatin1Char('$')) {
        if (!isStatementNameChar(text.at(j), SqlDialect::Postgresql))
            return -1;
        ++j;
    }
    if (j >= text.size())
        return -1;
    const QString tag = text.mid(i, j - i + 1);
    const qsizetype close = text.indexOf(tag, j + 1);
    return close < 0 ? text.size() : close + tag.size();
}

// Oracle's alternative quoting, q'<d>...<d>' (N before it too), with `i` at the q: the closing
// delimiter is the opening one's pair for brackets, braces, angles and parentheses, itself
// otherwise; -1 when none starts at `i`.
qsizetype endOfAlternativeQuote(const QString& text, qsizetype i) {
    if (i + 2 >= text.size() || text.at(i + 1) != QLatin1Char('\'') || text.at(i + 2).isSpace())
        return -1;
    const QChar open = text.at(i + 2);
    const QChar close = open == QLatin1Char('[')   ? QLatin1Char(']')
                        : open == QLatin1Char('{') ? QLatin1Char('}')
                        : open == QLatin1Char('<') ? QLatin1Char('>')
                        : open == QLatin1Char('(') ? QLatin1Char(')')
                                                   : open;
    for (qsizetype j = i + 3; j + 1 < text.size(); ++j) {
        if (text.at(j) == close && text.at(j + 1) == QLatin1Char('\''))
            return j + 2;
    }
    return text.size();
}

bool isLetter(QChar c, char lower) {
    return c == QLatin1Char(lower) || c == QLatin1Char(char(lower - 'a' + 'A'));
}

// endOfQuoteOrComment, told whether a token may begin at `i` (no name runs into it).
qsizetype endOfQuoteOrCommentAt(const QString& text, qsizetype i, SqlDialect dialect,
                                bool tokenStart) {
    const bool postgresql = dialect == SqlDialect::Postgresql;
    const QChar c = text.at(i);
    const QChar following = i + 1 < text.size() ? text.at(i + 1) : QChar();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
        return endOfQuoted(text, i, c, false);
    // A letter that begins no name of its own: E'...' on PostgreSQL escapes with backslashes.
    if (postgresql && isLetter(c, 'e') && tokenStart && following == QLatin1Char('\''))
        return endOfQuoted(text, i + 1, following, true);
    if (!postgresql && tokenStart) {
        const qsizetype q = isLetter(c, 'n') && isLetter(following, 'q') ? i + 1 : i;
        if (isLetter(text.at(q), 'q')) {
            const qsizetype end = endOfAlternativeQuote(text, q);
            if (end > i)
                return end;
        }
    }
    if (c == QLatin1Char('/') && following == QLatin1Char('*'))
        return endOfBlockComment(text, i, postgresql);
    if (c == QLatin1Char('-') && following == QLatin1Char('-')) {
        for (qsizetype j = i + 2; j < text.size(); ++j) {
            if (text.at(j) == QLatin1Char('\n') || (postgresql && text.at(j) == QLatin1Char('\r')))
                return j + 1;
        }
        return text.size();
    }
    if (postgresql && c == QLatin1Char('$') && tokenStart) {
        const qsizetype end = endOfDollarQuote(text, i);
        if (end > i)
            return end;
    }
    return i;
}

// The first character of a variable's name after its colon: no '$' (a dollar quote's) nor
// '#'.
bool beginsReferenceName(QChar c, SqlDialect dialect) {
    return isStatementNameChar(c, dialect) && c != QLatin1Char('$') && c != QLatin1Char('#');
}

} // namespace

qsizetype endOfQuoteOrComment(const QString& text, qsizetype i, SqlDialect dialect) {
    return endOfQuoteOrCommentAt(text, i, dialect,
                                 i == 0 || !isStatementNameChar(text.at(i - 1), dialect));
}

void scanStatement(const QString& text, SqlDialect dialect,
                   const std::function<void(const StatementPiece&)>& visit) {
    using Kind = StatementPiece::Kind;
    const qsizetype n = text.size();
    bool afterName = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (const qsizetype end = endOfQuoteOrCommentAt(text, i, dialect, !afterName); end > i) {
            visit({Kind::Quoted, i, end - i});
            afterName = false;
            i = end;
        } else if (c == QLatin1Char(':') && i + 1 < n && text.at(i + 1) == QLatin1Char(':')) {
            visit({Kind::Cast, i, 2});
            afterName = false;
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n &&
                   beginsReferenceName(text.at(i + 1), dialect)) {
            qsizetype end = i + 1;
            while (end < n && isStatementNameChar(text.at(end), dialect))
                ++end;
            visit({Kind::Reference, i, end - i});
            afterName = true;
            i = end;
        } else {
            visit({c == QLatin1Char('?') ? Kind::Mark : Kind::Other, i, 1});
            afterName = isStatementNameChar(c, dialect);
            ++i;
        }
    }
}

qsizetype countBindMarks(const QString& text, SqlDialect dialect) {
    qsizetype marks = 0;
    scanStatement(text, dialect, [&marks](const StatementPiece& piece) {
        marks += piece.kind == StatementPiece::Kind::Mark ? 1 : 0;
    });
    return marks;
}

bool isPlainIdentifier(const QString& value) {
    if (value.isEmpty())
        return true;
    if (!isAsciiLetter(value.front()))
        return false;
    // '#' names a variable in a statement, but no database but Oracle takes it in a name
    // left unquoted.
    for (QChar c : value) {
        if (!(c.unicode() < 0x80 && isStatementNameChar(c)) || c == QLatin1Char('#'))
            return false;
    }
    return true;
}
