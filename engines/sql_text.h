// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QString>

// What every engine and the statements' substitution read alike in a statement's text:
// where quoted text and comments end, which characters make a name, and which names may go
// into a statement unquoted.

// Where quoted text, a comment, or with `quotedNames` a quoted name, that starts at `i`
// ends: the index after it (the text's end when it is not closed); `i` itself when none
// starts there. Comments are /* */ and from -- to the end of the line.
qsizetype endOfQuoteOrComment(const QString& text, qsizetype i, bool quotedNames);

// A character of a name in a statement: letters, digits, '_', '$', '#' and any character
// outside ASCII.
bool isStatementNameChar(QChar c);

// True for an empty text or a plain identifier: an ASCII letter, then ASCII letters,
// digits, '_' or '$'.
bool isPlainIdentifier(const QString& value);
