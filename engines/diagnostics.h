// engines/: the database engines below the datasets (connections, drivers, their errors).
#pragma once

#include <QLoggingCategory>

// What the tool tells an administrator about why something failed, beside what the user
// sees: logons, database errors, the settings read, start-up. Never a password.
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcStartUp)
Q_DECLARE_LOGGING_CATEGORY(lcWindow)

// The text with the password hidden wherever it stands (when it is long enough not to hide
// ordinary words). An engine's message may repeat the password it was given; a connect
// identifier is shown through shownIdentifier, which reads it as its driver does.
QString withoutPasswords(const QString& text, const QString& password);
