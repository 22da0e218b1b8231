#include "monitor/ui/historyform.h"

#include "common/desktop/openurl.h"
#include "monitor/calls/numberdisplay.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

THistryForm::THistryForm(const QList<HistoryRow>& rows, QWidget* parent, Actions actions)
    : QDialog(parent), actions_(std::move(actions)) {
    setWindowTitle(QStringLiteral("着信履歴"));
    resize(400, 282);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setPlaceholderText(QStringLiteral("検索（番号・名前）"));
    SearchEdit->setClearButtonEnabled(true);
    layout->addWidget(SearchEdit);

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setColumnCount(3);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setShowGrid(true);
    StringGrid1->setWordWrap(false);
    layout->addWidget(StringGrid1);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, &THistryForm::StringGrid1DblClick);
    StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);

    CopyAction = new QAction(QStringLiteral("番号をコピー"), this);
    CopyAction->setShortcut(QKeySequence::Copy);
    AddAction = new QAction(QStringLiteral("電話帳に登録…"), this);
    DeleteAction = new QAction(QStringLiteral("削除"), this);
    DeleteAction->setShortcut(QKeySequence::Delete);
    for (QAction* action : {CopyAction, AddAction, DeleteAction}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        StringGrid1->addAction(action);
    }
    StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(CopyAction, &QAction::triggered, this, &THistryForm::CopyNumber);
    connect(AddAction, &QAction::triggered, this, &THistryForm::AddCaller);
    connect(DeleteAction, &QAction::triggered, this, &THistryForm::DeleteRows);
    connect(SearchEdit, &QLineEdit::textChanged, this, &THistryForm::Search);
    connect(StringGrid1, &QTableWidget::itemSelectionChanged, this,
            &THistryForm::ShowSelectionState);
    ShowRows(rows);
    // Wide enough for the columns.
    int total = 0;
    for (int column = 0; column < 3; ++column)
        total += StringGrid1->columnWidth(column);
    resize(qMax(width(), total + StringGrid1->verticalScrollBar()->sizeHint().width() + 4),
           height());
}

void THistryForm::ShowRows(const QList<HistoryRow>& rows) {
    static const QStringList kHeadings = {QStringLiteral("時間"), QStringLiteral("番号"),
                                          QStringLiteral("発信者")};
    StringGrid1->clearContents();
    if (rows.isEmpty()) {
        // No calls: the headings stand as an ordinary row, nothing is fixed.
        StringGrid1->horizontalHeader()->hide();
        StringGrid1->setRowCount(1);
        for (int column = 0; column < 3; ++column)
            StringGrid1->setItem(0, column, new QTableWidgetItem(kHeadings[column]));
    } else {
        StringGrid1->horizontalHeader()->show();
        StringGrid1->setHorizontalHeaderLabels(kHeadings);
        StringGrid1->setRowCount(int(rows.size()));
        for (int row = 0; row < rows.size(); ++row)
            SetRow(row, rows[row]);
    }
    FitColumns();
    StringGrid1->resizeRowsToContents();
    Search(SearchEdit->text());
}

// The widths are the least: a time or an 11-digit number in the user's font is never cut.
void THistryForm::FitColumns() {
    const int widths[] = {110, 80, 180};
    for (int column = 0; column < 3; ++column) {
        StringGrid1->resizeColumnToContents(column);
        StringGrid1->setColumnWidth(column, qMax(widths[column], StringGrid1->columnWidth(column)));
    }
}

void THistryForm::AddCall(const HistoryRow& row, bool oldestDropped) {
    if (StringGrid1->horizontalHeader()->isHidden()) {
        ShowRows({row});
        return;
    }
    StringGrid1->insertRow(0); // newest first; a chosen row stays chosen
    SetRow(0, row);
    StringGrid1->resizeRowToContents(0);
    FitColumns(); // a longer number than those shown so far
    if (oldestDropped)
        StringGrid1->removeRow(StringGrid1->rowCount() - 1);
    Search(SearchEdit->text());
}

