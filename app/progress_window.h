// app/: the window and its start-up.
#pragma once

#include "mapping_toolkit.h"

#include <QProgressDialog>

// A progress dialog that can be cancelled, for work that reports how far it has gone: shown
// only when the work lasts more than half a second.
class ProgressWindow {
public:
    ProgressWindow(QWidget* owner, const QString& label);

    // What the work calls now and then: shows how far it is; false once the user cancelled.
    Mapping::Progress callback();

private:
    QProgressDialog dialog_;
    QString label_;
};
