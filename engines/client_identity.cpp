#include "client_identity.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace ClientIdentity {

QString osUser() {
    // The account itself, not what the environment claims.
    if (const passwd* account = getpwuid(geteuid()); account && account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
    return qEnvironmentVariable("USER");
}

QString applicationName() {
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty() && !QCoreApplication::arguments().isEmpty())
        program = QFileInfo(QCoreApplication::arguments().constFirst()).fileName();
    QString name = QStringLiteral("%1 (%2@%3)").arg(program, osUser(), QSysInfo::machineHostName());
    // The server keeps printable ASCII only, and only so much of it.
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            c = QLatin1Char('?');
    }
    return name.left(63);
}

} // namespace ClientIdentity
