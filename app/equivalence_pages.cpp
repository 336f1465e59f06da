/*
 * Builds the nine equivalence pages from two table-driven layouts and records, for each, its page,
 * dataset, grid and tab order. The six two-edit pages bind two edits to a source and show the
 * source's visible fields in a grid sized in characters. The three lookup pages bind an edit and a
 * lookup combo box and show fixed columns fitted to the grid's width. Every editor starts disabled
 * and is collected in editors so the window can switch them together. The named page members are
 * read from pages by position.
 */
#include "equivalence_pages.h"

#include "data_bound_edit.h"
#include "dataset_grid.h"
#include "lookup_combo_box.h"
#include "modulo_dados.h"
#include "page_control.h"
#include "widgets.h"

#include <QLabel>

namespace {

const QString otherCodeCaption = QStringLiteral("Código Otro Sistema");
const QString quendalCodeCaption = QStringLiteral("Código Quendal");

// The page is created without a parent and handed to the page control, in the order the pages are
// made.
QWidget* newPage(PageControl* pages, const QString& name, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(name);
    pages->addPage(page, caption);
    return page;
}

QLabel* pageLabel(const QString& name, const QString& caption, const QRect& geometry,
                  QWidget* page) {
    auto* label = new QLabel(caption, page);
    label->setObjectName(name);
    label->setFont(tahoma(8));
    // As wide as its caption needs in this font, from where it was placed.
    label->move(geometry.topLeft());
    // The label is never narrower than the width it was placed with.
    label->resize(std::max(geometry.width(), label->sizeHint().width()),
                  label->sizeHint().height());
    QPalette maroon = label->palette();
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    label->setPalette(maroon);
    return label;
}

DataBoundEdit* edit(const QString& name, DataSource& source, const QString& field,
                    const QRect& geometry, QWidget* page) {
    auto* result = new DataBoundEdit(name, source, field, page);
    result->setGeometry(geometry);
    result->setFont(tahoma(8));
    result->setFocusPolicy(Qt::StrongFocus);
    // Editors start disabled; the window enables them through the editors list.
    result->setEnabled(false);
    return result;
}

// Pages 1 to 6: two labelled edits over a grid of the dataset's visible fields.
struct TwoEdits {
    // The labels, edits and fields come in pairs: index 0 goes with the first caption and the left
    // edit, index 1 with the second caption and the right edit.
    const char* page;
    const char* caption;
    const char* labels[2];
    const char* edits[2];
    const char* fields[2];
    const char* grid;
};

EquivalencePage twoEditPage(PageControl* pages, const TwoEdits& layout, DataSource& source,
                            QList<QWidget*>& editors) {
    QWidget* page = newPage(pages, QLatin1String(layout.page), QString::fromUtf8(layout.caption));
    QLabel* first =
        pageLabel(QLatin1String(layout.labels[0]), otherCodeCaption, QRect(16, 8, 98, 13), page);
    QLabel* second =
        pageLabel(QLatin1String(layout.labels[1]), quendalCodeCaption, QRect(168, 8, 71, 13), page);
    DataBoundEdit* other = edit(QLatin1String(layout.edits[0]), source,
                                QLatin1String(layout.fields[0]), QRect(16, 24, 134, 21), page);
    DataBoundEdit* quendal = edit(QLatin1String(layout.edits[1]), source,
                                  QLatin1String(layout.fields[1]), QRect(168, 24, 134, 21), page);
    // A label's mnemonic moves the focus to its edit.
    first->setBuddy(other);
    second->setBuddy(quendal);
    auto* grid = new DatasetGrid(QLatin1String(layout.grid), source,
                                 DatasetTableModel::visibleFields(source.dataSet()),
                                 DatasetGrid::Widths::Characters, true, page);
    grid->setGeometry(0, 59, 759, 259);
    editors << other << quendal;
    // Tab order on these pages: the two edits, then the grid.
    return {page, &source.dataSet(), grid, {other, quendal, grid}};
}

// Pages 7 to 9: an edit and a lookup box over a grid of fixed columns.
struct EditAndLookup {
    const char* page;
    const char* caption;
    const char* labels[2];
    const char* edit;
    const char* editField;
    int editLeft;
    const char* lookup;
    const char* keyField;
    // These are the columns of the lookup's drop-down list; gridColumns carry field names and
    // design widths in pixels.
    QList<ModelColumn> listColumns;
    bool synchronised;
    const char* grid;
    QList<ModelColumn> gridColumns;
    // Chooses between the two tab orders built in lookupPage.
    bool lookupFirstInTabOrder;
};

EquivalencePage lookupPage(PageControl* pages, const EditAndLookup& layout, DataSource& source,
                           DataSource& list, QList<QWidget*>& editors) {
    QWidget* page = newPage(pages, QLatin1String(layout.page), QString::fromUtf8(layout.caption));
    pageLabel(QLatin1String(layout.labels[0]), otherCodeCaption, QRect(16, 16, 98, 13), page);
    pageLabel(QLatin1String(layout.labels[1]), quendalCodeCaption, QRect(320, 16, 71, 13), page);
    DataBoundEdit* other = edit(QLatin1String(layout.edit), source, QLatin1String(layout.editField),
                                QRect(layout.editLeft, 13, 121, 21), page);
    auto* lookup = new LookupComboBox(QLatin1String(layout.lookup), page);
    lookup->setGeometry(397, 13, 236, 21);
    lookup->setFont(tahoma(8));
    lookup->setFocusPolicy(Qt::StrongFocus);
    lookup->setEnabled(false);
    lookup->setList(list, QLatin1String(layout.keyField), layout.listColumns, 0,
                    layout.synchronised);
    // The lookup writes into the source's field of the same name as the list's key field.
    lookup->bindField(source, QLatin1String(layout.keyField));
    auto* grid = new DatasetGrid(QLatin1String(layout.grid), source, layout.gridColumns,
                                 DatasetGrid::Widths::FittedPixels, false, page);
    grid->setGeometry(0, 43, 759, 275);
    editors << other << lookup;
    // The edit is always last; the lookup comes either before or after the grid.
    const QList<QWidget*> order = layout.lookupFirstInTabOrder
                                      ? QList<QWidget*>{lookup, grid, other}
                                      : QList<QWidget*>{grid, lookup, other};
    return {page, &source.dataSet(), grid, order};
}

} // namespace

