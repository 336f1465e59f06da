/*
 * Resolves libpq's functions at run time with dlopen and dlsym rather than linking against the
 * library. libpq() loads them once into a function-local static. Any failure throws DatabaseError,
 * naming the library or the missing function. Because a throwing initializer leaves the static
 * uninitialized, the next call tries the load again.
 */
#include "libpq_functions.h"

#include "errors.h"

#include <QString>

#include <dlfcn.h>

namespace {

template <class Function> void find(void* library, const char* name, Function& function) {
    // dlsym returns null for a missing name, and that becomes a DatabaseError naming the function.
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        throw DatabaseError(QStringLiteral("libpq has no %1").arg(QLatin1String(name)));
}

LibpqFunctions load() {
    // The library Qt's PostgreSQL driver loads too: the same one, once in the process.
    void* library = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    // The handle is kept open for the life of the process, since the stored function pointers
    // depend on it.
    if (!library)
        throw DatabaseError(
            QStringLiteral("libpq cannot be loaded: %1").arg(QString::fromLocal8Bit(dlerror())));
    // Value-initialized, so every pointer starts null before its lookup.
    LibpqFunctions functions{};
    find(library, "PQexec", functions.exec);
    find(library, "PQresultStatus", functions.resultStatus);
    find(library, "PQclear", functions.clear);
    find(library, "PQresultErrorField", functions.resultErrorField);
    find(library, "PQresultErrorMessage", functions.resultErrorMessage);
    find(library, "PQerrorMessage", functions.errorMessage);
    find(library, "PQtransactionStatus", functions.transactionStatus);
    find(library, "PQnfields", functions.nfields);
    find(library, "PQfname", functions.fname);
    find(library, "PQftype", functions.ftype);
    find(library, "PQfmod", functions.fmod);
    find(library, "PQntuples", functions.ntuples);
    find(library, "PQgetisnull", functions.getisnull);
    find(library, "PQgetvalue", functions.getvalue);
    find(library, "PQgetlength", functions.getlength);
    find(library, "PQputCopyData", functions.putCopyData);
    find(library, "PQputCopyEnd", functions.putCopyEnd);
    find(library, "PQsendQuery", functions.sendQuery);
    find(library, "PQgetResult", functions.getResult);
    find(library, "PQsocket", functions.socket);
    find(library, "PQstatus", functions.status);
    find(library, "PQsetNoticeProcessor", functions.setNoticeProcessor);
    return functions;
}

} // namespace

const LibpqFunctions& libpq() {
    static const LibpqFunctions functions = load();
    return functions;
}
