/*
 * Reads the address file into number and name pairs, in file order, and adds single entries to
 * that file. Adding touches the file alone, so a book loaded before lacks the new entry until
 * LoadAddressBook runs again.
 */
#include "monitor/calls/addressbook.h"

#include "common/commatext.h"
#include "common/textfile.h"

#include <QFileInfo>

TAddressBook ParseAddressList(const QStringList& lines) {
    TAddressBook book;
    book.reserve(lines.size());
    for (const QString& line : lines) {
        const QStringList fields = SplitCommaText(line);
        if (fields.size() >= 2)
            book.append({fields.at(0), fields.at(1)});
    }
    return book;
}

bool LoadAddressBook(const QString& path, TAddressBook* book, QString* error) {
    if (!QFileInfo::exists(path))
        return false;
    TextFileContent content;
    if (!ReadTextFile(path, &content, error))
        return false;
    *book = ParseAddressList(content.lines);
    return true;
}

bool AddToAddressBook(const QString& path, const QString& number, const QString& name,
                      QString* error) {
    QString clean = name;
    // A line break in the name would split the entry in two: "A\nB" goes in as "A B".
    for (QChar& c : clean)
        if (c.unicode() < 0x20)
            c = u' ';
    clean = clean.trimmed();
    if (number.trimmed().isEmpty() || clean.isEmpty()) {
        *error = QStringLiteral("番号と名前を入れてください。");
        return false;
    }
    TextFileContent content;
    QString why;
    if (QFileInfo::exists(path) && !ReadTextFile(path, &content, &why)) {
        *error = QStringLiteral("%1 を読めませんでした (%2)。").arg(path, why);
        return false;
    }
    // A number already listed is not looked for: the new line comes last, and FindUserName takes
    // the last match, so the new name wins.
    content.lines.append(number.trimmed() + u',' + QuoteCommaField(clean));
    if (WriteTextFile(path, content.lines, content.encoding, &why))
        return true;
    *error = QStringLiteral("%1 に書き込めませんでした (%2)。").arg(path, why);
    return false;
}
