#pragma once

#include "monitor/calls/callmail.h"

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
