// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include <QString>

class QCoreApplication;

// Numbers and counted things as the tool's Spanish writes them, whatever the system's
// locale: thousands grouped with a full stop ("1.234"), a noun in the singular for one and in
// the plural otherwise ("1 línea correcta", "0 líneas correctas").
namespace SpanishText {

QString number(qint64 value);
// The text as a search compares it: without accents and case ("Ñandutí" -> "nanduti"), so
// that what a user types finds what is stored however either was written.
QString folded(const QString& text);
QString count(qint64 value, const QString& singular, const QString& plural);
// A text that ends a message as a sentence: with one full stop, none added after a text that
// ends one already ("... S.A." stays so), nor after '!', '?' or an ellipsis.
QString sentence(const QString& text);

// Qt's own texts (its standard buttons, its command-line parser's) in Spanish whatever the
// system's language: Qt's Spanish translation, and the tool's own Spanish for the few texts that
// one leaves in English.
void install(QCoreApplication& application);

// Why a file cannot be opened, in Spanish whatever the system's language, from what can be
// seen of its path ("el archivo no existe", "es una carpeta", "no tiene permiso para leerlo").
QString whyNotReadable(const QString& path);
QString whyNotWritable(const QString& path);

// A system error (an errno value) in Spanish whatever the system's language: "no queda espacio
// en el disco"; an error the tool does not know by name keeps the system's words.
QString systemError(int errorNumber);
// The same for the text Qt gives a failed file operation (the system's words for an errno):
// the Spanish of the error it names, or the text itself when it names none known.
QString systemErrorText(const QString& systemWords);

} // namespace SpanishText
