#include "importer/sources/importersettings.h"
#include "importer/ui/importform.h"

#include "common/commandline.h"
#include "common/datafolder.h"
#include "common/desktop/translations.h"

#include <QApplication>
#include <QMessageBox>

// PhonebookPull: signs in, downloads the contacts feed and writes the address book (or XML,
// CSV, TSV) into the working directory, or into RingWatch's data folder when the menu entry
// starts it (--data-folder), where RingWatch started by a launcher reads address.lst.
int main(int argc, char* argv[]) {
    const ProgramHelp help{"PhonebookPull",
                           "Takes contacts from a vCard file, a CardDAV address book or a "
                           "Google account and writes RingWatch's address book address.lst "
                           "(or XML, CSV, TSV).",
                           "  --data-folder write into ~/.local/share/BRINDLEAF/RingWatch, where "
                           "RingWatch\n                started by a launcher reads address.lst\n",
                           {"--data-folder"}};
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv, help))
        return *answered;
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
