#pragma once

#include "monitor/app/watchedbook.h"
#include "monitor/calls/callhistory.h"
#include "monitor/calls/callsource.h"
#include "monitor/calls/samecallfilter.h"

#include <QList>
#include <QObject>
#include <QStringList>

class CallMailer;
class SettingsKeeper;

// Where every call goes, whatever its source: the numbers cleaned, the caller looked up in the
// address book, the call file written first of all (other programs wait for it), the call
// shown, logged, the chosen action taken, and the call handed on to the sinks. Sources and
// sinks are registered once; adding one touches no other.
class CallPipeline : public QObject {
    Q_OBJECT
public:
    CallPipeline(SettingsKeeper& settings, CallMailer& mailer, QObject* parent = nullptr);

    // Registered once, for the life of the pipeline.
    void AddSource(CallSource& source);
    void AddSink(CallSink& sink);

    // Start-up: the call log (when it is kept) and the address book.
    void Start();
    // The end: the call log written as it is, when it is kept.
    void Finish();

    // One call. False when a step failed and ended its handling (it is then not handed on
    // as handled), or when it is a call handled a moment ago that came by another road. A
    // missed call is only looked up and logged.
    bool Handle(CallEvent call);

    // Writes the call file for the caller shown (a click on the balloon); false (and why)
    // when it cannot be written.
    bool WriteCallFile(const QString& title, QString* error);
    // Whether calls are logged (the window's check box decides while it runs); switched on,
    // the file's calls are read first, so that logging appends to them.
    void SetCallLogEnabled(bool enabled);
    // The call log as edited by hand (debug window).
    void EditCallLog(const QStringList& lines);
    // The lines (by index, oldest 0) go from the call log and its file now; the memo is
    // shown anew (callLogReset).
    void DeleteFromCallLog(const QList<int>& lines);
    // The caller goes into address.lst (電話帳に登録); false (and why) when it cannot.
    bool AddCaller(const QString& number, const QString& name, QString* error);
    // address.lst read now (the settings were stored).
    void LoadAddressList();

    const CallLog& History() const { return history_; }
    bool CallLogEnabled() const { return callLogEnabled_; }
    const TAddressBook& AddressBook() const { return book_.Book(); }
    QString GetUserName(const QString& no) const { return book_.GetUserName(no); }

signals:
    // A call, as soon as its call file is written: every value a view shows.
    void callHandled(const CallEvent& call);
    // A call that rang while this screen was away, looked up and logged.
    void callMissed(const CallEvent& call);
    // A call was logged; the oldest line went first when the log was full.
    void callLogged(const QString& line, bool oldestDropped);
    // The call log was loaded or replaced as a whole.
    void callLogReset();

private:
    bool HasSiblingApp() const;
    // Logs the call (memory and file); how many of the oldest lines went.
    qsizetype AppendHistory(const CallEvent& call);
    // Tells the views of a call that AppendHistory logged (kNotLogged: none).
    void ShowLogged(qsizetype dropped);
    static constexpr qsizetype kNotLogged = -1;
    void RecordMissed(CallEvent& call);
    void LookUp(CallEvent& call);
    void LoadCallLog();
    // Says at start when the last run's last call is in its call file but not in the log.
    void SayUnloggedCall();
    void SaveCallLog();
    void TakeAction(const CallEvent& call);

    SettingsKeeper& settings_;
    CallMailer& mailer_;
    QList<CallSink*> sinks_;
    WatchedAddressBook book_;
    SameCallFilter sameCalls_;
    CallLog history_;
    bool callLogEnabled_ = false;
    bool optionNumberSaid_ = false; // a number like "--version" kept from the program, said once
};
