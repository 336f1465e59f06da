// Writes the window's icon as the files a desktop's icon theme takes, at build time, so that
// the installed icon is the picture the window draws:
//   quendal-icon-files FOLDER   ->   FOLDER/<size>x<size>/apps/quendal-equivalencias.png
//                                    FOLDER/scalable/apps/quendal-equivalencias.svg
#include "pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: quendal-icon-files FOLDER\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString name = QStringLiteral("/quendal-equivalencias");
    // The window's own sizes, and those software centres and docks ask for.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root, QString::number(size));
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            Pictures::paintIcon(painter, size);
        }
        if (!QDir().mkpath(folder) || !pixmap.save(folder + name + QStringLiteral(".png"))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    // The same picture, drawn as paths.
    const QString scalable = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(scalable)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(scalable));
        return 1;
    }
    QSvgGenerator svg;
    svg.setFileName(scalable + name + QStringLiteral(".svg"));
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle(QStringLiteral("Equivalencias Quendal"));
    QPainter painter(&svg);
    painter.setRenderHint(QPainter::Antialiasing);
    Pictures::paintIcon(painter, 256);
    return painter.end() ? 0 : 1;
}
