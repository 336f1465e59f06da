#include "connection_identifier.h"

#include <QUrl>

#include <algorithm>

namespace {

const QString hidden = QStringLiteral("********");

struct Span {
    qsizetype start;
    qsizetype length;
};

QString masked(const QString& text, QList<Span> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.start > b.start; });
    QString result = text;
    for (const Span& span : spans)
        result.replace(span.start, span.length, hidden);
    return result;
}

// Where the text after a leading blank starts, or -1 when it does not start with `prefix`.
qsizetype afterPrefix(const QString& text, QLatin1String prefix) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return QStringView(text).sliced(start).startsWith(prefix, Qt::CaseInsensitive)
               ? start + prefix.size()
               : -1;
}

// The password of a URL's user part and the values of its password parameters.
QList<Span> urlPasswords(const QString& text, qsizetype authorityStart) {
    QList<Span> spans;
    qsizetype authorityEnd = text.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(end, authorityStart);
        if (at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    }
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (at >= authorityStart) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'), authorityStart);
        if (colon >= 0 && colon < at)
            spans.append({colon + 1, at - colon - 1});
    }
    const qsizetype query = text.indexOf(QLatin1Char('?'), authorityEnd);
    if (query < 0)
        return spans;
    qsizetype queryEnd = text.indexOf(QLatin1Char('#'), query);
    if (queryEnd < 0)
        queryEnd = text.size();
    for (qsizetype item = query + 1; item < queryEnd;) {
        qsizetype itemEnd = text.indexOf(QLatin1Char('&'), item);
        if (itemEnd < 0 || itemEnd > queryEnd)
            itemEnd = queryEnd;
        const qsizetype equals = text.indexOf(QLatin1Char('='), item);
        if (equals >= 0 && equals < itemEnd) {
            const QString key =
                QUrl::fromPercentEncoding(text.mid(item, equals - item).toUtf8()).trimmed();
            if (isPasswordKey(key))
                spans.append({equals + 1, itemEnd - equals - 1});
        }
        item = itemEnd + 1;
    }
    return spans;
}

} // namespace

QList<IdentifierPart> odbcParts(const QString& text) {
    QList<IdentifierPart> parts;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), i);
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // A part without '=': a data source's name alone, or an empty part.
            const qsizetype end = semicolon < 0 ? n : semicolon;
            const QString bare = text.mid(i, end - i).trimmed();
            if (!bare.isEmpty())
                parts.append({QString(), bare, i, end - i, true});
            i = end + 1;
            continue;
        }
        IdentifierPart part;
        part.name = text.mid(i, equals - i).trimmed();
        i = equals + 1;
        while (i < n && text.at(i) == QLatin1Char(' '))
            ++i;
        part.valueStart = i;
        if (i < n && text.at(i) == QLatin1Char('{')) {
            ++i;
            part.closed = false;
            while (i < n) {
                const QChar c = text.at(i++);
                if (c == QLatin1Char('}')) {
                    if (i < n && text.at(i) == QLatin1Char('}')) {
                        part.value += c;
                        ++i;
                        continue;
                    }
                    part.closed = true;
                    break;
                }
                part.value += c;
            }
            part.valueLength = i - part.valueStart;
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = semicolon < 0 ? n : semicolon;
            part.valueLength = end - part.valueStart;
            part.value = text.mid(part.valueStart, part.valueLength).trimmed();
            i = end + 1;
        }
        parts.append(part);
    }
    return parts;
}

bool isPasswordKey(const QString& name) {
    const QString key = name.trimmed().toLower();
    return key.contains(QLatin1String("pwd")) || key.contains(QLatin1String("password")) ||
           key.contains(QLatin1String("passwd"));
}

QString shownIdentifier(const QString& identifier) {
    for (const QLatin1String scheme :
         {QLatin1String("postgresql://"), QLatin1String("postgres://")}) {
        const qsizetype authority = afterPrefix(identifier, scheme);
        if (authority >= 0)
            return masked(identifier, urlPasswords(identifier, authority));
    }
    const qsizetype source = afterPrefix(identifier, QLatin1String("odbc:"));
    if (source < 0)
        return identifier;
    QList<Span> spans;
    for (const IdentifierPart& part : odbcParts(identifier.mid(source))) {
        if (!part.name.isEmpty() && isPasswordKey(part.name))
            spans.append({source + part.valueStart, part.valueLength});
    }
    return masked(identifier, spans);
}
