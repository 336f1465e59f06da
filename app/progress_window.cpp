/*
 * Wraps a QProgressDialog whose range is 0 to 0, a busy bar with no end. Work receives a callback
 * that writes its count after the label and returns false once the user cancels.
 */
#include "progress_window.h"

ProgressWindow::ProgressWindow(QWidget* owner, const QString& label)
    : dialog_(label, QStringLiteral("Cancelar"), 0, 0, owner)
    , label_(label) {
    dialog_.setObjectName(QStringLiteral("dlgProgreso"));
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(500);
}

Mapping::Progress ProgressWindow::callback() {
    return [this](qint64 done) {
        dialog_.setLabelText(QStringLiteral("%1 %2").arg(label_).arg(done));
        dialog_.setValue(0);
        return !dialog_.wasCanceled();
    };
}
