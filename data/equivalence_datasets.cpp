/*
 * Builds the thirteen dataset definitions out of the equivalence kinds. Six kinds go through
 * described, which selects every column of the equivalence table and adds the Quendal name through
 * a subquery on :USUARIO_LOGADO, a substituted schema name. Three go through joined, which pairs
 * the table with its code-list view, and three lookups list the view's codes not yet mapped. Each
 * shape finds its kind through EquivalenceKinds::ofDataset, so a dataset name missing from the
 * kinds throws Error as its definition is built. Every statement except odsEmpresa's filters on
 * the :NCODIEMPR company variable.
 */
#include "equivalence_datasets.h"

#include "equivalence_kinds.h"

namespace EquivalenceDatasets {
namespace {

// The company column and the bind variable share this name, so the field and the :NCODIEMPR
// placeholder line up.
const QString company = QStringLiteral("NCODIEMPR");
// Declared as a substitution variable, unlike the integer company: its value names the schema in
// :USUARIO_LOGADO.<table>.
const QString schemaName = QStringLiteral("USUARIO_LOGADO");

// A dataset that lists one company's equivalences with the Quendal description read
// from the ERP master table. Widths in characters: 0 where the field sets none.
DatasetDefinition described(const EquivalenceKind& kind, const QStringList& descriptionLines,
                            bool companyFirst, int otherWidth = 0, int quendalWidth = 0) {
    const QString& table = kind.table;
    DatasetDefinition def;
    def.name = kind.dataset;
    def.updatingTable = table;
    def.statementLines = QStringList{QStringLiteral("SELECT %1.ROWID,").arg(table),
                                     QStringLiteral("       %1.*,").arg(table)} +
                         descriptionLines +
                         QStringList{QStringLiteral("  FROM %1").arg(table),
                                     QStringLiteral(" WHERE %1.NCODIEMPR = :NCODIEMPR").arg(table)};
    // DESC_QUENDAL comes from the subquery, so it is read-only, not required, and sized by the
    // kind's name length.
    def.fields = {
        FieldDef::integer(kind.otherCode, true)
            .label(QStringLiteral("Código Otro Sistema"))
            .width(otherWidth),
        FieldDef::integer(kind.quendalCode, true)
            .label(QStringLiteral("Código Quendal"))
            .width(quendalWidth),
        FieldDef::integer(company, true).hidden(),
        FieldDef::text(QStringLiteral("DESC_QUENDAL"), kind.nameSize, false)
            .label(QStringLiteral("Desc. Quendal"))
            .readOnlyField(),
    };
    // Both branches declare the same two variables; only their order differs.
    if (companyFirst)
        def.variables = {{company, VariableKind::Integer},
                         {schemaName, VariableKind::Substitution}};
    else
        def.variables = {{schemaName, VariableKind::Substitution},
                         {company, VariableKind::Integer}};
    return def;
}

// The description subquery, through the alias T.
QStringList aliasedDescription(const EquivalenceKind& kind) {
    // For ODSDePr this gives (SELECT T.CNOMEDEPR FROM :USUARIO_LOGADO.BALDEPR T WHERE T.NCODIDEPR
    // = EQVDEPR.NCODIDEPR) DESC_QUENDAL. The Quendal code column has the same name in both tables,
    // so %1 fills both sides.
    return {QStringLiteral("       (SELECT T.%1").arg(kind.sourceName),
            QStringLiteral("          FROM :USUARIO_LOGADO.%1 T").arg(kind.sourceTable),
            QStringLiteral("         WHERE T.%1 = %2.%1) DESC_QUENDAL")
                .arg(kind.quendalCode, kind.table)};
}

DatasetDefinition describedThroughAlias(const QString& dataset, bool companyFirst,
                                        int otherWidth = 0, int quendalWidth = 0) {
    const EquivalenceKind& kind = EquivalenceKinds::ofDataset(dataset);
    return described(kind, aliasedDescription(kind), companyFirst, otherWidth, quendalWidth);
}

// A company's equivalences joined with the name from a code-list view.
DatasetDefinition joined(const QString& dataset, bool companyVisible) {
    const EquivalenceKind& kind = EquivalenceKinds::ofDataset(dataset);
    const QString& table = kind.table;
    const QString& view = kind.sourceTable;
    const QString& code = kind.quendalCode;
    DatasetDefinition def;
    def.name = kind.dataset;
    def.updatingTable = table;
    // The columns are listed one by one, and the name comes from a join with the view, so an
    // equivalence whose code is missing from the view is not listed.
    def.statementLines = {
        QStringLiteral("SELECT %1.ROWID,").arg(table),
        QStringLiteral("       %1.%2,").arg(table, code),
        QStringLiteral("       %1.%2,").arg(table, kind.otherCode),
        QStringLiteral("       %1.%2,").arg(view, kind.sourceName),
        QStringLiteral("       %1.NCODIEMPR").arg(table),
        QStringLiteral("  FROM %1, %2").arg(table, view),
        QStringLiteral(" WHERE %1.%3 = %2.%3").arg(table, view, code),
        QStringLiteral("   AND %1.NCODIEMPR = :NCODIEMPR").arg(table),
    };
    // hidden() changes the field in place, so companyField cannot be const like otherField.
    FieldDef companyField = FieldDef::integer(company, true);
    if (!companyVisible)
        companyField.hidden();
    // Only the financing plans have a text code from the other system, six characters long.
    const FieldDef otherField = kind.otherType == FieldType::Text
                                    ? FieldDef::text(kind.otherCode, kind.otherSize, true)
                                    : FieldDef::integer(kind.otherCode, true);
    def.fields = {FieldDef::integer(code, true), otherField,
                  FieldDef::text(kind.sourceName, kind.nameSize, false), companyField};
    // Only the company is declared: the view is named bare, with no schema to substitute.
    def.variables = {{company, VariableKind::Integer}};
    return def;
}

// The view's codes that have no equivalence yet for the company, for a lookup list.
DatasetDefinition lookup(const QString& dataset, const QString& kindDataset) {
    const EquivalenceKind& kind = EquivalenceKinds::ofDataset(kindDataset);
    const QString& v = kind.sourceTable;
    const QString& t = kind.table;
    const QString& code = kind.quendalCode;
    const QString& name = kind.sourceName;
    DatasetDefinition def;
    // The lookup keeps its own name but takes its columns from the kind of its equivalence
    // dataset. It sets no updating table.
    def.name = dataset;
    def.statementLines = {
        QStringLiteral("SELECT %1,").arg(code),
        QStringLiteral("       %1,").arg(name),
        QStringLiteral("       (LPAD(%1, 3, 0) || ' ' || %2) DESCRICAO").arg(code, name),
        QStringLiteral("  FROM %1").arg(v),
        QStringLiteral(" WHERE NOT EXISTS (SELECT NULL"),
        QStringLiteral("          FROM %1").arg(t),
        QStringLiteral("         WHERE %1.%3 = %2.%3").arg(t, v, code),
        QStringLiteral("           AND %1.NCODIEMPR = :NCODIEMPR)").arg(t),
        QStringLiteral(" ORDER BY %1").arg(name),
    };
    // DESCRICAO is the code padded to three characters, a blank, then the name: code 7 with name X
    // gives "007 X". That adds four characters, so the size is nameSize + 4, which is 34 for the
    // views' 30.
    def.fields = {FieldDef::integer(code, true), FieldDef::text(name, kind.nameSize, true),
                  FieldDef::text(QStringLiteral("DESCRICAO"), kind.nameSize + 4, false)};
    def.variables = {{company, VariableKind::Integer}};
    return def;
}

} // namespace

// The plans keep the company column visible; the departments and cities hide it.
DatasetDefinition odsEQVPLFI() {
    return joined(QStringLiteral("odsEQVPLFI"), true);
}

DatasetDefinition ODSDePr() {
    return describedThroughAlias(QStringLiteral("ODSDePr"), false, 20, 15);
}

DatasetDefinition ODSVaRi() {
    // The one subquery that names the master table itself instead of an alias.
    return described(EquivalenceKinds::ofDataset(QStringLiteral("ODSVaRi")),
                     {QStringLiteral("       (SELECT BALVARI.CNOMEVARI"),
                      QStringLiteral("          FROM :USUARIO_LOGADO.BALVARI"),
                      QStringLiteral("         WHERE BALVARI.NCODIVARI = EQVVARI.NCODIVARI) "
                                     "DESC_QUENDAL")},
                     false);
}

DatasetDefinition ODSEnti() {
    return describedThroughAlias(QStringLiteral("ODSEnti"), false, 20, 14);
}

DatasetDefinition ODSLoca() {
    return describedThroughAlias(QStringLiteral("ODSLoca"), true);
}

DatasetDefinition ODSMerc() {
    return describedThroughAlias(QStringLiteral("ODSMerc"), false);
}

DatasetDefinition ODSSilo() {
    return describedThroughAlias(QStringLiteral("ODSSilo"), false);
}

// Each lookup borrows the kind of the joined dataset it offers codes for.
DatasetDefinition odsV_CFGPLFI() {
    return lookup(QStringLiteral("odsV_CFGPLFI"), QStringLiteral("odsEQVPLFI"));
}

DatasetDefinition odsV_CFGESTA() {
    return lookup(QStringLiteral("odsV_CFGESTA"), QStringLiteral("odsEQVESTA"));
}

DatasetDefinition odsV_CFGMUNI() {
    return lookup(QStringLiteral("odsV_CFGMUNI"), QStringLiteral("odsEQVMUNI"));
}

DatasetDefinition odsEQVMUNI() {
    return joined(QStringLiteral("odsEQVMUNI"), false);
}

DatasetDefinition odsEQVESTA() {
    return joined(QStringLiteral("odsEQVESTA"), false);
}

// The one definition with no kind and no variable. It lists every company by name and sets no
// updating table.
DatasetDefinition odsEmpresa() {
    DatasetDefinition def;
    def.name = QStringLiteral("odsEmpresa");
    def.statementLines = {
        QStringLiteral("SELECT eqvempr.rowid,"),       QStringLiteral("       eqvempr.ncodiempr,"),
        QStringLiteral("       eqvempr.cnomeempr"),    QStringLiteral("  FROM eqvempr"),
        QStringLiteral(" ORDER BY eqvempr.cnomeempr"),
    };
    def.fields = {FieldDef::integer(QStringLiteral("NCODIEMPR"), true),
                  FieldDef::text(QStringLiteral("CNOMEEMPR"), 50, true)};
    return def;
}

} // namespace EquivalenceDatasets
