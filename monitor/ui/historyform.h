#pragma once

#include "monitor/calls/callhistory.h"

#include <QDialog>
#include <functional>
#include <optional>

class QAction;
class QLineEdit;
class QTableWidget;

// The call history window "着信履歴": the logged calls newest first, with the caller's name
// and the number grouped as people write it;
// a double click opens the lookup page for the row's number; calls logged while it is open
// come in on top. 検索 keeps the rows whose number
// or name holds the text; on the rows (their menu): 番号をコピー, 電話帳に登録… (the caller
// into address.lst, the name asked for) and 削除 (the lines go from the call log).
class THistryForm : public QDialog {
    Q_OBJECT
public:
    // What the window asks of its owner: to add a caller (false and why when it cannot), to
    // drop call-log lines (by their index in the log, oldest 0), and the user for a name.
    struct Actions {
        std::function<bool(const QString& number, const QString& name, QString* error)> addCaller;
        std::function<void(const QList<int>& lines)> dropLines;
        std::function<std::optional<QString>(const QString& number)> askName;
        std::function<void(const QString& text)> showError;
    };

    THistryForm(const QList<HistoryRow>& rows, QWidget* parent = nullptr,
                Actions actions = Actions());

    QLineEdit* SearchEdit = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QAction* CopyAction = nullptr;   // 番号をコピー
    QAction* AddAction = nullptr;    // 電話帳に登録…
    QAction* DeleteAction = nullptr; // 削除

    void StringGrid1DblClick();
    // The call log shown anew (after a change the window did not make), the search kept.
    void ShowRows(const QList<HistoryRow>& rows);
    // A call logged while the window is open: its row on top, the oldest gone with it.
    void AddCall(const HistoryRow& row, bool oldestDropped);
    // A caller filed in the address book: every row of the number shows the name.
    void ShowName(const QString& number, const QString& name);

private:
    void Search(const QString& text);
    void ShowSelectionState();
    QList<int> ChosenRows() const;
    // The row's number in the router's form (what is shown is grouped).
    QString NumberOf(int row) const;
    void SetRow(int row, const HistoryRow& call);
    void FitColumns();
    void CopyNumber();
    void AddCaller();
    void DeleteRows();

    Actions actions_;
};
