// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QLoggingCategory>

// What the tool tells an administrator about why something failed, beside what the user
// sees: logons, database errors, the settings read, start-up. Never a password.
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcStartUp)
Q_DECLARE_LOGGING_CATEGORY(lcWindow)

// The text with every password hidden: the value of any PWD=, PASSWORD= or password= setting
// (of an ODBC or libpq connection string), and `password` itself wherever it stands (when it
// is long enough not to hide ordinary words). Messages built from engines' texts pass here
// before a person or a log sees them.
QString withoutPasswords(const QString& text, const QString& password = QString());
