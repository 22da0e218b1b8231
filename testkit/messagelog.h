#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the Qt log messages (qWarning and friends) written while it lives, so a test can
// check what a user would see on standard error.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QStringList messages() const;
    // Messages that contain the text.
    QStringList matching(const QString& text) const;

private:
    QtMessageHandler previous_;
};