EquivalencePages::EquivalencePages(PageControl* control, TModuloDados& m) {
    const TwoEdits twoEdits[] = {
        {"tsDescProdutos",
         "Descuento sobre Productos",
         {"Label1", "Label2"},
         {"dbedtNCODIEQVD", "dbedtNCODIDEPR"},
         {"NCODIEQVD", "NCODIDEPR"},
         "dbgrdProd"},
        {"tsVariedad",
         "Variedad",
         {"lbl1", "lbl2"},
         {"dbedtNCODIEQVV", "dbedtNCODIVARI"},
         {"NCODIEQVV", "NCODIVARI"},
         "dbgrdVariedad"},
        {"tsEntidad",
         "Entidad",
         {"lbl3", "lbl4"},
         {"dbedtNCODIEQVE", "dbedtNCODIENTI"},
         {"NCODIEQVE", "NCODIENTI"},
         "dbgrdEntidad"},
        {"tsLocalidad",
         "Localidad",
         {"lbl5", "lbl6"},
         {"dbedtNCODIEQVL", "dbedtNCODILOCA"},
         {"NCODIEQVL", "NCODILOCA"},
         "dbgrdLocalidad"},
        {"tsMercaderia",
         "Mercaderias",
         {"lbl7", "lbl8"},
         {"dbedtNCODIEQVM", "dbedtNCODIMERC"},
         {"NCODIEQVM", "NCODIMERC"},
         "dbgrdMercadoria"},
        {"tsSilo",
         "Silo",
         {"lbl9", "lbl10"},
         {"dbedtNCODIEQVS", "dbedtNCODISILO"},
         {"NCODIEQVS", "NCODISILO"},
         "dbgrdSilo"},
    };
    // The sources are paired by position with the twoEdits entries; the loop's count of six
    // matches both arrays.
    DataSource* twoEditSources[] = {&m.dsDePr, &m.dsVaRi, &m.dsEnti,
                                    &m.dsLoca, &m.dsMerc, &m.dsSilo};
    for (int i = 0; i < 6; ++i)
        pages << twoEditPage(control, twoEdits[i], *twoEditSources[i], editors);

    // These widths are proportions for FittedPixels. The field is empty here and filled in by with
    // for each page.
    const ModelColumn equivalent{QString(), QStringLiteral("Cód. Equivalente"), 94};
    const ModelColumn quendal{QString(), QStringLiteral("Cód. Quendal"), 75};
    const ModelColumn description{QString(), QStringLiteral("Descripción Quendal"), 320};
    const ModelColumn selvarin{QString(), QStringLiteral("Descripción Selvarin"), 268};
    // Takes the column by value, so each page gets its own copy with its field set.
    const auto with = [](ModelColumn column, const char* field) {
        column.field = QLatin1String(field);
        return column;
    };
    // This page's list has one column, and the grid comes first in its tab order.
    pages << lookupPage(control,
                        {"tabPlanoFin",
                         "Plan. Financiación",
                         {"Label3", "Label4"},
                         "dbedtNCODIEQVP",
                         "NCODIEQVP",
                         118,
                         "codPlfiQuendal",
                         "NCODIPLFI",
                         {{QStringLiteral("DESCRICAO"), QString()}},
                         false,
                         "cxgrdPlfi",
                         {with(equivalent, "NCODIEQVP"), with(quendal, "NCODIPLFI"),
                          with(description, "CNOMEPLFI")},
                         false},
                        m.dsEQVPLFI, m.dsodsV_CFGPLFI, editors);
    // This page and the next list two columns and put the lookup first in the tab order.
    pages << lookupPage(
        control,
        {"tabDepartamento",
         "Departamento",
         {"Label5", "Label6"},
         "dbedtNCODIEQVDE",
         "NCODIEQVE",
         120,
         "codDepaQuendal",
         "NCODIESTA",
         {{QStringLiteral("CNOMEESTA"), QString()}, {QStringLiteral("NCODIESTA"), QString()}},
         true,
         "cxGrid1",
         {with(equivalent, "NCODIEQVE"), with(selvarin, "CDESCSVES"), with(quendal, "NCODIESTA"),
          with(description, "CNOMEESTA")},
         true},
        m.dsEQVESTA, m.dsV_CFGESTA, editors);
    pages << lookupPage(
        control,
        {"tabCiudad",
         "Ciudad",
         {"Label7", "Label8"},
         "dbedtNCODIEQVMU",
         "NCODIEQVM",
         118,
         "codCidaQuendal",
         "NCODIMUNI",
         {{QStringLiteral("CNOMEMUNI"), QString()}, {QStringLiteral("NCODIMUNI"), QString()}},
         true,
         "cxGrid2",
         {with(equivalent, "NCODIEQVM"), with(selvarin, "CDESCSVMU"), with(quendal, "NCODIMUNI"),
          with(description, "CNOMEMUNI")},
         true},
        m.dsEQVMUNI, m.dsV_CFGMUNI, editors);

    // The named members depend on the order of appending: the six two-edit pages first, then the
    // three lookup pages.
    tsDescProdutos = pages.at(0).page;
    tsVariedad = pages.at(1).page;
    tsEntidad = pages.at(2).page;
    tsLocalidad = pages.at(3).page;
    tsMercaderia = pages.at(4).page;
    tsSilo = pages.at(5).page;
    tabPlanoFin = pages.at(6).page;
    tabDepartamento = pages.at(7).page;
    tabCiudad = pages.at(8).page;
}

// A linear search by page widget; a page not built here yields nullptr.
const EquivalencePage* EquivalencePages::find(const QWidget* page) const {
    for (const EquivalencePage& entry : pages) {
        if (entry.page == page)
            return &entry;
    }
    return nullptr;
}

// Concatenates each page's tab order in page order.
QList<QWidget*> EquivalencePages::tabOrder() const {
    QList<QWidget*> order;
    for (const EquivalencePage& entry : pages)
        order << entry.tabOrder;
    return order;
}
