/*
 * Holds the nine kinds in a static list that is built on the first call to all() and kept for the
 * program's life. The pointers and references that find and ofDataset return therefore stay valid.
 * Lookups scan the list in page order.
 */
#include "equivalence_kinds.h"

#include "errors.h"

QString EquivalenceKind::sourceIn(const QString& erpSchema) const {
    // For an ERP master such as BALDEPR with schema Q this gives Q.BALDEPR; a code-list view is
    // returned bare.
    return source == Source::ErpMaster ? erpSchema + QLatin1Char('.') + sourceTable : sourceTable;
}

namespace EquivalenceKinds {

const QList<EquivalenceKind>& all() {
    using S = EquivalenceKind::Source;
    const FieldType integer = FieldType::Integer;
    // Only the last three, the code-list views, set quendalCodeUnique; the others keep the false
    // default.
    static const QList<EquivalenceKind> kinds = {
        {"descuentos", "Descuento sobre Productos", "ODSDePr", "EQVDEPR", "NCODIEQVD", integer, 0,
         "NCODIDEPR", S::ErpMaster, "BALDEPR", "CNOMEDEPR", 50},
        {"variedades", "Variedad", "ODSVaRi", "EQVVARI", "NCODIEQVV", integer, 0, "NCODIVARI",
         S::ErpMaster, "BALVARI", "CNOMEVARI", 50},
        {"entidades", "Entidad", "ODSEnti", "EQVENTI", "NCODIEQVE", integer, 0, "NCODIENTI",
         S::ErpMaster, "CFGENTI", "CNOMEENTI", 50},
        {"localidades", "Localidad", "ODSLoca", "EQVLOCA", "NCODIEQVL", integer, 0, "NCODILOCA",
         S::ErpMaster, "CFGLOCA", "CNOMELOCA", 50},
        {"mercaderias", "Mercaderias", "ODSMerc", "EQVMERC", "NCODIEQVM", integer, 0, "NCODIMERC",
         S::ErpMaster, "FATMERC", "CNOMEMERC", 50},
        {"silos", "Silo", "ODSSilo", "EQVSILO", "NCODIEQVS", integer, 0, "NCODISILO", S::ErpMaster,
         "BALSILO", "CNOMESILO", 50},
        {"planes", "Plan. Financiación", "odsEQVPLFI", "EQVPLFI", "NCODIEQVP", FieldType::Text, 6,
         "NCODIPLFI", S::CodeListView, "V_CFGPLFI", "CNOMEPLFI", 30, true},
        {"departamentos", "Departamento", "odsEQVESTA", "EQVESTA", "NCODIEQVE", integer, 0,
         "NCODIESTA", S::CodeListView, "V_CFGESTA", "CNOMEESTA", 30, true},
        {"ciudades", "Ciudad", "odsEQVMUNI", "EQVMUNI", "NCODIEQVM", integer, 0, "NCODIMUNI",
         S::CodeListView, "V_CFGMUNI", "CNOMEMUNI", 30, true},
    };
    return kinds;
}

const EquivalenceKind* find(const QString& nameTableOrDataset) {
    for (const EquivalenceKind& kind : all()) {
        // Name, table and dataset are all tried, so "silos", "EQVSILO" and "odssilo" reach the
        // same kind. The first kind with a matching key wins.
        for (const QString& key : {kind.name, kind.table, kind.dataset}) {
            if (key.compare(nameTableOrDataset, Qt::CaseInsensitive) == 0)
                return &kind;
        }
    }
    return nullptr;
}

const EquivalenceKind& ofDataset(const QString& dataset) {
    const EquivalenceKind* kind = find(dataset);
    if (!kind)
        throw Error(QStringLiteral("No equivalence kind for %1").arg(dataset));
    return *kind;
}

} // namespace EquivalenceKinds
