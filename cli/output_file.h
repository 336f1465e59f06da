// cli/: the quendal-eqv command line: its commands, output formats and exit statuses.
#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

// A file a command writes, whole or not at all. A regular file (or a new one) is written to
// a temporary file beside it and takes its name only once complete, so a failed write leaves
// the previous file as it was; a device or a pipe (/dev/full, a FIFO) is written directly.
class OutputFile {
public:
    // Opens the file for writing; throws Error with the reason in Spanish when it cannot.
    explicit OutputFile(const QString& path);

    QIODevice& device();
    // Makes the file what was written. Throws Error with the reason in Spanish when any
    // write, the flush or the rename failed; nothing is left in the file's place then.
    void commit();

private:
    QString path_;
    std::unique_ptr<QSaveFile> whole_;
    std::unique_ptr<QFile> direct_;
};
