/*
 * Routes every Qt log message through one handler that writes a dated line to standard error and
 * to a file of bounded size. install fills the shared Sink under its mutex, opens the file and
 * trims it if it is already too large, then installs handle and remembers the handler it replaced,
 * which uninstall puts back. handle builds the line first and echoes it to standard error outside
 * the lock; it then appends and flushes the line under the lock, trimming the file once it passes
 * the limit.
 */
#include "diagnostic_log.h"

#include "diagnostics.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>

namespace DiagnosticLog {
namespace {

struct Sink {
    QMutex mutex;
    QFile file;
    qint64 limit = 0;
    QtMsgType echoFrom = QtDebugMsg;
    QtMessageHandler previous = nullptr;
};

// How bad a message is, to compare with the level echoed: Qt's enum is not in that order.
int severity(QtMsgType type) {
    // Qt numbers QtInfoMsg after QtFatalMsg, so comparing raw enum values would rank information
    // above fatal; here information ranks 1, between debug at 0 and warning at 2.
    switch (type) {
    case QtDebugMsg:
        return 0;
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        break;
    }
    return 4;
}

Sink& sink() {
    static Sink instance;
    return instance;
}

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "depuración";
    case QtInfoMsg:
        return "información";
    case QtWarningMsg:
        return "aviso";
    case QtCriticalMsg:
        return "crítico";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

// Keeps the newer half of the file, from the start of a line.
void dropOlderHalf(QFile& file, qint64 limit) {
    file.flush();
    QFile reader(file.fileName());
    if (!reader.open(QIODevice::ReadOnly))
        return;
    // With a limit of 1048576, reading starts 524288 bytes before the end, or at the start of a
    // smaller file.
    reader.seek(qMax<qint64>(0, reader.size() - limit / 2));
    QByteArray kept = reader.readAll();
    // The first line, likely cut partway, is dropped through its newline so the file starts at a
    // whole line; kept text with no newline stays whole.
    const qsizetype lineStart = kept.indexOf('\n');
    if (lineStart >= 0)
        kept = kept.mid(lineStart + 1);
    reader.close();
    file.resize(0);
    file.seek(0);
    file.write(kept);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool database = isFromQtSql(context.category, message);
    const QByteArray line =
        QStringLiteral("%1 %2 %3: %4\n")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                 QString::fromUtf8(levelName(type)),
                 database ? QStringLiteral("quendal.database")
                          : QLatin1String(context.category ? context.category : "default"),
                 message)
            .toUtf8();
    Sink& log = sink();
    // The echo happens even when the file is not open, so a file that failed to open still leaves
    // standard error working.
    if (!database && severity(type) >= severity(log.echoFrom))
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    QMutexLocker locker(&log.mutex);
    if (!log.file.isOpen())
        return;
    log.file.write(line);
    log.file.flush();
    if (log.file.size() > log.limit)
        dropOlderHalf(log.file, log.limit);
}

} // namespace

QString defaultPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quendal-equivalencias/diagnostics.log");
}

bool isFromQtSql(const char* category, const QString& message) {
    if (category && qstrncmp(category, "qt.sql", 6) == 0)
        return true;
    // A named category other than default is never from Qt SQL, whatever its text; a null category
    // is read as default.
    if (category && qstrcmp(category, "default") != 0)
        return false;
    static const QLatin1String classes[] = {QLatin1String("QSql"), QLatin1String("QODBC"),
                                            QLatin1String("QPSQL"), QLatin1String("QSQLite")};
    for (const QLatin1String& prefix : classes) {
        if (message.startsWith(prefix))
            return true;
    }
    return false;
}

void install(const QString& path, qint64 limit, QtMsgType echoFrom) {
    Sink& log = sink();
    {
        QMutexLocker locker(&log.mutex);
        log.file.close();
        log.limit = limit;
        log.echoFrom = echoFrom;
        log.file.setFileName(path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (log.file.open(QIODevice::ReadWrite | QIODevice::Append) && log.file.size() > limit)
            dropOlderHalf(log.file, limit);
    }
    // Installing a second time returns handle itself; keeping that out of previous stops uninstall
    // from reinstalling handle instead of the earlier handler.
    QtMessageHandler previous = qInstallMessageHandler(handle);
    if (previous != handle)
        log.previous = previous;
}

void uninstall() {
    Sink& log = sink();
    qInstallMessageHandler(log.previous);
    QMutexLocker locker(&log.mutex);
    log.file.close();
}

} // namespace DiagnosticLog
