// The call history window 着信履歴 as the tray menu opens it: its rows, the lookup, and
// what can be done with a row (copy, file in the address book, delete, search).
#include "common/textfile.h"
#include "monitor/calls/callhistory.h"
#include "monitor/ui/dialogs.h"
#include "monitor/ui/historyform.h"
#include "monitor/ui/mailform.h"
#include "monitor/ui/trayicon.h"
#include "testkit/files.h"
#include "testkit/messagelog.h"
#include "testkit/unreadable.h"
#include "testkit/wait.h"
#include "tests/support/formfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QThread>

namespace {

using History = FormFixture;

TEST_F(History, NewestFirstAndLookup) {
    RegWriteBool("HistoryFile", true);
    ASSERT_TRUE(WriteTextFile("history.txt",
                              {"26/12/17 09:59:00,09011112222", "26/12/17 10:00:00,0312345678",
                               "26/12/17 10:05:00,+81-3/1"}));
    TMainForm& f = CreateWithBook();
    THistryForm* shown = nullptr;
    QString firstNumber, firstName, lastName;
    bool headerVisible = false;
    f.dialogs.showWindow = [&](QDialog* dialog) {
        shown = qobject_cast<THistryForm*>(dialog);
        ASSERT_NE(shown, nullptr);
        QTableWidget* grid = shown->StringGrid1;
        EXPECT_EQ(shown->windowTitle(), "着信履歴");
        EXPECT_EQ(grid->rowCount(), 3);
        // At least the classic widths, and wide enough that no time or number is cut.
        const int least[] = {110, 80, 180};
        for (int column = 0; column < 3; ++column) {
            EXPECT_GE(grid->columnWidth(column), least[column]);
            for (int row = 0; row < grid->rowCount(); ++row)
                EXPECT_GE(grid->columnWidth(column),
                          grid->fontMetrics().horizontalAdvance(grid->item(row, column)->text()))
                    << row << "," << column;
        }
        EXPECT_GE(shown->width(),
                  grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2));
        EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "発信者");
        headerVisible = grid->horizontalHeader()->isVisibleTo(shown);
        firstNumber = grid->item(0, 1)->text();
        firstName = grid->item(0, 2)->text();
        lastName = grid->item(1, 2)->text();
        EXPECT_EQ(grid->item(1, 0)->text(), "26/12/17 10:00:00");
        grid->selectRow(0);
        shown->StringGrid1DblClick();
    };
    ASSERT_TRUE(f.N9->isEnabled()) << "the tray menu's 着信履歴 can be chosen";
    f.N9->trigger();
    EXPECT_TRUE(headerVisible);
    EXPECT_EQ(firstNumber, "+81-3/1");
    EXPECT_EQ(firstName, "");
    EXPECT_EQ(lastName, "山田");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), LookupPageUrl() + "%2B81-3%2F1");
}

