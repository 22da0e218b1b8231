#include "importer/importersettings.h"
#include "importer/importform.h"

#include <QApplication>

// PhonebookPull: signs in, downloads the contacts feed and writes the address book (or XML,
// CSV, TSV) into the working directory.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("PhonebookPull"));
    phonebookpull::TForm1 form(ImporterSettings::Load());
    form.show();
    return app.exec();
}
