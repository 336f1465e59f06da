// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include <QString>

// Numbers and counted things as the tool's Spanish writes them, whatever the system's
// locale: thousands grouped with a full stop ("1.234"), a noun in the singular for one and in
// the plural otherwise ("1 línea correcta", "0 líneas correctas").
namespace SpanishText {

QString number(qint64 value);
QString count(qint64 value, const QString& singular, const QString& plural);

} // namespace SpanishText
