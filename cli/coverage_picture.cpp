/*
 * Lays out a coverage matrix as one picture: a bold title band, then a header band with each
 * kind's caption, then a row per company with its label and a coloured cell per kind. The
 * constructor measures the label column once. size() derives the whole canvas from that width and
 * the fixed pixel constants, and paint() uses the same arithmetic, so the drawing fills the
 * reported size exactly. svg() and png() each paint onto their own target and return the encoded
 * bytes, throwing Error when drawing or encoding fails.
 */
#include "coverage_picture.h"

#include "coverage_colours.h"
#include "errors.h"
#include "spanish_text.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace {

// Pixel sizes shared by size() and paint(); changing one changes both the canvas and the grid.
constexpr int cellWidth = 120;
constexpr int cellHeight = 36;
constexpr int headerHeight = 64;
constexpr int titleHeight = 36;
constexpr int margin = 12;

// The row label as "code - name", used both to measure and to draw, so the measured width matches
// the drawn text.
QString companyLabel(const Mapping::Company& company) {
    return QStringLiteral("%1 - %2").arg(company.code).arg(company.name);
}

} // namespace

CoveragePicture::CoveragePicture(const Mapping::CoverageMatrix& matrix)
    : matrix_(matrix) {
    // Measured with a default QFont, the font paint() switches to before drawing company labels.
    // The column starts at the width of the "Empresa" heading, so it fits even with no companies.
    const QFontMetrics metrics{QFont()};
    labelWidth_ = metrics.horizontalAdvance(QStringLiteral("Empresa"));
    for (const Mapping::Company& company : matrix.companies)
        labelWidth_ = std::max(labelWidth_, metrics.horizontalAdvance(companyLabel(company)));
    // A margin on each side of the label: paint() draws labels in labelWidth_ - margin, leaving a
    // gap before the first cell.
    labelWidth_ += 2 * margin;
}

// With 3 kinds, 2 companies and labelWidth_ 200, this gives 12 + 200 + 360 + 12 = 584 by 12 + 36 +
// 64 + 72 + 12 = 196.
QSize CoveragePicture::size() const {
    return {margin + labelWidth_ + int(matrix_.kinds.size()) * cellWidth + margin,
            margin + titleHeight + headerHeight + int(matrix_.companies.size()) * cellHeight +
                margin};
}

void CoveragePicture::paint(QPainter& painter) const {
    // Fills the whole canvas first, because the RGB32 image png() paints on starts with
    // uninitialised pixels.
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
    painter.setPen(Qt::black);
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(margin, margin, size().width() - 2 * margin, titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Cobertura de las equivalencias por empresa y tipo"));
    const int top = margin + titleHeight;
    const int left = margin + labelWidth_;
    painter.drawText(QRect(margin, top, labelWidth_, headerHeight), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Empresa"));
    // Caption boxes are inset 4 pixels and bottom-aligned with word wrap, so a long caption grows
    // upward into the header band.
    for (qsizetype kind = 0; kind < matrix_.kinds.size(); ++kind)
        painter.drawText(
            QRect(left + int(kind) * cellWidth + 4, top, cellWidth - 8, headerHeight - 4),
            Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, matrix_.kinds.at(kind)->caption);
    // Back to the regular font for labels and cell numbers after the bold title and captions.
    painter.setFont(QFont());
    for (qsizetype row = 0; row < matrix_.companies.size(); ++row) {
        const int y = top + headerHeight + int(row) * cellHeight;
        painter.setPen(Qt::black);
        painter.drawText(QRect(margin, y, labelWidth_ - margin, cellHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, companyLabel(matrix_.companies.at(row)));
        for (qsizetype kind = 0; kind < matrix_.kinds.size(); ++kind) {
            const QRect cell(left + int(kind) * cellWidth, y, cellWidth, cellHeight);
            const double share = matrix_.share(row, kind);
            painter.fillRect(cell, CoverageColours::of(share));
            painter.setPen(QColor(0xdd, 0xdd, 0xdd));
            // Shrunk by one pixel so that the 1-pixel border stays inside the cell rather than
            // spilling onto its neighbour.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            // Dark cells take light text, light ones dark: the numbers read on every cell.
            painter.setPen(CoverageColours::textOver(share));
            // With 12 of 40 codes mapped and a share of 0.3, the cell reads the two counts over
            // "30 %", rounded by qRound.
            painter.drawText(cell, Qt::AlignCenter,
                             QStringLiteral("%1 / %2\n%3 %")
                                 .arg(SpanishText::number(matrix_.mapped.at(row).at(kind)),
                                      SpanishText::number(matrix_.codes.at(kind)))
                                 .arg(qRound(share * 100)));
        }
    }
}

QByteArray CoveragePicture::svg() const {
    QBuffer out;
    // The buffer must be open before the generator writes into it; the output accumulates in
    // memory.
    out.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(size());
    // The view box equals the pixel size, so SVG units map one to one onto paint()'s coordinates.
    svg.setViewBox(QRect(QPoint(0, 0), size()));
    svg.setTitle(QStringLiteral("Cobertura de las equivalencias"));
    QPainter painter;
    if (!painter.begin(&svg))
        throw Error(QStringLiteral("No se pudo dibujar el SVG."));
    paint(painter);
    // Ending the painter finishes the SVG document in the buffer; reading it before this would
    // return an unfinished document.
    painter.end();
    return out.data();
}

QByteArray CoveragePicture::png() const {
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    paint(painter);
    // The painter is ended before saving, so every painted pixel is in the image when it is
    // encoded.
    painter.end();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        throw Error(QStringLiteral("No se pudo dibujar la imagen PNG."));
    return out.data();
}
