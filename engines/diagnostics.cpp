#include "diagnostics.h"

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcDatabase, "quendal.database")
Q_LOGGING_CATEGORY(lcSettings, "quendal.settings")
Q_LOGGING_CATEGORY(lcStartUp, "quendal.startup")
Q_LOGGING_CATEGORY(lcWindow, "quendal.window")

QString withoutPasswords(const QString& text, const QString& password) {
    static const QString hidden = QStringLiteral("********");
    // A value runs to the next ';' or blank, or is a braced ODBC value, or a quoted libpq one.
    static const QRegularExpression setting(
        QStringLiteral(
            "\\b(PWD|PASSWORD)(\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}|'(?:[^'\\\\]|\\\\.)*'|[^;\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(setting, QStringLiteral("\\1\\2") + hidden);
    if (password.size() >= 4)
        result.replace(password, hidden);
    return result;
}
