// Writes the window's icon as the PNG files a desktop's icon theme takes, at build time, so
// that the installed icon is the picture the window draws:
//   quendal-icon-files FOLDER   ->   FOLDER/<size>x<size>/apps/quendal-equivalencias.png
#include "pictures.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: quendal-icon-files FOLDER\n", stderr);
        return 2;
    }
    const QIcon icon = Pictures::windowIcon();
    for (const QSize& size : icon.availableSizes()) {
        const QString folder =
            QStringLiteral("%1/%2x%3/apps")
                .arg(QString::fromLocal8Bit(argv[1]), QString::number(size.width()),
                     QString::number(size.height()));
        if (!QDir().mkpath(folder) ||
            !icon.pixmap(size).save(folder + QStringLiteral("/quendal-equivalencias.png"))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
