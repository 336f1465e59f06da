#include "coverage_colours.h"

#include <algorithm>

namespace CoverageColours {

QColor of(double share) {
    // Through the palette's middle: #f7fbff for nothing mapped, #6baed6 for half, #08306b for
    // everything.
    const double t = std::clamp(share, 0.0, 1.0);
    const QColor from = t <= 0.5 ? QColor(0xf7, 0xfb, 0xff) : QColor(0x6b, 0xae, 0xd6);
    const QColor to = t <= 0.5 ? QColor(0x6b, 0xae, 0xd6) : QColor(0x08, 0x30, 0x6b);
    const double u = t <= 0.5 ? t * 2 : (t - 0.5) * 2;
    const auto mix = [u](int a, int b) {
        return int(a + (b - a) * u + 0.5);
    };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

QColor textOver(double share) {
    return share > 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace CoverageColours
