// app/: the window and its start-up.
#pragma once

#include <QString>

class QWidget;

// Every file the window asks the user for goes through this service, so that tests can
// answer for the user.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The file chosen to write or to read; empty when the user cancels.
    virtual QString saveFile(QWidget* owner, const QString& title, const QString& suggested,
                             const QString& filter) = 0;
    virtual QString openFile(QWidget* owner, const QString& title, const QString& filter) = 0;
};

// The installed service: the platform's standard file dialogs unless a test installed its
// own.
FileDialogService& fileDialogs();
// Installs a service (nullptr: back to the standard dialogs); the caller keeps it alive.
void setFileDialogs(FileDialogService* service);
