#pragma once

#include <QString>
#include <QTime>

// The caller's number when the caller withheld it.
inline const QString kWithheldNumber = QStringLiteral("Anonymous");

// "非通知着信" for a withheld number ("Anonymous"), else the number as it is.
QString DisplayNo(const QString& getNo);

// Who called, as the balloon's title and the call file's first line: a known caller's name,
// else the number (or "非通知着信").
QString CallTitle(const QString& name, const QString& getNo);

// The balloon of a call: a known caller's name as title and the number on the first line of
// the text; else the number (or "非通知着信") as title. The text ends with the time and
// "着信アリ！".
struct CallBalloon {
    QString title;
    QString text;
};
CallBalloon MakeCallBalloon(const QString& name, const QString& getNo, const QTime& now);

inline constexpr int kBalloonTimeoutMs = 60000;
