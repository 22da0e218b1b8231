#pragma once

#include "monitor/calls/callmail.h"

#include <QMap>
#include <QString>

// A call e-mail as RingWatch 0.1.0.0 makes it for a known caller, to two addresses.
inline CallMail SampleCallMail() {
    CallMail m;
    m.program = "RingWatch";
    m.version = "0.1.0.0";
    m.copyright = "2026 BRINDLEAF";
    m.agent = "RingWatch/0.1.0.0 2026 BRINDLEAF";
    m.email = "calls@example.com, office@example.com";
    m.templateText = "[MyNo]に着信しました。\r\n■受信日時：[DateTime]\r\n■発信元：[GetNo]\r\n"
                     "注）本メールに返信することはできません";
    m.getNo = "0312345678";
    m.myNo = "0501234567";
    m.name = "山田";
    m.now = QDateTime(QDate(2026, 12, 17), QTime(10, 11, 12));
    return m;
}

// The headers a mail client shows for SampleCallMail()'s message, whoever the caller (the
// Subject names the caller and is checked by each test; Date is the sending time).
inline QMap<QString, QString> SampleMailHeaders() {
    return {{"From", "RingWatch <calls@example.com>"},
            {"Reply-To", "calls@example.com, office@example.com"},
            {"To", "calls@example.com, office@example.com"},
            {"X-Mailer", "RingWatch/0.1.0.0 2026 BRINDLEAF"},
            {"MIME-Version", "1.0"},
            {"Content-Type", "text/plain; charset=ISO-2022-JP"},
            {"Content-Transfer-Encoding", "base64"}};
}
