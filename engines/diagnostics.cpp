/*
 * Defines the tool's logging categories, and hides a password of four or more characters by
 * replacing each occurrence with eight asterisks.
 */
#include "diagnostics.h"

Q_LOGGING_CATEGORY(lcDatabase, "quendal.database")
Q_LOGGING_CATEGORY(lcSettings, "quendal.settings")
Q_LOGGING_CATEGORY(lcStartUp, "quendal.startup")
Q_LOGGING_CATEGORY(lcWindow, "quendal.window")

QString withoutPasswords(const QString& text, const QString& password) {
    if (password.size() < 4)
        return text;
    return QString(text).replace(password, QStringLiteral("********"));
}
