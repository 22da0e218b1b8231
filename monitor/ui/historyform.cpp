/*
 * Builds a read-only table of the logged calls in the order given and opens the lookup page for
 * the number of a double-clicked row. The constructor does all the filling and sizing once, so
 * later calls do not appear in an open window. A hidden header marks the table without calls, and
 * the double click handler relies on that mark.
 */
#include "monitor/ui/historyform.h"

#include "common/desktop/openurl.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

THistryForm::THistryForm(const QList<HistoryRow>& rows, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("着信履歴"));
    resize(400, 282);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    const QStringList headings = {QStringLiteral("時間"), QStringLiteral("番号"),
                                  QStringLiteral("発信者")};
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setColumnCount(3);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setShowGrid(true);
    const int widths[] = {110, 80, 180};
    layout->addWidget(StringGrid1);

    if (rows.isEmpty()) {
        // No calls: the headings stand as an ordinary row, nothing is fixed.
        StringGrid1->horizontalHeader()->hide();
        StringGrid1->setRowCount(1);
        for (int column = 0; column < 3; ++column)
            StringGrid1->setItem(0, column, new QTableWidgetItem(headings[column]));
    } else {
        StringGrid1->setHorizontalHeaderLabels(headings);
        StringGrid1->setRowCount(int(rows.size()));
        for (int row = 0; row < rows.size(); ++row) {
            StringGrid1->setItem(row, 0, new QTableWidgetItem(rows[row].time));
            StringGrid1->setItem(row, 1, new QTableWidgetItem(rows[row].number));
            StringGrid1->setItem(row, 2, new QTableWidgetItem(rows[row].name));
        }
    }
    // The widths are the least: a time or an 11-digit number in the user's font is never cut.
    StringGrid1->setWordWrap(false);
    // The sum of the final column widths, needed below to widen the window. With short texts it is
    // 110 + 80 + 180 = 370.
    int total = 0;
    for (int column = 0; column < 3; ++column) {
        StringGrid1->resizeColumnToContents(column);
        StringGrid1->setColumnWidth(column, qMax(widths[column], StringGrid1->columnWidth(column)));
        total += StringGrid1->columnWidth(column);
    }
    StringGrid1->resizeRowsToContents();
    // Widens the window so that columns and vertical scroll bar fit without sideways scrolling; it
    // never gets narrower. With a scroll bar of 16 pixels, 370 + 16 + 4 = 390 keeps the width of
    // 400, while columns of 420 make it 440.
    resize(qMax(width(), total + StringGrid1->verticalScrollBar()->sizeHint().width() + 4),
           height());
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, &THistryForm::StringGrid1DblClick);
}

void THistryForm::StringGrid1DblClick() {
    if (StringGrid1->horizontalHeader()->isHidden())
        return; // only the headings
    const QList<QTableWidgetSelectionRange> ranges = StringGrid1->selectedRanges();
    // The top selected row counts; without a selection the current row is used, which is -1 when
    // there is none. Both that and a missing item end without opening anything.
    const int row = ranges.isEmpty() ? StringGrid1->currentRow() : ranges.first().topRow();
    const QTableWidgetItem* number = row >= 0 ? StringGrid1->item(row, 1) : nullptr;
    if (number)
        OpenUrl(LookupUrl(LookupPageUrl(), number->text()));
}
