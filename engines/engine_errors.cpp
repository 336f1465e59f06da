#include "engine_errors.h"

namespace EngineErrors {

DatabaseError duplicate(const QString& constraint) {
    return DatabaseError(
        QStringLiteral("ORA-00001: unique constraint (%1) violated").arg(constraint),
        DatabaseError::Kind::Duplicate);
}

DatabaseError missingValue(const QString& column) {
    return DatabaseError(QStringLiteral("ORA-01400: cannot insert NULL into (%1)").arg(column),
                         DatabaseError::Kind::MissingValue);
}

DatabaseError unboundVariable() {
    return DatabaseError(QStringLiteral("ORA-01008: not all variables bound"));
}

DatabaseError surplusBind() {
    return DatabaseError(QStringLiteral("ORA-01006: bind variable does not exist"));
}

DatabaseError bindCountMismatch(qsizetype marks, qsizetype values) {
    return marks > values ? unboundVariable() : surplusBind();
}

DatabaseError logonDenied(const QString& reason) {
    return DatabaseError(QStringLiteral("ORA-01017: invalid username/password; logon denied"),
                         DatabaseError::Kind::LogonDenied, reason);
}

DatabaseError unresolvedIdentifier(const QString& reason) {
    return DatabaseError(
        QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified"),
        DatabaseError::Kind::NoDatabase, reason);
}

DatabaseError unreachable(const QString& server, const QString& clientReason) {
    return DatabaseError(
        QStringLiteral("Cannot reach the database server at %1: %2").arg(server, clientReason),
        DatabaseError::Kind::Unreachable,
        QStringLiteral("No se pudo llegar al servidor %1 (%2). Compruebe la dirección y que el "
                       "servidor esté en marcha.")
            .arg(server, clientReason));
}

DatabaseError connectionLost(const QString& engineText) {
    const QString said = engineText.trimmed().isEmpty()
                             ? QStringLiteral("sin respuesta del servidor")
                             : engineText.trimmed();
    return DatabaseError(
        QStringLiteral("Se perdió la conexión con la base de datos (%1). La próxima acción "
                       "volverá a conectar; si el servidor sigue sin responder, inténtelo más "
                       "tarde o avise al administrador.")
            .arg(said),
        DatabaseError::Kind::ConnectionLost);
}

DatabaseError fromText(const QString& text) {
    if (text.contains(QLatin1String("ORA-00001")))
        return DatabaseError(text, DatabaseError::Kind::Duplicate);
    if (text.contains(QLatin1String("ORA-01400")))
        return DatabaseError(text, DatabaseError::Kind::MissingValue);
    return DatabaseError(text);
}

} // namespace EngineErrors
