#include "probe/probeform.h"

#include <QApplication>

// CallProbe: one window that broadcasts a syslog-style test call line.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("CallProbe"));
    callprobe::TForm1 form;
    form.show();
    return app.exec();
}
