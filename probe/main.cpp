#include "probe/probeform.h"

#include "common/desktop/translations.h"

#include <QApplication>

// CallProbe: one window that broadcasts a syslog-style test call line.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("CallProbe"));
    LoadQtTranslations(); // Qt's own buttons and dialogs in the user's language
    callprobe::TForm1 form;
    form.show();
    return app.exec();
}
