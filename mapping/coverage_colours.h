// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include <QColor>

// How a share of a kind's codes mapped is coloured wherever coverage is drawn: ColorBrewer's
// sequential "Blues", light for nothing mapped and dark for everything, which colour-blind
// users tell apart by lightness; the numbers are always written over it.
namespace CoverageColours {

// The colour of a share from 0 to 1 (clamped).
QColor of(double share);
// The colour of text written over that colour: white over the dark half, black otherwise.
QColor textOver(double share);

} // namespace CoverageColours
