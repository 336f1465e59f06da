#include "output_file.h"

#include "errors.h"
#include "spanish_text.h"

#include <QFileInfo>

namespace {

Error writeFailure(const QString& path, const QFileDevice& file) {
    return Error(QStringLiteral("No se pudo escribir %1: %2.")
                     .arg(path, SpanishText::systemErrorText(file.errorString())));
}

} // namespace

OutputFile::OutputFile(const QString& path)
    : path_(path) {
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
        if (whole_->error() != QFileDevice::NoError) {
            const Error failure = writeFailure(path_, *whole_);
            whole_->cancelWriting();
            whole_->commit(); // takes the temporary file away
            throw failure;
        }
        if (!whole_->commit())
            throw writeFailure(path_, *whole_);
        return;
    }
    const bool flushed = direct_->flush();
    direct_->close();
    if (!flushed || direct_->error() != QFileDevice::NoError)
        throw writeFailure(path_, *direct_);
}
