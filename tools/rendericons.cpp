// Renders an SVG icon to the PNG sizes of the hicolor icon theme:
// rendericons <icon.svg> <name> <theme folder>  →  <theme>/<n>x<n>/apps/<name>.png
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

int main(int argc, char* argv[]) {
    // argc counts the program's own name. Wrong usage exits with 2, a failed rendering with 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: rendericons <icon.svg> <name> <theme folder>\n");
        return 2;
    }
    // Set before the application object, which loads the platform plugin as it is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QIcon icon(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString theme = QString::fromLocal8Bit(argv[3]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // %2 is filled in twice: size 48 gives <theme>/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        QDir().mkpath(folder);
        const QPixmap pixmap = icon.pixmap(size, size);
        // An unreadable icon shows up here as a null pixmap, an uncreated folder as a failed save.
        // Sizes already written stay.
        if (pixmap.isNull() || !pixmap.save(folder + u'/' + name + QStringLiteral(".png"))) {
            std::fprintf(stderr, "rendericons: cannot render %s at %d px\n", argv[1], size);
            return 1;
        }
    }
    return 0;
}
