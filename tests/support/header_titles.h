#pragma once

#include <QHeaderView>
#include <QImage>
#include <QStringList>

// The titles of a header too wide for their columns whose beginning does not show: for
// each, the left part of the column as shown is compared with the same part once the
// column is wide enough for the whole title. The columns keep their widths.
inline QStringList titlesCutAtTheirStart(QHeaderView* header, int* tooWide = nullptr) {
    QStringList cut;
    for (int section = 0; section < header->count(); ++section) {
        const QString title =
            header->model()->headerData(section, header->orientation()).toString();
        const int width = header->sectionSize(section);
        const int needed = header->fontMetrics().horizontalAdvance(title) + 16;
        if (header->isSectionHidden(section) || width >= needed || width < 12)
            continue;
        if (tooWide)
            ++*tooWide;
        const auto leftPart = [&] {
            const QRect area(header->sectionViewportPosition(section), 0, width - 6,
                             header->height());
            return header->grab(area).toImage();
        };
        const QImage shown = leftPart();
        const QHeaderView::ResizeMode mode = header->sectionResizeMode(section);
        header->setSectionResizeMode(section, QHeaderView::Interactive);
        header->resizeSection(section, needed);
        const QImage whole = leftPart();
        header->resizeSection(section, width);
        header->setSectionResizeMode(section, mode);
        if (shown != whole)
            cut << title;
    }
    return cut;
}
