#include "monitor/ui/callview.h"

#include "common/desktop/openurl.h"
#include "common/textfile.h"
#include "monitor/app/controller.h"
#include "monitor/calls/callhistory.h"
#include "monitor/ui/historyform.h"
#include "monitor/ui/mailform.h"
#include "monitor/ui/mainform.h"
#include "monitor/ui/trayicon.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

CallView::CallView(TMainForm& form, RingWatchController& controller)
    : QObject(&form), form_(form), controller_(controller) {
    Bind();
}

void CallView::Bind() {
    const CallPipeline& calls = controller_.Calls();
    connect(&calls, &CallPipeline::callLogged, this, &CallView::ShowLoggedCall);
    connect(&calls, &CallPipeline::callLogReset, this, &CallView::ShowCallLog);
    connect(form_.History, &QPlainTextEdit::textChanged, this, [this] {
        if (!showingLog_)
            controller_.EditCallLog(SplitTextLines(form_.History->toPlainText()));
    });
    connect(form_.TrayIcon1, &TrayIcon::clicked, this, &CallView::TrayIcon1Click);
    connect(form_.TrayIcon1, &TrayIcon::balloonClicked, this, &CallView::TrayIcon1BalloonClick);
    // The call notification's actions: the history window as from the menu, the lookup page as
    // from the history window.
    connect(form_.TrayIcon1, &TrayIcon::historyRequested, this, [this] { form_.N9->trigger(); });
    connect(form_.TrayIcon1, &TrayIcon::registerRequested, this, &CallView::AddCaller);
    connect(form_.TrayIcon1, &TrayIcon::lookupRequested, this, [](const QString& number) {
        if (!number.isEmpty())
            OpenUrl(LookupUrl(LookupPageUrl(), number));
    });
    connect(form_.N9, &QAction::triggered, this, &CallView::N9Click);
    connect(form_.EventMode, &QComboBox::activated, this, &CallView::EventModeChange);
}

void CallView::ShowLoggedCall(const QString& line, bool oldestDropped) {
    showingLog_ = true;
    // The memo follows the change in place, without laying out the whole log again.
    if (oldestDropped) {
        QTextCursor first(form_.History->document()->firstBlock());
        first.select(QTextCursor::BlockUnderCursor);
        first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
    form_.History->appendPlainText(line);
    // The program's own changes are no edits to undo: kept, they would grow with every call.
    form_.History->document()->clearUndoRedoStacks();
    ShowNewestCall();
    showingLog_ = false;
    if (history_)
        history_->AddCall(Rows({line}).value(0), oldestDropped);
}

void CallView::ShowCallLog() {
    showingLog_ = true;
    form_.History->setPlainText(controller_.Calls().History().Lines().join(u'\n'));
    form_.History->document()->clearUndoRedoStacks();
    ShowNewestCall();
    showingLog_ = false;
    if (history_)
        history_->ShowRows(Rows(controller_.Calls().History().Lines()));
}

QList<HistoryRow> CallView::Rows(const QStringList& lines) const {
    const CallPipeline& calls = controller_.Calls();
    return HistoryRows(lines,
                       [&calls](const QString& number) { return calls.GetUserName(number); });
}

// The newest call is the last line: the log is shown scrolled to it (the cursor stays where
// the user left it).
void CallView::ShowNewestCall() {
    QScrollBar* bar = form_.History->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CallView::TrayIcon1Click() {
    controller_.ShowBalloonAgain();
}

bool CallView::TrayIcon1BalloonClick() {
    QString error;
    if (controller_.WriteBalloonCallFile(&error))
        return true;
    form_.dialogs.error(error); // a click has no call to end: the user is told
    return false;
}

// 電話帳に登録 from a call's notification: the name asked for, the caller filed.
void CallView::AddCaller(const QString& number) {
    const std::optional<QString> name = form_.dialogs.askName(number);
    QString error;
    if (!name)
        return;
    if (!controller_.AddCaller(number, *name, &error))
        return form_.dialogs.error(error);
    if (history_)
        history_->ShowName(number, *name);
}

void CallView::N9Click() {
    if (history_ && history_->isVisible()) { // open already: it follows the calls
        history_->raise();
        history_->activateWindow();
        return;
    }
    THistryForm::Actions actions;
    actions.addCaller = [this](const QString& number, const QString& name, QString* error) {
        return controller_.AddCaller(number, name, error);
    };
    actions.dropLines = [this](const QList<int>& lines) { controller_.DeleteFromCallLog(lines); };
    actions.askName = [this](const QString& number) { return form_.dialogs.askName(number); };
    actions.showError = [this](const QString& text) { form_.dialogs.error(text); };
    auto* window = new THistryForm(Rows(controller_.Calls().History().Lines()), &form_, actions);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Where the user left it the last time.
    if (!historyGeometry_.isEmpty())
        window->restoreGeometry(historyGeometry_);
    connect(window, &QDialog::finished, this,
            [this, window] { historyGeometry_ = window->saveGeometry(); });
    history_ = window;
    form_.dialogs.showWindow(window);
}

// The mode is set before anything is chosen, so cancelling the dialog does not take it back: index
// 1 with no program picked still leaves mode 1 set. An index above 2 opens nothing.
void CallView::EventModeChange(int index) {
    controller_.SetEventMode(index);
    if (index == 0)
        ChooseCallFile();
    else if (index == 1)
        ChooseProgram();
    else if (index == 2) {
        TeMailForm mailForm(controller_, &form_);
        form_.dialogs.showModal(&mailForm);
    }
}

// Opens in the folder of the program chosen last; the call file's own folder is not remembered.
void CallView::ChooseCallFile() {
    const QString path = form_.dialogs.chooseSaveFile(lastProgramFolder_);
    if (!path.isEmpty())
        controller_.StoreCallFile(path);
}

void CallView::ChooseProgram() {
    const QString path = form_.dialogs.chooseProgram(lastProgramFolder_);
    if (path.isEmpty())
        return;
    // Only a completed choice moves the folder: "/opt/tools/run" gives "/opt/tools" for the next
    // dialog of either kind.
    lastProgramFolder_ = QFileInfo(path).absolutePath();
    controller_.StoreCallProgram(path);
}
