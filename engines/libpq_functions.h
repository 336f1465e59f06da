// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <libpq-fe.h>

// The functions of libpq that the PostgreSQL driver calls beside Qt's driver, found in the
// library when a first connection needs them: a window that never reaches a server starts
// without loading libpq and all it needs (TLS, Kerberos, LDAP).
struct LibpqFunctions {
    decltype(&::PQexec) exec;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQclear) clear;
    decltype(&::PQresultErrorField) resultErrorField;
    decltype(&::PQresultErrorMessage) resultErrorMessage;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQtransactionStatus) transactionStatus;
    decltype(&::PQnfields) nfields;
    decltype(&::PQfname) fname;
    decltype(&::PQftype) ftype;
    decltype(&::PQfmod) fmod;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQputCopyData) putCopyData;
    decltype(&::PQputCopyEnd) putCopyEnd;
    decltype(&::PQsendQuery) sendQuery;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQsocket) socket;
    decltype(&::PQstatus) status;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
};

// libpq's functions, loaded on the first call. Throws DatabaseError when the library or one of
// its functions cannot be found.
const LibpqFunctions& libpq();
