#include "client_identity.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace ClientIdentity {

namespace {

// What a server keeps of a program's name: 63 bytes.
constexpr qsizetype longest = 63;

// The program's own file name ("quendal-equivalencias"), never a window's title.
QString programName() {
    QString path =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (path.isEmpty())
        path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(path).fileName();
}

// The text cut to `bytes` of UTF-8 at most, never inside a character.
QString cutToBytes(QString text, qsizetype bytes) {
    while (text.toUtf8().size() > bytes) {
        text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
    }
    return text;
}

} // namespace

QString osUser() {
    // The account itself, not what the environment claims.
    if (const passwd* account = getpwuid(geteuid()); account && account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
    return qEnvironmentVariable("USER");
}

QString applicationName() {
    const QString who = osUser() + QLatin1Char('@') + QSysInfo::machineHostName();
    const qsizetype around = QByteArray(" ()").size() + who.toUtf8().size();
    // The user and the machine are what tell people apart: the program's name gives way.
    if (around >= longest)
        return cutToBytes(who, longest);
    return QStringLiteral("%1 (%2)").arg(cutToBytes(programName(), longest - around), who);
}

} // namespace ClientIdentity
