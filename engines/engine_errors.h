// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include "errors.h"

// The engines' errors as the tool reports them, each text written here once: the messages of
// the original data layer (Oracle's words, which a site's people and scripts know), each with
// its kind, and for a logon the reason in Spanish.
namespace EngineErrors {

// "ORA-00001: unique constraint (<constraint>) violated"
DatabaseError duplicate(const QString& constraint);
// "ORA-01400: cannot insert NULL into (<column>)"
DatabaseError missingValue(const QString& column);
// "ORA-01008: not all variables bound"
DatabaseError unboundVariable();
// "ORA-01006: bind variable does not exist": a value with no mark to take it.
DatabaseError surplusBind();
// Either, when a statement's marks and its values do not pair up one to one.
DatabaseError bindCountMismatch(qsizetype marks, qsizetype values);
// "ORA-01017: invalid username/password; logon denied", with why.
DatabaseError logonDenied(const QString& reason);
// "ORA-12154: TNS:could not resolve the connect identifier specified", with why.
DatabaseError unresolvedIdentifier(const QString& reason);
// "Cannot reach the database server at <server>: <what the client said>"
DatabaseError unreachable(const QString& server, const QString& clientReason);
// The connection broke: the message says so in Spanish with what to do; the engine's own
// words are for the diagnostic log, where the caller writes them.
DatabaseError connectionLost();
// An engine's own text, unchanged, of the kind that the Oracle code in it names, as Oracle's
// texts were passed on: one holding "ORA-00001" (exactly so, anywhere) is a duplicate, and
// "ORA-01400" a missing value.
DatabaseError fromText(const QString& text);

} // namespace EngineErrors
