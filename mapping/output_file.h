// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

#include "errors.h"

#include <memory>

// A file a command writes, whole or not at all. A regular file (or a new one) is written to
// a temporary file beside it and takes its name only once complete, so a failed write leaves
// the previous file as it was; a device or a pipe (/dev/full, a FIFO) is written directly.
// What a failed write to `device` is told as: "No se pudo escribir <file>: <why, in Spanish>."
// A file by its name, standard output (a file without one) by what it is.
Error writeFailure(const QIODevice& device);

class OutputFile {
public:
    // Opens the file for writing; throws Error with the reason in Spanish when it cannot.
    explicit OutputFile(const QString& path);

    QIODevice& device();
    // Makes the file what was written. Throws Error with the reason in Spanish when any
    // write, the flush or the rename failed; nothing is left in the file's place then.
    void commit();

private:
    std::unique_ptr<QSaveFile> whole_;
    std::unique_ptr<QFile> direct_;
};
