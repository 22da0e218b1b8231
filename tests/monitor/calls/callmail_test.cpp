/*
 * Checks the mail that reports a call by composing it and parsing it back, and the reading of the
 * recipient and port settings. The tests start from one sample mail and change the fields they are
 * about. Content is compared after decoding, while line lengths are measured on the raw message,
 * where encoding and folding show.
 */
#include "monitor/calls/callmail.h"
#include "monitor/calls/smtpsender.h"
#include "testkit/mailparse.h"
#include "testkit/samplemail.h"

#include <gtest/gtest.h>

namespace {

CallMail Mail() {
    return SampleCallMail();
}

// Closes the body after the filled template and a run of blank lines, so other tests compare just
// the start of the body.
const QString kFooter = "RingWatch Ver.0.1.0.0  (C)2026 BRINDLEAF\r\n";

TEST(CallMail, KnownCaller) {
    const ParsedMail mail = ParseMail(ComposeCallMail(Mail()));
    EXPECT_EQ(mail.headers["Subject"], "着信連絡【山田】");
    // The decoded header cannot show the charset, so the encoded form is checked on the raw one.
    EXPECT_TRUE(mail.rawHeaders["Subject"].startsWith("=?ISO-2022-JP?B?"));
    EXPECT_EQ(HeaderDifferences(mail, SampleMailHeaders()), QStringList());
    EXPECT_TRUE(mail.headers.contains("Date"));
    EXPECT_EQ(mail.body, "0501234567に着信しました。\r\n■受信日時：2026/12/17 10:11:12\r\n"
                         "■発信元：0312345678\r\n注）本メールに返信することはできません"
                         "\r\n\r\n\r\n\r\n\r\n\r\n" +
                             kFooter);
}

TEST(CallMail, UnknownWithheldAndEmptyOwnNumber) {
    CallMail m = Mail();
    m.name.clear();
    m.getNo = "非通知着信";
    m.myNo.clear();
    // With no name both [GetUser] become empty and the own number does too, which leaves
    // "|非通知着信||". The subject uses the number in place of the name.
    m.templateText = "[MyNo]|[GetNo]|[GetUser]|[GetUser]";
    const ParsedMail mail = ParseMail(ComposeCallMail(m));
    EXPECT_EQ(mail.headers["Subject"], "着信連絡【非通知着信】");
    EXPECT_TRUE(mail.body.startsWith("|非通知着信||\r\n"));

    m = Mail();
    m.templateText = "[GetUser]/[GetUser]";
    EXPECT_TRUE(CallMailBody(m).startsWith("山田/山田\r\n"));
}

TEST(CallMail, PlaceholdersInTheirOrder) {
    CallMail m = Mail();
    m.myNo = "[GetNo]"; // replaced again by the later [GetNo] step
    m.getNo = "[MyNo]"; // the [MyNo] step is over: stays
    m.templateText = "[MyNo]";
    // Traced: [MyNo] becomes [GetNo], which becomes [MyNo], and no further step replaces it.
    EXPECT_TRUE(CallMailBody(m).startsWith("[MyNo]\r\n"));
}

TEST(CallMail, LongNameIsFoldedIntoShortWords) {
    CallMail m = Mail();
    m.name = "株式会社とても長い名前の取引先様営業部第一課御中";
    const QByteArray message = ComposeCallMail(m);
    const ParsedMail mail = ParseMail(message);
    // The subject is split into several encoded words; decoding has to join them without a gap or
    // a broken character.
    EXPECT_EQ(mail.headers["Subject"], "着信連絡【" + m.name + "】");
    // Splitting at the line feed leaves the carriage return on each line, which trimmed() takes
    // off before counting.
    for (const QByteArray& line : message.left(message.indexOf("\r\n\r\n")).split('\n'))
        EXPECT_LE(line.trimmed().size(), 78) << line.toStdString();
}

TEST(CallMail, BodyLinesStayShort) {
    CallMail m = Mail();
    // One line of 300 characters without a break: the encoding must wrap it to 76 and the parsed
    // body must show no trace of the wrapping.
    m.templateText = QString(300, QChar(u'あ'));
    const QByteArray message = ComposeCallMail(m);
    for (const QByteArray& line : message.mid(message.indexOf("\r\n\r\n") + 4).split('\n'))
        EXPECT_LE(line.trimmed().size(), 76);
    EXPECT_TRUE(ParseMail(message).body.startsWith(m.templateText));
}

TEST(CallMail, AddressList) {
    // Blanks around an address are removed and empty entries skipped, so a trailing comma does no
    // harm.
    EXPECT_EQ(MailAddressList(" a@x.test ,b@x.test,, "), (QStringList{"a@x.test", "b@x.test"}));
    EXPECT_TRUE(MailAddressList("").isEmpty());
    // Plain ASCII needs no encoding and stays readable in the header.
    EXPECT_EQ(EncodeHeaderText("RingWatch"), "RingWatch");
}

TEST(Smtp, PortText) {
    EXPECT_EQ(SmtpPort("25"), 25);
    EXPECT_EQ(SmtpPort(" 465 "), 465);
    // Text that is no number, is empty or exceeds the highest port, 65535, falls back to 587, the
    // standard port for mail submission.
    EXPECT_EQ(SmtpPort("smtp"), 587);
    EXPECT_EQ(SmtpPort(""), 587);
    EXPECT_EQ(SmtpPort("70000"), 587);
}

} // namespace
