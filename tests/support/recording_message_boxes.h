#pragma once

#include "message_boxes.h"

#include <QCursor>
#include <QGuiApplication>
#include <QList>

// Stands in for the message boxes while it lives: records every box and answers as
// scripted (by default with the box's default button, or OK).
class RecordingMessageBoxes : public MessageBoxService {
public:
    RecordingMessageBoxes() { setMessageBoxes(this); }
    ~RecordingMessageBoxes() override { setMessageBoxes(nullptr); }
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    QMessageBox::StandardButton show(const MessageBoxRequest& request) override {
        shown.append(request);
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursors.append(cursor ? cursor->shape() : Qt::ArrowCursor);
        if (!answers.isEmpty())
            return answers.takeFirst();
        return request.defaultButton != QMessageBox::NoButton ? request.defaultButton
                                                              : QMessageBox::Ok;
    }

    // The texts shown, in order.
    QStringList texts() const {
        QStringList all;
        for (const MessageBoxRequest& request : shown)
            all << request.text;
        return all;
    }

    QList<MessageBoxRequest> shown;
    // The application's cursor as each box was shown: the arrow when none is set.
    QList<Qt::CursorShape> cursors;
    QList<QMessageBox::StandardButton> answers;
};
