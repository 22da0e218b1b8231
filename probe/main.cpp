#include "probe/probeform.h"

#include "common/commandline.h"
#include "common/desktop/translations.h"

#include <QApplication>

// CallProbe: one window that broadcasts a syslog-style test call line.
int main(int argc, char* argv[]) {
    const ProgramHelp help{"CallProbe",
                           "Broadcasts one syslog-style test call line, so that every RingWatch "
                           "on the network segment can be tried without a real call.",
                           "",
                           {}};
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv, help))
        return *answered;
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("CallProbe"));
    LoadQtTranslations(); // Qt's own buttons and dialogs in the user's language
    callprobe::TForm1 form;
    form.show();
    return app.exec();
}