// On the history's rows: a number copied, a caller filed into address.lst (kept in its
// encoding, named at once here and at the next call), lines deleted from the call log, a search.
TEST_F(History, RowsAreCopiedFiledDeletedAndSearched) {
    RegWriteBool("HistoryFile", true);
    ASSERT_TRUE(WriteTextFile("history.txt",
                              {"26/12/17 09:59:00,09011112222", "26/12/17 10:00:00,0312345678",
                               "26/12/17 10:01:00,Anonymous", "26/12/17 10:02:00,09011112222"}));
    TMainForm& f = CreateWithBook();
    QStringList asked;
    f.dialogs.askName = [&](const QString& number) -> std::optional<QString> {
        asked.append(number);
        return QString("鈴木, 一郎");
    };
    f.dialogs.showWindow = [&](QDialog* dialog) {
        auto* window = qobject_cast<THistryForm*>(dialog);
        ASSERT_NE(window, nullptr);
        QTableWidget* grid = window->StringGrid1;
        ASSERT_EQ(grid->rowCount(), 4);
        // Shown as people write numbers; copied, looked up and filed in the router's form.
        EXPECT_EQ(grid->item(0, 1)->text(), "090-1111-2222");
        EXPECT_EQ(grid->item(2, 1)->text(), "03-1234-5678");
        EXPECT_EQ(grid->item(1, 1)->text(), "Anonymous");
        grid->selectRow(1); // 10:01, withheld
        EXPECT_FALSE(window->AddAction->isEnabled()) << "no number to file";
        EXPECT_FALSE(window->CopyAction->isEnabled()) << "no number to copy";
        grid->selectRow(0); // 10:02, 09011112222
        ASSERT_TRUE(window->CopyAction->isEnabled());
        window->CopyAction->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "09011112222");
        ASSERT_TRUE(window->AddAction->isEnabled());
        window->AddAction->trigger();
        EXPECT_EQ(grid->item(0, 2)->text(), "鈴木, 一郎");
        EXPECT_EQ(grid->item(3, 2)->text(), "鈴木, 一郎") << "every row of the number";
        // Search by name, then by number.
        window->SearchEdit->setText("山田");
        EXPECT_TRUE(grid->isRowHidden(0));
        EXPECT_FALSE(grid->isRowHidden(2));
        window->SearchEdit->setText("0901");
        EXPECT_FALSE(grid->isRowHidden(0));
        EXPECT_TRUE(grid->isRowHidden(1));
        window->SearchEdit->setText("1234-5678"); // as it is shown
        EXPECT_FALSE(grid->isRowHidden(2));
        EXPECT_TRUE(grid->isRowHidden(0));
        window->SearchEdit->clear();
        // The two oldest lines go.
        grid->clearSelection();
        grid->setRangeSelected(QTableWidgetSelectionRange(2, 0, 3, 2), true);
        ASSERT_TRUE(window->DeleteAction->isEnabled());
        window->DeleteAction->trigger();
        EXPECT_EQ(grid->rowCount(), 2);
    };
    ASSERT_TRUE(f.N9->isEnabled());
    f.N9->trigger();
    EXPECT_EQ(asked, QStringList{"09011112222"});
    TextFileContent book;
    ASSERT_TRUE(ReadTextFile("address.lst", &book));
    EXPECT_EQ(book.encoding, TextEncoding::Cp932) << "the book keeps its encoding";
    EXPECT_EQ(book.lines,
              (QStringList{"0312345678,山田", "0501234567,佐藤", "09011112222,\"鈴木, 一郎\""}));
    EXPECT_EQ(f.controller().Calls().GetUserName("09011112222"), "鈴木, 一郎");
    f.controller().SettleFiles();
    TextFileContent log;
    ASSERT_TRUE(ReadTextFile("history.txt", &log));
    EXPECT_EQ(log.lines,
              (QStringList{"26/12/17 10:01:00,Anonymous", "26/12/17 10:02:00,09011112222"}));
    EXPECT_EQ(SplitTextLines(f.History->toPlainText()), log.lines) << "the memo follows";
}

// Calls that come while the window is open: each on top at once (the first one replaces the
// headings-only row), the search and the chosen row kept; the tray's 着信履歴 then brings the
// open window forward instead of a second one; a caller filed from the notification is named in
// it; a deleted new row is the right line of the log.
TEST_F(History, OpenWindowFollowsTheCalls) {
    RegWriteBool("HistoryFile", true);
    TMainForm& f = CreateWithBook();
    int opened = 0;
    f.dialogs.showWindow = [&](QDialog* dialog) {
        ++opened;
        dialog->show();
        auto* window = qobject_cast<THistryForm*>(dialog);
        ASSERT_NE(window, nullptr);
        QTableWidget* grid = window->StringGrid1;
        ASSERT_TRUE(grid->horizontalHeader()->isHidden()) << "no calls yet";
        ASSERT_TRUE(Call("0312345678"));
        ASSERT_TRUE(WaitUntil([&] { return !grid->horizontalHeader()->isHidden(); }));
        ASSERT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 1)->text(), "03-1234-5678");
        EXPECT_EQ(grid->item(0, 2)->text(), "山田");
        grid->selectRow(0);
        window->SearchEdit->setText("山田");
        ASSERT_TRUE(Call("09011112222"));
        ASSERT_TRUE(WaitUntil([&] { return grid->rowCount() == 2; }));
        EXPECT_EQ(grid->item(0, 1)->text(), "090-1111-2222");
        EXPECT_GE(grid->columnWidth(1), grid->fontMetrics().horizontalAdvance("090-1111-2222"))
            << "a longer number than the first is not cut";
        EXPECT_TRUE(grid->isRowHidden(0)) << "the search holds for the new call";
        EXPECT_FALSE(grid->isRowHidden(1));
        EXPECT_TRUE(grid->selectionModel()->isRowSelected(1, {})) << "the chosen call stays chosen";
        f.N9->trigger(); // 着信履歴 from the tray again
        EXPECT_EQ(opened, 1) << "the open window, not a second one";
        // The new caller filed from its notification (電話帳に登録) is named here too.
        f.dialogs.askName = [](const QString&) -> std::optional<QString> { return "鈴木"; };
        emit f.TrayIcon1->registerRequested("09011112222");
        EXPECT_EQ(grid->item(0, 2)->text(), "鈴木");
        window->SearchEdit->clear();
        grid->clearSelection();
        grid->selectRow(0);
        ASSERT_TRUE(window->DeleteAction->isEnabled());
        window->DeleteAction->trigger();
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(grid->item(0, 2)->text(), "山田");
    };
    f.N9->trigger();
    EXPECT_EQ(opened, 1);
    f.controller().SettleFiles();
    TextFileContent log;
    ASSERT_TRUE(ReadTextFile("history.txt", &log));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith(",0312345678")) << log.lines[0].toStdString();
}

