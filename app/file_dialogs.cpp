/*
 * Routes file questions through a replaceable service: fileDialogs returns the installed service
 * or, when none is installed, a file-scope instance that calls QFileDialog's static functions.
 */
#include "file_dialogs.h"

#include <QFileDialog>

namespace {

class StandardFileDialogs : public FileDialogService {
public:
    QString saveFile(QWidget* owner, const QString& title, const QString& suggested,
                     const QString& filter) override {
        return QFileDialog::getSaveFileName(owner, title, suggested, filter);
    }
    QString openFile(QWidget* owner, const QString& title, const QString& filter) override {
        // Open dialogs start without a suggested path.
        return QFileDialog::getOpenFileName(owner, title, QString(), filter);
    }
};

StandardFileDialogs standard;
// Not owned: setFileDialogs only stores the pointer.
FileDialogService* installed = nullptr;

} // namespace

FileDialogService& fileDialogs() {
    return installed ? *installed : standard;
}

void setFileDialogs(FileDialogService* service) {
    installed = service;
}
