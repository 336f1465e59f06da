// app/: the window and its start-up.
#pragma once

#include <QList>

class Dataset;
class DatasetGrid;
class PageControl;
class QWidget;
class TModuloDados;

// One page of equivalences: the page, its dataset and its controls in tab order.
struct EquivalencePage {
    QWidget* page = nullptr;
    Dataset* dataset = nullptr;
    DatasetGrid* grid = nullptr;
    QList<QWidget*> tabOrder;
};

// The nine equivalence pages, added to the page control in their order.
struct EquivalencePages {
    EquivalencePages(PageControl* pages, TModuloDados& moduloDados);

    QWidget* tsDescProdutos;
    QWidget* tsVariedad;
    QWidget* tsEntidad;
    QWidget* tsLocalidad;
    QWidget* tsMercaderia;
    QWidget* tsSilo;
    QWidget* tabPlanoFin;
    QWidget* tabDepartamento;
    QWidget* tabCiudad;

    QList<EquivalencePage> pages;
    // The eighteen editors, in the order in which they are switched.
    QList<QWidget*> editors;

    // The page's entry, or nullptr for a page that is not an equivalence page.
    const EquivalencePage* find(const QWidget* page) const;
    QList<QWidget*> tabOrder() const;
};
