/*
 * Draws the program's pictures with QPainter at run time: the window icon, the logo and the two
 * plug pictures. iconImage renders paintIcon into a transparent square pixmap, and both windowIcon
 * and logo build on it. connectPicture and disconnectPicture share plug and differ only in colour
 * and in whether the two halves touch. The two colour constants are shared by the icon, the logo
 * and the connect picture.
 */
#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Pictures {
namespace {

const QColor brandBlue(0x1F, 0x4E, 0x8C);
const QColor brandGreen(0x3C, 0x9A, 0x3C);

// Filling with transparent keeps the corners outside the rounded squares see-through. Antialiasing
// is set here because paintIcon leaves render hints to its caller.
QPixmap iconImage(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, size);
    return pixmap;
}

// Draws two rounded blocks with two prongs between them on a 32 x 32 square. With joined false,
// the gap of 5 pulls each block 2.5 pixels away from the centre: the left block spans 2 to 11.5,
// the right 20.5 to 30, and the prongs run from 11.5 to 20.5. Joined, the blocks end at 14 and 18
// and the prongs just bridge them.
QPixmap plug(const QColor& colour, bool joined) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const int gap = joined ? 0 : 5;
    painter.drawRoundedRect(QRectF(2, 10, 12 - gap / 2.0, 12), 3, 3);
    painter.drawRoundedRect(QRectF(18 + gap / 2.0, 10, 12 - gap / 2.0, 12), 3, 3);
    painter.setPen(QPen(colour.darker(130), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(14 - gap / 2.0, 13), QPointF(18 + gap / 2.0, 13));
    painter.drawLine(QPointF(14 - gap / 2.0, 19), QPointF(18 + gap / 2.0, 19));
    return pixmap;
}

} // namespace

// Two linked squares: a code of one system standing for a code of the other.
void paintIcon(QPainter& painter, qreal size) {
    // Every coordinate is in sixteenths of the size, so the picture scales. At 32 pixels a unit is
    // 2, so each square is 18 pixels and the two overlap by 3 units, or 6 pixels.
    const qreal unit = size / 16.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(brandBlue);
    painter.drawRoundedRect(QRectF(0.5 * unit, 0.5 * unit, 9 * unit, 9 * unit), unit, unit);
    painter.setBrush(brandGreen);
    painter.drawRoundedRect(QRectF(6.5 * unit, 6.5 * unit, 9 * unit, 9 * unit), unit, unit);
    // The line width never drops below one pixel. Below about 11 pixels, where 1.4 units would be
    // thinner than that, the white marks still show.
    painter.setPen(QPen(Qt::white, std::max(1.0, 1.4 * unit), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(3 * unit, 5 * unit), QPointF(7 * unit, 5 * unit));
    painter.drawLine(QPointF(9 * unit, 11 * unit), QPointF(13 * unit, 11 * unit));
    painter.drawLine(QPointF(6 * unit, 3.5 * unit), QPointF(7 * unit, 5 * unit));
    painter.drawLine(QPointF(10 * unit, 12.5 * unit), QPointF(9 * unit, 11 * unit));
}

QIcon windowIcon() {
    QIcon icon;
    // Each size is drawn afresh rather than scaled from one image, so every pixmap gets its own
    // antialiased edges. QIcon then chooses among them by size.
    for (int size : {16, 24, 32, 48, 256})
        icon.addPixmap(iconImage(size));
    return icon;
}

QPixmap logo() {
    QPixmap pixmap(500, 138);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 120-pixel icon sits 9 pixels from the top, which leaves 9 pixels below it in the
    // 138-pixel height.
    painter.drawPixmap(8, 9, iconImage(120));
    QFont name(QStringLiteral("Tahoma"));
    name.setPixelSize(64);
    name.setBold(true);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    painter.setFont(name);
    painter.setPen(brandBlue);
    painter.drawText(QRect(142, 10, 358, 78), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("QUENDAL"));
    QFont tagline(QStringLiteral("Tahoma"));
    tagline.setPixelSize(24);
    painter.setFont(tagline);
    painter.setPen(brandGreen.darker(120));
    painter.drawText(QRect(146, 86, 354, 40), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Integración Otros Sistemas"));
    return pixmap;
}

QPixmap connectPicture() {
    return plug(brandGreen, true);
}

QPixmap disconnectPicture() {
    return plug(QColor(0xB0, 0x30, 0x30), false);
}

} // namespace Pictures
