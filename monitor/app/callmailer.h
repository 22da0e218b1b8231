#pragma once

#include "common/worker.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class Notices;
class TDM;
struct ProgramIdentity;

// The call e-mails: composed from the settings and sent on a worker in the order of the calls,
// so that a slow or silent mail server never holds up the next call; a mail that fails is told.
// At the end, mails still on their way get a grace period before they are given up.
class CallMailer : public QObject {
    Q_OBJECT
public:
    // names: the name the address book gives a number.
    CallMailer(const TDM& settings, const ProgramIdentity& identity, Notices& notices,
               std::function<QString(const QString&)> names, QObject* parent = nullptr);
    // Says each mail that was still on its way.
    ~CallMailer() override;

    // How long mails still on their way may take at the end (FinishWithin).
    int graceMs = 10000;
    // A mail server that stalls while calls keep coming holds at most this many mails waiting;
    // the calls past them get none (counted and said), so that memory stays bounded.
    int mostWaiting = 200;

    // The mail for a call, the numbers as the user reads them ("非通知着信" for a withheld one).
    void SendCall(const QString& getNo, const QString& myNo);
    // A test mail with sample numbers; its result is told either way.
    void SendTest();
    // Mails handed to the worker and not finished yet.
    int Pending() const { return worker_.Pending(); }

    // The end: allOut() once no mail is on its way, or when the grace period ran out.
    void FinishWithin();

signals:
    void allOut();

private:
    // done: whether it went, and why not.
    void Send(const QString& getNo, const QString& myNo, bool test,
              const std::function<void(bool, const QString&)>& done);
    void EndWhenOut();

    const TDM& settings_;
    const ProgramIdentity& identity_;
    Notices& notices_;
    std::function<QString(const QString&)> names_;
    QStringList onTheirWay_; // the caller's number of each, in the order sent
    int dropped_ = 0;        // call mails not made since the queue was last full
    QTimer grace_;
    bool finishing_ = false;
    bool out_ = false; // allOut() was emitted
    SerialWorker worker_{QStringLiteral("call e-mail")};
};
