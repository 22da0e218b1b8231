#include "monitor/calls/incomingcall.h"

QString DisplayNo(const QString& getNo) {
    return getNo == QLatin1String("Anonymous") ? QStringLiteral("非通知着信") : getNo;
}

CallBalloon MakeCallBalloon(const QString& name, const QString& getNo, const QTime& now) {
    CallBalloon balloon;
    if (!name.isEmpty()) {
        balloon.title = name;
        balloon.text = getNo + QStringLiteral("\r\n");
    } else {
        balloon.title = DisplayNo(getNo);
    }
    balloon.text += now.toString(QStringLiteral("HH:mm")) + QStringLiteral("着信アリ！");
    return balloon;
}
