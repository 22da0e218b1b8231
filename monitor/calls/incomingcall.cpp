/*
 * Words a call for display: a known name takes the title, and DisplayNo supplies it otherwise.
 */
#include "monitor/calls/incomingcall.h"

QString DisplayNo(const QString& getNo) {
    return getNo == kWithheldNumber ? QStringLiteral("非通知着信") : getNo;
}

QString CallTitle(const QString& name, const QString& getNo) {
    return name.isEmpty() ? DisplayNo(getNo) : name;
}

CallBalloon MakeCallBalloon(const QString& name, const QString& getNo, const QTime& now) {
    CallBalloon balloon;
    balloon.title = CallTitle(name, getNo);
    // With a name as title the number would appear nowhere else, so the text carries it.
    if (!name.isEmpty())
        balloon.text = getNo + QStringLiteral("\r\n");
    balloon.text += now.toString(QStringLiteral("HH:mm")) + QStringLiteral("着信アリ！");
    return balloon;
}
