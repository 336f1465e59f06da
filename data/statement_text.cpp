#include "statement_text.h"

#include "engine_errors.h"
#include "errors.h"

namespace {

// Reads a statement once, in text order: quoted text, quoted names and comments as they are,
// PostgreSQL's cast :: as it is, and every reference to a variable handed to `reference`, whose
// result takes its place. What `reference` gives is never read again.
template <class Reference>
QString scanReferences(const QString& text, SqlDialect dialect, Reference reference) {
    QString result;
    result.reserve(text.size());
    scanStatement(text, dialect, [&](const StatementPiece& piece) {
        const QStringView written = QStringView(text).mid(piece.start, piece.length);
        if (piece.kind == StatementPiece::Kind::Reference)
            result += reference(VariableReference{
                piece.start, piece.length, VariableList::normalisedName(written.toString())});
        else
            result += written;
    });
    return result;
}

} // namespace

QList<VariableReference> findVariableReferences(const QString& text, SqlDialect dialect) {
    QList<VariableReference> references;
    scanReferences(text, dialect, [&references](const VariableReference& reference) {
        references.append(reference);
        return QString();
    });
    return references;
}

PreparedStatement prepareStatement(const QString& owner, const QString& text,
                                   const VariableList& variables, SqlDialect dialect) {
    PreparedStatement prepared;
    // One reading for both: a substituted value is never searched for references, and a
    // reference in quotes or comments is one for neither.
    prepared.text = scanReferences(text, dialect, [&](const VariableReference& reference) {
        const Variable* variable = variables.find(reference.name);
        if (!variable)
            throw EngineErrors::unboundVariable();
        if (variable->kind == VariableKind::Substitution) {
            const QString value = variable->value.toString();
            if (!isPlainIdentifier(value))
                throw DatabaseError(
                    QStringLiteral("%1: the value '%2' of %3 is not a valid name; use letters, "
                                   "digits, _ and $ only, beginning with a letter")
                        .arg(owner, value, variable->name));
            return value;
        }
        prepared.binds.append(variable->value.isNull() ? QVariant(QMetaType::fromType<qint32>())
                                                       : variable->value);
        return QStringLiteral("?");
    });
    return prepared;
}
