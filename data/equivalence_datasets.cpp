#include "equivalence_datasets.h"

namespace EquivalenceDatasets {
namespace {

const QString company = QStringLiteral("NCODIEMPR");
const QString schemaName = QStringLiteral("USUARIO_LOGADO");

// A dataset that lists one company's equivalences with the Quendal description read
// from the ERP master table.
struct DescribedKind {
    const char* dataset;
    const char* table;
    const char* otherCode;
    const char* quendalCode;
    const char* masterTable;
    const char* masterName;
    int otherWidth = 0;
    int quendalWidth = 0;
};

DatasetDefinition described(const DescribedKind& kind, const QStringList& descriptionLines,
                            bool companyFirst) {
    const QString table = QLatin1String(kind.table);
    DatasetDefinition def;
    def.name = QLatin1String(kind.dataset);
    def.updatingTable = table;
    def.statementLines = QStringList{QStringLiteral("SELECT %1.ROWID,").arg(table),
                                     QStringLiteral("       %1.*,").arg(table)} +
                         descriptionLines +
                         QStringList{QStringLiteral("  FROM %1").arg(table),
                                     QStringLiteral(" WHERE %1.NCODIEMPR = :NCODIEMPR").arg(table)};
    def.fields = {
        FieldDef::integer(QLatin1String(kind.otherCode), true)
            .label(QStringLiteral("Código Otro Sistema"))
            .width(kind.otherWidth),
        FieldDef::integer(QLatin1String(kind.quendalCode), true)
            .label(QStringLiteral("Código Quendal"))
            .width(kind.quendalWidth),
        FieldDef::integer(company, true).hidden(),
        FieldDef::text(QStringLiteral("DESC_QUENDAL"), 50, false)
            .label(QStringLiteral("Desc. Quendal"))
            .readOnlyField(),
    };
    if (companyFirst)
        def.variables = {{company, VariableKind::Integer},
                         {schemaName, VariableKind::Substitution}};
    else
        def.variables = {{schemaName, VariableKind::Substitution},
                         {company, VariableKind::Integer}};
    return def;
}

// The description subquery, through the alias T.
QStringList aliasedDescription(const DescribedKind& kind) {
    const QString table = QLatin1String(kind.table);
    const QString code = QLatin1String(kind.quendalCode);
    return {
        QStringLiteral("       (SELECT T.%1").arg(QLatin1String(kind.masterName)),
        QStringLiteral("          FROM :USUARIO_LOGADO.%1 T").arg(QLatin1String(kind.masterTable)),
        QStringLiteral("         WHERE T.%1 = %2.%1) DESC_QUENDAL").arg(code, table)};
}

// A company's equivalences joined with the name from a code-list view.
struct JoinedKind {
    const char* dataset;
    const char* table;
    const char* view;
    const char* quendalCode;
    const char* otherCode;
    const char* name;
    FieldDef otherField;
    bool companyVisible;
};

DatasetDefinition joined(const JoinedKind& kind) {
    const QString table = QLatin1String(kind.table);
    const QString view = QLatin1String(kind.view);
    const QString code = QLatin1String(kind.quendalCode);
    DatasetDefinition def;
    def.name = QLatin1String(kind.dataset);
    def.updatingTable = table;
    def.statementLines = {
        QStringLiteral("SELECT %1.ROWID,").arg(table),
        QStringLiteral("       %1.%2,").arg(table, code),
        QStringLiteral("       %1.%2,").arg(table, QLatin1String(kind.otherCode)),
        QStringLiteral("       %1.%2,").arg(view, QLatin1String(kind.name)),
        QStringLiteral("       %1.NCODIEMPR").arg(table),
        QStringLiteral("  FROM %1, %2").arg(table, view),
        QStringLiteral(" WHERE %1.%3 = %2.%3").arg(table, view, code),
        QStringLiteral("   AND %1.NCODIEMPR = :NCODIEMPR").arg(table),
    };
    FieldDef companyField = FieldDef::integer(company, true);
    if (!kind.companyVisible)
        companyField.hidden();
    def.fields = {FieldDef::integer(code, true), kind.otherField,
                  FieldDef::text(QLatin1String(kind.name), 30, false), companyField};
    def.variables = {{company, VariableKind::Integer}};
    return def;
}

// The view's codes that have no equivalence yet for the company, for a lookup list.
DatasetDefinition lookup(const char* dataset, const char* view, const char* table,
                         const char* codeColumn, const char* nameColumn) {
    const QString v = QLatin1String(view);
    const QString t = QLatin1String(table);
    const QString code = QLatin1String(codeColumn);
    const QString name = QLatin1String(nameColumn);
    DatasetDefinition def;
    def.name = QLatin1String(dataset);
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
    def.fields = {FieldDef::integer(code, true), FieldDef::text(name, 30, true),
                  FieldDef::text(QStringLiteral("DESCRICAO"), 34, false)};
    def.variables = {{company, VariableKind::Integer}};
    return def;
}

} // namespace

DatasetDefinition odsEQVPLFI() {
    return joined({"odsEQVPLFI", "EQVPLFI", "V_CFGPLFI", "NCODIPLFI", "NCODIEQVP", "CNOMEPLFI",
                   FieldDef::text(QStringLiteral("NCODIEQVP"), 6, true), true});
}

DatasetDefinition ODSDePr() {
    const DescribedKind kind{"ODSDePr", "EQVDEPR",   "NCODIEQVD", "NCODIDEPR",
                             "BALDEPR", "CNOMEDEPR", 20,          15};
    return described(kind, aliasedDescription(kind), false);
}

DatasetDefinition ODSVaRi() {
    // The one subquery that names the master table itself instead of an alias.
    return described({"ODSVaRi", "EQVVARI", "NCODIEQVV", "NCODIVARI", "BALVARI", "CNOMEVARI"},
                     {QStringLiteral("       (SELECT BALVARI.CNOMEVARI"),
                      QStringLiteral("          FROM :USUARIO_LOGADO.BALVARI"),
                      QStringLiteral("         WHERE BALVARI.NCODIVARI = EQVVARI.NCODIVARI) "
                                     "DESC_QUENDAL")},
                     false);
}

DatasetDefinition ODSEnti() {
    const DescribedKind kind{"ODSEnti", "EQVENTI",   "NCODIEQVE", "NCODIENTI",
                             "CFGENTI", "CNOMEENTI", 20,          14};
    return described(kind, aliasedDescription(kind), false);
}

DatasetDefinition ODSLoca() {
    const DescribedKind kind{"ODSLoca",   "EQVLOCA", "NCODIEQVL",
                             "NCODILOCA", "CFGLOCA", "CNOMELOCA"};
    return described(kind, aliasedDescription(kind), true);
}

DatasetDefinition ODSMerc() {
    const DescribedKind kind{"ODSMerc",   "EQVMERC", "NCODIEQVM",
                             "NCODIMERC", "FATMERC", "CNOMEMERC"};
    return described(kind, aliasedDescription(kind), false);
}

DatasetDefinition ODSSilo() {
    const DescribedKind kind{"ODSSilo",   "EQVSILO", "NCODIEQVS",
                             "NCODISILO", "BALSILO", "CNOMESILO"};
    return described(kind, aliasedDescription(kind), false);
}

DatasetDefinition odsV_CFGPLFI() {
    return lookup("odsV_CFGPLFI", "V_CFGPLFI", "EQVPLFI", "NCODIPLFI", "CNOMEPLFI");
}

DatasetDefinition odsV_CFGESTA() {
    return lookup("odsV_CFGESTA", "V_CFGESTA", "EQVESTA", "NCODIESTA", "CNOMEESTA");
}

DatasetDefinition odsV_CFGMUNI() {
    return lookup("odsV_CFGMUNI", "V_CFGMUNI", "EQVMUNI", "NCODIMUNI", "CNOMEMUNI");
}

DatasetDefinition odsEQVMUNI() {
    return joined({"odsEQVMUNI", "EQVMUNI", "V_CFGMUNI", "NCODIMUNI", "NCODIEQVM", "CNOMEMUNI",
                   FieldDef::integer(QStringLiteral("NCODIEQVM"), true), false});
}

DatasetDefinition odsEQVESTA() {
    return joined({"odsEQVESTA", "EQVESTA", "V_CFGESTA", "NCODIESTA", "NCODIEQVE", "CNOMEESTA",
                   FieldDef::integer(QStringLiteral("NCODIEQVE"), true), false});
}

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