// At the log's thousand lines a call that comes while the window is open takes the oldest
// row with it, and the rows still name the log's lines: the oldest row deleted is the oldest line.
TEST_F(History, AtTheCapTheOldestRowGoesWithTheNewCall) {
    RegWriteBool("HistoryFile", true);
    QStringList old;
    for (int i = 0; i < 1000; ++i)
        old.append(QString("26/12/17 10:00:00,%1").arg(1000 + i));
    ASSERT_TRUE(WriteTextFile("history.txt", old));
    TMainForm& f = Create();
    f.dialogs.showWindow = [&](QDialog* dialog) {
        QTableWidget* grid = qobject_cast<THistryForm*>(dialog)->StringGrid1;
        ASSERT_EQ(grid->rowCount(), 1000);
        ASSERT_TRUE(Call("0312345678"));
        ASSERT_TRUE(WaitUntil([&] { return grid->item(0, 1)->text() == "03-1234-5678"; }));
        EXPECT_EQ(grid->rowCount(), 1000);
        EXPECT_EQ(grid->item(999, 1)->text(), "1001") << "the oldest row went with its line";
        grid->selectRow(999);
        qobject_cast<THistryForm*>(dialog)->DeleteAction->trigger();
    };
    f.N9->trigger();
    f.controller().SettleFiles();
    TextFileContent log;
    ASSERT_TRUE(ReadTextFile("history.txt", &log));
    ASSERT_EQ(log.lines.size(), 999);
    EXPECT_EQ(log.lines.first(), old[2]);
    EXPECT_TRUE(log.lines.last().endsWith(",0312345678"));
}

// The history window as the desktop shows it: it stays open beside the others without holding
// up the tray menu (no modal window), 着信履歴 again brings the same one forward, and a window
// closed and opened again is where the user left it.
TEST_F(History, WindowStaysOpenBesideTheOthers) {
    TMainForm& f = Create();
    f.dialogs.showWindow = FormDialogs::Desktop(&f).showWindow;
    f.N9->trigger();
    const QList<THistryForm*> open = f.findChildren<THistryForm*>();
    ASSERT_EQ(open.size(), 1);
    THistryForm* window = open.first();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the tray menu can be used";
    f.N9->trigger();
    EXPECT_EQ(f.findChildren<THistryForm*>().size(), 1) << "the same window";
    window->move(123, 77);
    const QPoint left = window->pos();
    window->close();
    ASSERT_TRUE(WaitUntil([&] { return f.findChildren<THistryForm*>().isEmpty(); }))
        << "closed windows go";
    f.N9->trigger();
    ASSERT_EQ(f.findChildren<THistryForm*>().size(), 1);
    EXPECT_EQ(f.findChildren<THistryForm*>().first()->pos(), left);
}

TEST_F(History, EmptyWindowShowsHeadingsOnly) {
    TMainForm& f = Create();
    int rows = -1;
    bool headerVisible = true;
    f.dialogs.showWindow = [&](QDialog* dialog) {
        auto* window = qobject_cast<THistryForm*>(dialog);
        rows = window->StringGrid1->rowCount();
        headerVisible = window->StringGrid1->horizontalHeader()->isVisibleTo(window);
        EXPECT_EQ(window->StringGrid1->item(0, 0)->text(), "時間");
    };
    f.N9->trigger();
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(headerVisible) << "the heading row is not fixed without calls";
}

} // namespace
