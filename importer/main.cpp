#include "importer/importersettings.h"
#include "importer/importform.h"

#include "common/desktop/translations.h"

#include <QApplication>

// PhonebookPull: signs in, downloads the contacts feed and writes the address book (or XML,
// CSV, TSV) into the working directory.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("PhonebookPull"));
    LoadQtTranslations(); // Qt's own buttons and dialogs in the user's language
    phonebookpull::TForm1 form(ImporterSettings::Load());
    form.show();
    return app.exec();
}
