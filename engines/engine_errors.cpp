/*
 * Builds each DatabaseError the engines throw, pairing a fixed message with a Kind and, for logons
 * and unreachable servers, a Spanish reason. Most messages carry Oracle-style codes. fromText
 * works the other way and reads a kind back out of an engine's text by finding those codes.
 */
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
    // More marks than values means one is unbound: 3 marks and 2 values give unboundVariable,
    // while 2 marks and 3 values give surplusBind; equal counts also fall to surplusBind.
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

namespace {

// What the client's words (libpq's, the system's) say of why a server was not reached, in
// Spanish; nothing for words it does not know, which stay in the message for the log.
QString spanishNetworkReason(const QString& clientReason) {
    // Matched as case-insensitive substrings in table order, the first hit winning; several client
    // phrasings share one Spanish phrase.
    static const struct {
        const char* words;
        const char* spanish;
    } known[] = {
        {"Connection refused", "nada atiende en esa dirección y puerto"},
        {"timeout expired", "no respondió a tiempo"},
        {"timed out", "no respondió a tiempo"},
        {"could not translate host name", "no se encuentra ese nombre de servidor"},
        {"Name or service not known", "no se encuentra ese nombre de servidor"},
        {"Temporary failure in name resolution", "no se encuentra ese nombre de servidor"},
        {"No route to host", "la red no llega hasta él"},
        {"Network is unreachable", "la red no llega hasta él"},
        {"server closed the connection unexpectedly", "cerró la conexión"},
    };
    for (const auto& reason : known) {
        if (clientReason.contains(QLatin1String(reason.words), Qt::CaseInsensitive))
            return QStringLiteral(": ") + QString::fromUtf8(reason.spanish);
    }
    return QString();
}

} // namespace

DatabaseError unreachable(const QString& server, const QString& clientReason) {
    // For server db1:5432 and client words containing "Connection refused", the reason reads "No
    // se pudo llegar al servidor db1:5432: nada atiende en esa dirección y puerto." followed by
    // the advice.
    return DatabaseError(
        QStringLiteral("Cannot reach the database server at %1: %2").arg(server, clientReason),
        DatabaseError::Kind::Unreachable,
        QStringLiteral("No se pudo llegar al servidor %1%2. Compruebe la dirección y que el "
                       "servidor esté en marcha.")
            .arg(server, spanishNetworkReason(clientReason)));
}

DatabaseError connectionLost() {
    // Unlike the others, the message itself is the Spanish text, and no reason is set.
    return DatabaseError(
        QStringLiteral("Se perdió la conexión con la base de datos. La próxima acción volverá a "
                       "conectar; si el servidor sigue sin responder, inténtelo más tarde o "
                       "avise al administrador."),
        DatabaseError::Kind::ConnectionLost);
}

DatabaseError fromText(const QString& text) {
    // ORA-00001 is tested first, so a text holding both codes counts as Duplicate.
    if (text.contains(QLatin1String("ORA-00001")))
        return DatabaseError(text, DatabaseError::Kind::Duplicate);
    if (text.contains(QLatin1String("ORA-01400")))
        return DatabaseError(text, DatabaseError::Kind::MissingValue);
    return DatabaseError(text);
}

} // namespace EngineErrors
