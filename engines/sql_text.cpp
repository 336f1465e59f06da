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

qsizetype endOfQuoteOrComment(const QString& text, qsizetype i, bool quotedNames) {
    const QChar c = text.at(i);
    const QChar following = i + 1 < text.size() ? text.at(i + 1) : QChar();
    qsizetype close = -1;
    qsizetype closeLength = 0;
    if (c == QLatin1Char('\'') || (quotedNames && c == QLatin1Char('"'))) {
        close = text.indexOf(c, i + 1);
        closeLength = 1;
    } else if (c == QLatin1Char('/') && following == QLatin1Char('*')) {
        close = text.indexOf(QLatin1String("*/"), i + 2);
        closeLength = 2;
    } else if (c == QLatin1Char('-') && following == QLatin1Char('-')) {
        close = text.indexOf(QLatin1Char('\n'), i + 2);
        closeLength = 1;
    } else {
        return i;
    }
    // Unclosed: to the end of the text.
    return close < 0 ? text.size() : close + closeLength;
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
