#pragma once

#include "file_dialogs.h"

#include <QStringList>

// Stands in for the file dialogs while it lives: answers with the paths it is given, in
// order (empty: the user cancelled), and records the titles asked.
class RecordingFileDialogs : public FileDialogService {
public:
    RecordingFileDialogs() { setFileDialogs(this); }
    ~RecordingFileDialogs() override { setFileDialogs(nullptr); }
    RecordingFileDialogs(const RecordingFileDialogs&) = delete;
    RecordingFileDialogs& operator=(const RecordingFileDialogs&) = delete;

    QString saveFile(QWidget*, const QString& title, const QString& suggested,
                     const QString&) override {
        asked << title + ": " + suggested;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString openFile(QWidget*, const QString& title, const QString&) override {
        asked << title;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    QStringList answers;
    QStringList asked;
};
