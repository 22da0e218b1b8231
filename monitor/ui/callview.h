#pragma once

#include "monitor/calls/callhistory.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class RingWatchController;
class THistryForm;
class TMainForm;

// The call side of the settings window and the tray: the call log memo follows the calls,
// the tray and the notification's clicks, the history window, and the choosers of the action
// on a call. The rules are the controller's; this binds and forwards.
class CallView : public QObject {
    Q_OBJECT
public:
    CallView(TMainForm& form, RingWatchController& controller);

    // The call log as it is now, in the memo.
    void ShowCallLog();

    void TrayIcon1Click();
    // Writes the call file (a click on the balloon); the user is told when it fails.
    bool TrayIcon1BalloonClick();
    void N9Click();
    void EventModeChange(int index);

private:
    void Bind();
    void ShowLoggedCall(const QString& line, bool oldestDropped);
    void ShowNewestCall();
    QList<HistoryRow> Rows(const QStringList& lines) const;
    void AddCaller(const QString& number);
    void ChooseCallFile();
    void ChooseProgram();

    TMainForm& form_;
    RingWatchController& controller_;
    QString lastProgramFolder_;     // where the program chooser was last used
    bool showingLog_ = false;       // the memo is being filled from the call log
    QPointer<THistryForm> history_; // the history window while it is open
    QByteArray historyGeometry_;    // where it was when it was last closed
};
