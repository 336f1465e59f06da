#include "spanish_text.h"

#include <QLocale>

namespace SpanishText {

QString number(qint64 value) {
    // Spain's locale leaves four digits ungrouped; the tool's users write "1.234".
    static const QLocale grouping(QLocale::Spanish, QLocale::Uruguay);
    return grouping.toString(value);
}

QString count(qint64 value, const QString& singular, const QString& plural) {
    return number(value) + QLatin1Char(' ') + (value == 1 ? singular : plural);
}

} // namespace SpanishText
