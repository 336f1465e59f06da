#pragma once

#include <QLoggingCategory>

// What the tool tells an administrator about why something failed, beside what the user
// sees: logons, database errors, the settings read, start-up. Never a password.
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcStartUp)
Q_DECLARE_LOGGING_CATEGORY(lcWindow)
