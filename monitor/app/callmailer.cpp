#include "monitor/app/callmailer.h"

#include "common/logging.h"
#include "monitor/app/notices.h"
#include "monitor/calls/callmail.h"
#include "monitor/calls/smtpsender.h"
#include "monitor/store/settings.h"
#include "monitor/store/versioninfo.h"

#include <utility>

CallMailer::CallMailer(const TDM& settings, const ProgramIdentity& identity, Notices& notices,
                       std::function<QString(const QString&)> names, QObject* parent)
    : QObject(parent), settings_(settings), identity_(identity), notices_(notices),
      names_(std::move(names)) {
    grace_.setSingleShot(true);
    connect(&grace_, &QTimer::timeout, this, &CallMailer::EndWhenOut);
}

CallMailer::~CallMailer() {
    for (const QString& getNo : onTheirWay_)
        qCWarning(lcCall).noquote() << "call e-mail for" << getNo
                                    << "not sent: RingWatch ended before the mail server answered";
}

void CallMailer::SendCall(const QString& getNo, const QString& myNo) {
    if (onTheirWay_.size() >= mostWaiting) {
        if (dropped_++ == 0)
            qCWarning(lcCall).noquote()
                << QStringLiteral("the mail server does not keep up: %1 call e-mails wait; the "
                                  "calls after them get no e-mail until they are out")
                       .arg(onTheirWay_.size());
        return;
    }
    if (dropped_ > 0) {
        qCWarning(lcCall).noquote()
            << QStringLiteral("%1 call e-mail(s) were not made while the mail server did not "
                              "keep up")
                   .arg(std::exchange(dropped_, 0));
    }
    Send(getNo, myNo, false, [this](bool sent, const QString& why) {
        if (!sent)
            notices_.Say({.severity = Notice::Severity::Warning,
                          .text = QStringLiteral("着信連絡メールの送信に失敗しました\n") + why});
    });
}

void CallMailer::SendTest() {
    Send(QStringLiteral("00000000000"), QStringLiteral("9999999999"), true,
         [this](bool sent, const QString& why) {
             if (sent)
                 notices_.Say({.severity = Notice::Severity::Information,
                               .text = QStringLiteral("【 OK!! 】着信連絡メールを送信しました")});
             else
                 notices_.Say(
                     {.severity = Notice::Severity::Warning,
                      .text =
                          QStringLiteral("【Error!】着信連絡メールの送信に失敗しました\n") + why});
         });
}

void CallMailer::Send(const QString& getNo, const QString& myNo, bool test,
                      const std::function<void(bool, const QString&)>& done) {
    CallMail mail;
    mail.program = identity_.CtiPROGRAM;
    mail.version = identity_.CtiVERSION;
    mail.copyright = identity_.CtiCOPYRIGHT;
    mail.agent = identity_.CtiAGENT;
    mail.email = settings_.rEMAIL;
    mail.templateText = settings_.rSMTPMESS;
    mail.getNo = getNo;
    mail.myNo = myNo;
    mail.name = names_ ? names_(getNo) : QString();
    mail.now = QDateTime::currentDateTime();
    mail.test = test;

    SmtpSettings smtp;
    smtp.server = settings_.rSMTPSV;
    smtp.port = settings_.rSMTPPORT;
    smtp.auth = settings_.rSMTPAUTH;
    smtp.account = settings_.rSMTPACCOUNT;
    smtp.password = settings_.rSMTPPASSWD;
    const QStringList addresses = MailAddressList(settings_.rEMAIL);
    smtp.from = addresses.value(0);
    smtp.recipients = addresses;
    const QByteArray message = ComposeCallMail(mail);

    using Result = std::pair<bool, QString>;
    onTheirWay_.append(getNo);
    worker_.Run<Result>(
        [smtp, message](const SerialWorker::StopFlag& stop) mutable {
            smtp.stop = &stop;
            QString error;
            const bool sent = SendSmtpMessage(smtp, message, &error);
            return Result(sent, error);
        },
        [this, done](const Result& result) {
            onTheirWay_.removeFirst(); // results come back in the order sent
            if (!result.first)
                qCWarning(lcCall).noquote() << "call e-mail not sent:" << result.second;
            done(result.first, result.second);
            if (finishing_)
                EndWhenOut();
        });
}

void CallMailer::FinishWithin() {
    if (std::exchange(finishing_, true))
        return;
    if (!onTheirWay_.isEmpty()) {
        qCInfo(lcMain).noquote() << "waiting up to" << graceMs / 1000.0 << "s for"
                                 << onTheirWay_.size() << "call e-mail(s) on their way";
        grace_.start(graceMs);
    }
    // With no mail on its way the timer was not started, and allOut is emitted before this call
    // returns.
    EndWhenOut();
}

void CallMailer::EndWhenOut() {
    // Two mails out: the first result leaves one and the timer active, so the wait goes on; the
    // second empties the list and ends it. When the timer fires it is no longer active, so mails
    // still listed do not hold the end back.
    if (out_ || (!onTheirWay_.isEmpty() && grace_.isActive()))
        return;
    out_ = true;
    grace_.stop();
    emit allOut(); // what is still on its way is given up
}
