/*
 * Opens an output path for writing and makes its content final in one step. A path that exists and
 * is neither a regular file nor a directory is opened directly; any other goes through a save file
 * that takes the target's place only at commit. Callers write through device() and then call
 * commit(); writeFailure words a failed device as the Spanish message both use.
 */
#include "output_file.h"

#include "errors.h"
#include "spanish_text.h"

#include <QFileInfo>

Error writeFailure(const QIODevice& device) {
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    // Three cases: a device that is not a file, a file without a name (standard output), and a
    // named file.
    return Error(QStringLiteral("No se pudo escribir %1: %2.")
                     .arg(!file                        ? QStringLiteral("el archivo")
                          : file->fileName().isEmpty() ? QStringLiteral("la salida estándar")
                                                       : file->fileName(),
                          file ? SpanishText::systemErrorText(device.errorString())
                               : QStringLiteral("no acepta lo que se escribe")));
}

OutputFile::OutputFile(const QString& path) {
    const QFileInfo info(path);
    const bool special = info.exists() && !info.isFile() && !info.isDir();
    QFileDevice* file = nullptr;
    if (special) {
        direct_ = std::make_unique<QFile>(path);
        file = direct_.get();
    } else {
        whole_ = std::make_unique<QSaveFile>(path);
        file = whole_.get();
    }
    // Unbuffered: every write reaches the file when made, and its failure is the write's (Qt's
    // own buffer would fail only at the commit, which renames the file all the same).
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("No se puede escribir %1: %2.")
                        .arg(path, SpanishText::whyNotWritable(path)));
}

QIODevice& OutputFile::device() {
    return whole_ ? static_cast<QIODevice&>(*whole_) : *direct_;
}

void OutputFile::commit() {
    if (whole_) {
        // An earlier failed write stays recorded even when later ones succeed, so the file is
        // discarded rather than committed with a gap.
        if (whole_->error() != QFileDevice::NoError) {
            const Error failure = writeFailure(*whole_);
            whole_->cancelWriting();
            whole_->commit(); // takes the temporary file away
            throw failure;
        }
        if (!whole_->commit())
            throw writeFailure(*whole_);
        return;
    }
    const bool flushed = direct_->flush();
    direct_->close();
    if (!flushed || direct_->error() != QFileDevice::NoError)
        throw writeFailure(*direct_);
}
