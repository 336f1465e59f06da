// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include "field.h"

#include <QList>
#include <QString>

// The nine kinds of codes that are mapped, as the database holds them: one home for what
// the data module's datasets and the mapping toolkit both need to know.
struct EquivalenceKind {
    // Where the Quendal codes and their names come from.
    enum class Source {
        ErpMaster,   // a master table of the ERP schema, named with the ERP schema's name
        CodeListView // a code-list view of the integration schema
    };

    QString name;        // a short name for commands and files: "descuentos", "silos", ...
    QString caption;     // the page's caption: "Descuento sobre Productos", ...
    QString dataset;     // the data module's dataset: "ODSDePr", ...
    QString table;       // the equivalence table: "EQVDEPR", ...
    QString otherCode;   // the other system's code column: "NCODIEQVD", ...
    FieldType otherType; // integer, or text (financing plans)
    int otherSize;       // characters, for a text code
    QString quendalCode; // the Quendal code column, the same name in the source
    Source source;
    QString sourceTable; // "BALDEPR" (in the ERP schema), "V_CFGPLFI", ...
    QString sourceName;  // the name column of the source: "CNOMEDEPR", ...
    int nameSize;        // characters of the name as the datasets hold it
    // Besides the other system's code, the Quendal code too is mapped at most once for a
    // company (the unique keys of the tool's schema scripts).
    bool quendalCodeUnique = false;

    // The source as a statement names it: "<ERP schema>.BALDEPR", or the view alone.
    QString sourceIn(const QString& erpSchema) const;
};

namespace EquivalenceKinds {

// The nine kinds in the order of the pages.
const QList<EquivalenceKind>& all();
// The kind of that short name, table or dataset, in any case; nullptr when none.
const EquivalenceKind* find(const QString& nameTableOrDataset);
// The kind of a dataset name; throws Error when there is none (a programming error).
const EquivalenceKind& ofDataset(const QString& dataset);

} // namespace EquivalenceKinds
