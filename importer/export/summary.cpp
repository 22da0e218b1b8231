/*
 * Composes the Japanese messages shown after an export from counts and file names alone.
 */
#include "importer/export/summary.h"

#include <QStringList>

QString ContactExportSummary::Text(const QString& fileName) const {
    const QString text = QStringLiteral("%1 に %2 件の連絡先、%3 件の番号を書き込みました。")
                             .arg(fileName)
                             .arg(contacts)
                             .arg(numbers);
    const QString left = LeftOut();
    return left.isEmpty() ? text : text + u'\n' + left;
}

QString ContactExportSummary::LeftOut() const {
    // Only reasons with a count above zero are listed: noName 2 and duplicates 1 give two parts
    // joined by "、", with no mention of missing numbers.
    QStringList left;
    if (noName > 0)
        left.append(QStringLiteral("名前のない連絡先 %1 件").arg(noName));
    if (noNumber > 0)
        left.append(QStringLiteral("電話番号のない連絡先 %1 件").arg(noNumber));
    if (duplicates > 0)
        left.append(QStringLiteral("同じ名前と番号の重複 %1 件").arg(duplicates));
    // The empty string lets Text skip its extra line and EmptyBookText append nothing.
    if (left.isEmpty())
        return QString();
    return QStringLiteral("除いたもの: ") + left.join(QStringLiteral("、")) + QStringLiteral("。");
}

QString FeedWrittenText(const QString& fileName, int count) {
    return QStringLiteral("%1 に %2 件書き込みました。").arg(fileName).arg(count);
}

QString EmptyBookText(const QString& fileName, const ContactExportSummary& summary) {
    return QStringLiteral("電話番号のある連絡先が見つからなかったので、%1 は書き換えません"
                          "でした。")
               .arg(fileName) +
           summary.LeftOut();
}

QString BackupNote(const QString& backupName) {
    // The leading line break lets it be appended to either written text.
    return QStringLiteral("\n前のファイルは %1 に残してあります。").arg(backupName);
}
