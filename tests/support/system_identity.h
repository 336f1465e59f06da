// tests/: who the tests run as, asked of the system's own commands, never of the tool.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What a program prints, its last line break taken off.
inline QString commandOutput(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The operating-system account this process runs as (`id -un`).
inline QString accountName() {
    return commandOutput(QStringLiteral("id"), {QStringLiteral("-un")});
}

// The machine's name (`uname -n`).
inline QString machineName() {
    return commandOutput(QStringLiteral("uname"), {QStringLiteral("-n")});
}
