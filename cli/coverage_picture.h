// cli/: the quendal-eqv command line: its commands, output formats and exit statuses.
#pragma once

#include "mapping_toolkit.h"

#include <QByteArray>
#include <QSize>

class QPainter;

// A coverage matrix drawn as a picture for a report or an e-mail: a row a company (its code
// and name), a column a kind (its page's caption), each cell coloured by its share on a
// sequential palette (light to dark blue, told apart by lightness, so colour-blind eyes read
// it too) with "mapped / total" and the share written in it.
class CoveragePicture {
public:
    explicit CoveragePicture(const Mapping::CoverageMatrix& matrix);

    QSize size() const;
    void paint(QPainter& painter) const;
    // The picture as SVG (its texts as text) or PNG. Throws Error with the reason in Spanish
    // when it cannot be drawn.
    QByteArray svg() const;
    QByteArray png() const;

private:
    const Mapping::CoverageMatrix& matrix_;
    int labelWidth_ = 0;
};
