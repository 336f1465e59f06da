#include "sql_text.h"

namespace {

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

} // namespace

bool isStatementNameChar(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x80)
        return true;
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u == '#';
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
        if (!isStatementNameChar(text.at(j)) || text.at(j) == QLatin1Char('#'))
            return -1;
        ++j;
    }
    if (j >= text.size())
        return -1;
    const QString tag = text.mid(i, j - i + 1);
    const qsizetype close = text.indexOf(tag, j + 1);
    return close < 0 ? text.size() : close + tag.size();
}

} // namespace

qsizetype endOfQuoteOrComment(const QString& text, qsizetype i, SqlDialect dialect) {
    const bool postgresql = dialect == SqlDialect::Postgresql;
    const QChar c = text.at(i);
    const QChar following = i + 1 < text.size() ? text.at(i + 1) : QChar();
    // A letter that begins no name of its own: E'...' on PostgreSQL escapes with backslashes.
    const bool startsName = i == 0 || !isStatementNameChar(text.at(i - 1));
    if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
        return endOfQuoted(text, i, c, false);
    if (postgresql && (c == QLatin1Char('E') || c == QLatin1Char('e')) && startsName &&
        following == QLatin1Char('\''))
        return endOfQuoted(text, i + 1, following, true);
    if (c == QLatin1Char('/') && following == QLatin1Char('*'))
        return endOfBlockComment(text, i, postgresql);
    if (c == QLatin1Char('-') && following == QLatin1Char('-')) {
        for (qsizetype j = i + 2; j < text.size(); ++j) {
            if (text.at(j) == QLatin1Char('\n') || (postgresql && text.at(j) == QLatin1Char('\r')))
                return j + 1;
        }
        return text.size();
    }
    if (postgresql && c == QLatin1Char('$') && startsName) {
        const qsizetype end = endOfDollarQuote(text, i);
        if (end > i)
            return end;
    }
    return i;
}

qsizetype countBindMarks(const QString& text, SqlDialect dialect) {
    qsizetype marks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype skipped = endOfQuoteOrComment(text, i, dialect);
        if (skipped > i)
            i = skipped - 1;
        else if (text.at(i) == QLatin1Char('?'))
            ++marks;
    }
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
