// app/: the window and its start-up.
#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own pictures, drawn rather than shipped.
namespace Pictures {

// The window icon: 16, 24, 32, 48 and 256 pixels square.
QIcon windowIcon();
// The logo of the connection panel, 500 x 138 pixels.
QPixmap logo();
// The 32 x 32 pictures of "Conectar" and "Desconectar".
QPixmap connectPicture();
QPixmap disconnectPicture();

} // namespace Pictures
