#include "standard_streams.h"

#include "spanish_text.h"

#include <QFileDevice>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace StandardStreams {

void protectClosed() {
    for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Opened the other way round: every read or write of it fails as a closed one would.
        const int standIn =
            open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY | O_CLOEXEC);
        if (standIn >= 0 && standIn != descriptor) {
            dup2(standIn, descriptor);
            close(standIn);
        }
    }
}

int closeOutput(QTextStream& out, QTextStream& err, int status) {
    out.flush();
    QString reason;
    auto* file = qobject_cast<QFileDevice*>(out.device());
    // The device keeps a buffer of its own, which must reach the stream before it closes.
    if (file)
        file->flush();
    if (out.status() == QTextStream::WriteFailed || (file && file->error() != QFileDevice::NoError))
        reason = SpanishText::systemErrorText(file ? file->errorString() : QString());
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (reason.isEmpty())
            reason = SpanishText::systemError(errno);
    }
    errno = 0;
    if (std::fclose(stdout) != 0 && reason.isEmpty() && errno != EBADF)
        reason = SpanishText::systemError(errno);
    // A command that failed already said why; the same failure is not told twice.
    if (reason.isEmpty() || status == 2)
        return status;
    err << "No se pudo escribir la salida estándar: " << reason << ".\n";
    err.flush();
    return 2;
}

} // namespace StandardStreams
