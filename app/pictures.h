// app/: the window and its start-up.
#pragma once

#include <QIcon>
#include <QPixmap>

class QPainter;

// The program's own pictures, drawn rather than shipped.
namespace Pictures {

// The window icon: 16, 24, 32, 48 and 256 pixels square.
QIcon windowIcon();
// Paints the icon's picture into a square of `size` at the painter's origin, on any device
// (a pixmap of any size, a scalable drawing).
void paintIcon(QPainter& painter, qreal size);
// The logo of the connection panel, 500 x 138 pixels.
QPixmap logo();
// The 32 x 32 pictures of "Conectar" and "Desconectar".
QPixmap connectPicture();
QPixmap disconnectPicture();

} // namespace Pictures
