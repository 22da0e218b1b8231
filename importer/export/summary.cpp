/*
 * Builds the Japanese messages about an export or a merge from counts already made; nothing here
 * reads or writes a file. LeftOut is shared by the normal report and the one for a book without
 * numbers. BackupNote and MergeText start each sentence with a line break, so their results can be
 * appended directly to a message.
 */
#include "importer/export/summary.h"

#include "importer/export/bookmerge.h"

#include <QStringList>

QString ContactExportSummary::Text(const QString& fileName) const {
    const QString text = QStringLiteral("%1 に %2 件の連絡先、%3 件の番号を書き込みました。")
                             .arg(fileName)
                             .arg(contacts)
                             .arg(numbers);
    const QString left = LeftOut();
    return left.isEmpty() ? text : text + u'\n' + left;
}

// Counts of zero are skipped. With noName 2, noNumber 0 and duplicates 1 the result is "除いたもの:
// 名前のない連絡先 2 件、同じ名前と番号の重複 1 件。".
QString ContactExportSummary::LeftOut() const {
    QStringList left;
    if (noName > 0)
        left.append(QStringLiteral("名前のない連絡先 %1 件").arg(noName));
    if (noNumber > 0)
        left.append(QStringLiteral("電話番号のない連絡先 %1 件").arg(noNumber));
    if (duplicates > 0)
        left.append(QStringLiteral("同じ名前と番号の重複 %1 件").arg(duplicates));
    if (left.isEmpty())
        return QString();
    return QStringLiteral("除いたもの: ") + left.join(QStringLiteral("、")) + QStringLiteral("。");
}

QString FeedWrittenText(const QString& fileName, int count) {
    return QStringLiteral("%1 に %2 件書き込みました。").arg(fileName).arg(count);
}

QString EmptyBookText(const QString& fileName, const ContactExportSummary& summary) {
    // LeftOut follows on the same line here, whereas Text puts it on a new one.
    return QStringLiteral("電話番号のある連絡先が見つからなかったので、%1 は書き換えません"
                          "でした。")
               .arg(fileName) +
           summary.LeftOut();
}

QString BackupNote(const QString& backupName) {
    return QStringLiteral("\n前のファイルは %1 に残してあります。").arg(backupName);
}

QString MergeText(const BookMerge& merge, const QString& sourceName, bool replaceAll) {
    QString text;
    if (replaceAll) {
        // After a full replacement only the dropped lines are reported, and nothing when there
        // were none; the counts of kept, hand-written and taken-over lines are passed over.
        if (merge.removed > 0)
            text += QStringLiteral("\nファイル全体を置き換えました（前の %1 行は残していません）。")
                        .arg(merge.removed);
        return text;
    }
    // When known is set this sentence appears even with both counts at zero, unlike those below,
    // which need a count above zero.
    if (merge.known)
        text += QStringLiteral("\n「%1」から: 新しい行 %2 件、なくなった行 %3 件。")
                    .arg(sourceName)
                    .arg(merge.added)
                    .arg(merge.removed);
    if (merge.kept > 0)
        text += QStringLiteral("\nほかの行 %1 行はそのまま残しました。").arg(merge.kept);
    if (merge.handMadeWins > 0)
        text += QStringLiteral("\n手で書かれた行と同じ番号の %1 件は、手で書かれた行を残しました。")
                    .arg(merge.handMadeWins);
    if (merge.takenOver > 0)
        text +=
            QStringLiteral("\nほかの取り込み元と同じ番号の %1 件は、この取り込みの名前にしました。")
                .arg(merge.takenOver);
    return text;
}

QString ContentsText(const BookContents& contents) {
    QStringList parts;
    // A source with 0 lines is still listed, so the "empty" text needs both no sources and no
    // hand-written lines.
    for (const auto& [name, lines] : contents.sources)
        parts.append(QStringLiteral("%1 %2 件").arg(name).arg(lines));
    if (contents.handMade > 0)
        parts.append(QStringLiteral("手書き %1 件").arg(contents.handMade));
    return parts.isEmpty() ? QStringLiteral("まだ空です") : parts.join(QStringLiteral("、"));
}
