#include "statement_text.h"

#include "engine_errors.h"
#include "errors.h"

QList<VariableReference> findVariableReferences(const QString& text) {
    QList<VariableReference> references;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (const qsizetype skipped = endOfQuoteOrComment(text, i, false); skipped > i) {
            i = skipped;
        } else if (c == QLatin1Char(':')) {
            qsizetype end = i + 1;
            while (end < n && isStatementNameChar(text.at(end)))
                ++end;
            if (end > i + 1) {
                references.append({i, end - i, VariableList::normalisedName(text.mid(i, end - i))});
            }
            i = end;
        } else {
            ++i;
        }
    }
    return references;
}

PreparedStatement prepareStatement(const QString& owner, const QString& text,
                                   const VariableList& variables) {
    PreparedStatement prepared{text, {}};
    const QList<VariableReference> references = findVariableReferences(text);

    // Substitution first, last reference to first, so earlier positions stay valid.
    for (auto it = references.crbegin(); it != references.crend(); ++it) {
        const Variable* variable = variables.find(it->name);
        if (!variable || variable->kind != VariableKind::Substitution)
            continue;
        const QString value = variable->value.toString();
        if (!isPlainIdentifier(value))
            throw DatabaseError(
                QStringLiteral("%1: the value '%2' of %3 is not a valid name; use letters, "
                               "digits, _ and $ only, beginning with a letter")
                    .arg(owner, value, variable->name));
        prepared.text.replace(it->position, it->length, value);
    }

    // The substituted names contain no colon, so the integer references are found again
    // in the final text.
    const QList<VariableReference> remaining = findVariableReferences(prepared.text);
    for (auto it = remaining.crbegin(); it != remaining.crend(); ++it) {
        const Variable* variable = variables.find(it->name);
        if (!variable)
            throw EngineErrors::unboundVariable();
        prepared.text.replace(it->position, it->length, QStringLiteral("?"));
    }
    for (const VariableReference& reference : remaining) {
        const QVariant& value = variables.find(reference.name)->value;
        prepared.binds.append(value.isNull() ? QVariant(QMetaType::fromType<qint32>()) : value);
    }
    return prepared;
}