void THistryForm::SetRow(int row, const HistoryRow& call) {
    StringGrid1->setItem(row, 0, new QTableWidgetItem(call.time));
    // Shown grouped; the router's form stays with it, for the lookup, copy and filing.
    auto* number = new QTableWidgetItem(DisplayNumber(call.number));
    number->setData(Qt::UserRole, call.number);
    StringGrid1->setItem(row, 1, number);
    StringGrid1->setItem(row, 2, new QTableWidgetItem(call.name));
}

QString THistryForm::NumberOf(int row) const {
    const QTableWidgetItem* item = StringGrid1->item(row, 1);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// The chosen rows that are calls (not the headings-only row, nor a row the search hides).
QList<int> THistryForm::ChosenRows() const {
    QList<int> chosen;
    if (StringGrid1->horizontalHeader()->isHidden())
        return chosen;
    for (const QTableWidgetSelectionRange& range : StringGrid1->selectedRanges())
        for (int row = range.topRow(); row <= range.bottomRow(); ++row)
            if (!StringGrid1->isRowHidden(row) && !chosen.contains(row))
                chosen.append(row);
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void THistryForm::ShowSelectionState() {
    const QList<int> chosen = ChosenRows();
    const QString number = chosen.size() == 1 ? NumberOf(chosen.first()) : QString();
    // A withheld call (Anonymous) has no number to copy or file.
    const bool dialable = IsDialableNumber(number);
    CopyAction->setEnabled(dialable);
    AddAction->setEnabled(dialable && actions_.addCaller && actions_.askName);
    DeleteAction->setEnabled(!chosen.isEmpty() && actions_.dropLines);
}

void THistryForm::Search(const QString& text) {
    if (StringGrid1->horizontalHeader()->isHidden())
        return;
    const QString wanted = text.trimmed();
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        bool match = wanted.isEmpty();
        // The number as shown and as the router sent it, and the name.
        for (const QString& text :
             {StringGrid1->item(row, 1) ? StringGrid1->item(row, 1)->text() : QString(),
              NumberOf(row),
              StringGrid1->item(row, 2) ? StringGrid1->item(row, 2)->text() : QString()})
            match = match || text.contains(wanted, Qt::CaseInsensitive);
        StringGrid1->setRowHidden(row, !match);
    }
    ShowSelectionState();
}

void THistryForm::CopyNumber() {
    const QList<int> chosen = ChosenRows();
    if (chosen.size() == 1)
        QGuiApplication::clipboard()->setText(NumberOf(chosen.first()));
}

void THistryForm::AddCaller() {
    const QList<int> chosen = ChosenRows();
    if (chosen.size() != 1 || !AddAction->isEnabled())
        return;
    const int row = chosen.first();
    const QString number = NumberOf(row);
    const std::optional<QString> name = actions_.askName(number);
    if (!name)
        return;
    QString error;
    if (!actions_.addCaller(number, *name, &error)) {
        if (actions_.showError)
            actions_.showError(error);
        return;
    }
    ShowName(number, *name);
}

void THistryForm::ShowName(const QString& number, const QString& name) {
    for (int row = 0; row < StringGrid1->rowCount(); ++row)
        if (NumberOf(row) == number)
            StringGrid1->item(row, 2)->setText(name.trimmed());
}

void THistryForm::DeleteRows() {
    const QList<int> chosen = ChosenRows();
    if (chosen.isEmpty() || !actions_.dropLines)
        return;
    // A row for each line of the log, newest first.
    const int count = StringGrid1->rowCount();
    QList<int> lines;
    for (const int row : chosen)
        lines.append(count - 1 - row);
    for (auto it = chosen.crbegin(); it != chosen.crend(); ++it)
        StringGrid1->removeRow(*it);
    ShowSelectionState();
    // Last: the log shown anew after it (ShowRows) holds what is left here.
    actions_.dropLines(lines);
}

void THistryForm::StringGrid1DblClick() {
    if (StringGrid1->horizontalHeader()->isHidden())
        return; // only the headings
    const QList<QTableWidgetSelectionRange> ranges = StringGrid1->selectedRanges();
    const int row = ranges.isEmpty() ? StringGrid1->currentRow() : ranges.first().topRow();
    if (row >= 0 && StringGrid1->item(row, 1))
        OpenUrl(LookupUrl(LookupPageUrl(), NumberOf(row)));
}
