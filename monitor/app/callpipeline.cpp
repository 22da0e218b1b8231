#include "monitor/app/callpipeline.h"

#include <algorithm>
#include <functional>

#include "common/clock.h"
#include "common/commatext.h"
#include "common/logging.h"
#include "monitor/app/callmailer.h"
#include "monitor/app/settingskeeper.h"
#include "monitor/calls/callactions.h"
#include "monitor/calls/calllines.h"
#include "monitor/calls/incomingcall.h"

namespace {
const QString kHistoryFile = QStringLiteral("history.txt");
} // namespace

CallPipeline::CallPipeline(SettingsKeeper& settings, CallMailer& mailer, QObject* parent)
    : QObject(parent), settings_(settings), mailer_(mailer) {}

void CallPipeline::AddSource(CallSource& source) {
    connect(&source, &CallSource::callArrived, this,
            [this](const CallEvent& call) { Handle(call); });
}

void CallPipeline::AddSink(CallSink& sink) {
    sinks_.append(&sink);
}

bool CallPipeline::HasSiblingApp() const {
    return settings_.Settings().rRegExeNo >= 0;
}

void CallPipeline::Start() {
    callLogEnabled_ = settings_.Settings().rHISFILE;
    if (callLogEnabled_)
        LoadCallLog();
    LoadAddressList();
    if (callLogEnabled_)
        SayUnloggedCall();
}

void CallPipeline::SayUnloggedCall() {
    // A kill between a call's call file and its log line leaves that one call out of the log:
    // the call file then names another caller than the log's last line.
    const std::optional<QString>& caller = settings_.UnsettledCaller();
    if (!caller || !history_.Loaded() || history_.Unreadable())
        return;
    const QStringList last = SplitCommaText(history_.Lines().value(history_.Lines().size() - 1));
    const QString number = last.value(2);
    if (!history_.Lines().isEmpty() && CallTitle(GetUserName(number), number) == *caller)
        return;
    qCWarning(lcCall).noquote()
        << QStringLiteral("1 call is missing from the call log %1: the last run ended after "
                          "writing the call from %2 to %3, before logging it")
               .arg(kHistoryFile, *caller, settings_.Settings().rSAVEFILE);
}

void CallPipeline::Finish() {
    if (callLogEnabled_ && history_.Loaded())
        SaveCallLog();
}

bool CallPipeline::Handle(CallEvent call) {
    call.getNo = CallNumberText(call.getNo);
    call.myNo = CallNumberText(call.myNo);
    // When it rang: the time a source knows (the broker's), else now.
    const qint64 atMs = call.time.isValid() ? call.time.toMSecsSinceEpoch() : WallMs();
    if (sameCalls_.IsRepeat(call, atMs)) {
        qCInfo(lcCall).noquote() << QStringLiteral("call from %1 by %2 was handled a moment ago")
                                        .arg(DisplayNo(call.getNo), call.source);
        return false;
    }
    if (call.missed) {
        RecordMissed(call);
        return true;
    }
    LookUp(call);
    // The call file is what other programs wait for: it is written before anything else, even
    // before the clock is read for the balloon's text.
    call.handled = settings_.Settings().rEVENTMODE != 0 || WriteCallFile(call.title, nullptr);
    call.time = WallNow();
    // Its log line next, before the call is shown: a kill that leaves the call file leaves the
    // line too. A log that cannot be written is said; the action and the sinks still get the
    // call: they matter more to the user than the log line.
    const qsizetype dropped = callLogEnabled_ ? AppendHistory(call) : kNotLogged;
    call.text = MakeCallBalloon(call.name, call.getNo, call.time.time()).text;
    emit callHandled(call);
    // Where it came from too, so that a call that reached this screen by two roads reads so.
    qCInfo(lcCall).noquote() << QStringLiteral("call from %1%2 to %3 by %4: %5")
                                    .arg(call.getNo.isEmpty() ? QStringLiteral("(no number)")
                                                              : call.getNo,
                                         call.name.isEmpty() ? QString() : " (" + call.name + ")",
                                         call.myNo.isEmpty() ? QStringLiteral("-") : call.myNo,
                                         call.source, QString(call.text).replace("\r\n", " "));
    ShowLogged(dropped);
    TakeAction(call);
    for (CallSink* sink : sinks_)
        sink->CallHandled(call);
    return call.handled;
}

