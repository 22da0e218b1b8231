#include "importer/export/listformat.h"
#include "importer/session/bookupdate.h"
#include "importer/sources/importersettings.h"
#include "importer/ui/importform.h"

#include "common/commandline.h"
#include "common/datafolder.h"
#include "common/desktop/translations.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

bool UpdateRequested(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]).compare(QLatin1String("--update"),
                                                    Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// --update: no window and no display; one line on standard output (standard error when it
// failed), status 0 only when the address book is up to date.
int RunUpdate(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("PhonebookPull"));
    if (DataFolderRequested(app.arguments())) {
        QString error;
        if (!EnterDataFolder(&error)) {
            std::fprintf(stderr, "PhonebookPull: データフォルダを使えません (%s)\n",
                         qUtf8Printable(error));
            return 1;
        }
    }
    const BookUpdate update =
        UpdateBook(OutputFileName(ListFormat::AddressBook), ImporterSettings::Load());
    std::fprintf(update.ok ? stdout : stderr, "PhonebookPull: %s\n", qUtf8Printable(update.line));
    return update.ok ? 0 : 1;
}

} // namespace

// PhonebookPull: signs in, downloads the contacts feed and writes the address book (or XML,
// CSV, TSV) into the working directory, or into RingWatch's data folder when the menu entry
// starts it (--data-folder), where RingWatch started by a launcher reads address.lst.
int main(int argc, char* argv[]) {
    const ProgramHelp help{"PhonebookPull",
                           "Takes contacts from a vCard file, a CardDAV address book or a "
                           "Google account and writes RingWatch's address book address.lst "
                           "(or XML, CSV, TSV).",
                           "  --data-folder write into ~/.local/share/BRINDLEAF/RingWatch, where "
                           "RingWatch\n                started by a launcher reads address.lst\n"
                           "  --update      without a window: read every source imported into "
                           "address.lst\n                again and merge it in (the timer's "
                           "way); status 0 when done\n",
                           {"--data-folder", "--update"}};
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv, help))
        return *answered;
    if (UpdateRequested(argc, argv))
        return RunUpdate(argc, argv);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("PhonebookPull"));
    LoadQtTranslations(); // Qt's own buttons and dialogs in the user's language
    if (DataFolderRequested(app.arguments())) {
        QString error;
        if (!EnterDataFolder(&error))
            QMessageBox::warning(nullptr, QStringLiteral("PhonebookPull"),
                                 QStringLiteral("データフォルダを使えません (%1)。\n"
                                                "作業フォルダに書き込みます。")
                                     .arg(error));
    }
    phonebookpull::TForm1 form(ImporterSettings::Load());
    form.show();
    return app.exec();
}
