#include "monitor/calls/addressbook.h"

#include "common/textfile.h"
#include "common/commatext.h"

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