void CallPipeline::LookUp(CallEvent& call) {
    // PhonebookPull or an editor may have replaced the book: its names from this call on.
    if (!HasSiblingApp())
        book_.ReloadIfChanged();
    call.name = GetUserName(call.getNo);
    call.title = CallTitle(call.name, call.getNo);
}

void CallPipeline::RecordMissed(CallEvent& call) {
    LookUp(call);
    call.text = MakeCallBalloon(call.name, call.getNo, call.time.time()).text;
    qCInfo(lcCall).noquote() << QStringLiteral("missed call from %1%2 to %3 at %4 (by %5)")
                                    .arg(DisplayNo(call.getNo),
                                         call.name.isEmpty() ? QString() : " (" + call.name + ")",
                                         call.myNo.isEmpty() ? QStringLiteral("-") : call.myNo,
                                         call.time.toString(Qt::ISODate), call.origin);
    if (callLogEnabled_)
        ShowLogged(AppendHistory(call));
    emit callMissed(call);
}

void CallPipeline::TakeAction(const CallEvent& call) {
    const TDM& dm = settings_.Settings();
    switch (dm.rEVENTMODE) {
    case 1:
        if (!StartCallProgram(dm.rRUNPROGRAM, call.getNo)) {
            if (call.getNo.startsWith(u'-') && !std::exchange(optionNumberSaid_, true))
                qCWarning(lcCall, "a number starting with \"-\" is not handed to the program: "
                                  "it would be read as an option");
            qCInfo(lcCall).noquote() << "program" << dm.rRUNPROGRAM << "not started";
        }
        break;
    case 2:
        // Sent on the e-mail worker: the next call is handled at once, whatever the server does.
        mailer_.SendCall(DisplayNo(call.getNo), DisplayNo(call.myNo));
        break;
    default: // 0: the call file, written first of all
        break;
    }
}

bool CallPipeline::WriteCallFile(const QString& title, QString* error) {
    return settings_.WriteCallFile(title, error);
}

qsizetype CallPipeline::AppendHistory(const CallEvent& call) {
    const qsizetype dropped = history_.Append(HistoryLine(call.time, call.getNo));
    QString error;
    if (history_.Unreadable())
        SaveCallLog(); // refused, and said: the file stays as it was, calls stay in memory
    else if (!settings_.CallLogged(history_, dropped, kHistoryFile, &error))
        qCWarning(lcCall).noquote() << "call log" << kHistoryFile << "not written:" << error;
    return dropped;
}

void CallPipeline::ShowLogged(qsizetype dropped) {
    if (dropped == kNotLogged)
        return;
    if (dropped > 1)
        emit callLogReset(); // an overlong log cut to the cap: shown anew
    else
        emit callLogged(history_.Lines().last(), dropped == 1);
}

void CallPipeline::SaveCallLog() {
    // A log that could not be read at start is refused by CallLog::Save, and said.
    settings_.CallLogChanged(history_, kHistoryFile);
}

void CallPipeline::SetCallLogEnabled(bool enabled) {
    callLogEnabled_ = enabled;
    if (enabled && !history_.Loaded() && !history_.Unreadable())
        LoadCallLog();
}

void CallPipeline::LoadCallLog() {
    QString error;
    if (history_.Load(kHistoryFile, &error))
        settings_.CallLogLoaded(history_, kHistoryFile);
    else
        qCWarning(lcCall).noquote()
            << "call log" << kHistoryFile
            << "cannot be read (" + error + "); it is kept as it is, calls are logged in memory";
    emit callLogReset();
}

void CallPipeline::EditCallLog(const QStringList& lines) {
    history_.Replace(lines);
}

void CallPipeline::DeleteFromCallLog(const QList<int>& lines) {
    QStringList kept = history_.Lines();
    QList<int> gone = lines;
    std::sort(gone.begin(), gone.end(), std::greater<>());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    for (const int line : gone)
        if (line >= 0 && line < kept.size())
            kept.removeAt(line);
    history_.Replace(kept);
    if (callLogEnabled_ && history_.Loaded())
        SaveCallLog();
    emit callLogReset();
}

bool CallPipeline::AddCaller(const QString& number, const QString& name, QString* error) {
    return book_.Add(number, name, error);
}

void CallPipeline::LoadAddressList() {
    if (!HasSiblingApp()) // a sibling application keeps its own book
        book_.Load();
}
