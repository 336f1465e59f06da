/*
 * Builds SQL scripts as text and hands them to a SchemaTarget: one script for the ERP schema and
 * one for the integration schema. Each script is wrapped in BEGIN and COMMIT, so each runs as its
 * own transaction. The demo path fills code lists from fixed name lists, numbering rows from 1 in
 * list order, and adds a few mappings for each company. The bulk path has the database generate
 * the rows with a recursive counting query. The target's isPostgresql is consulted only to spell
 * the hexadecimal plan codes.
 */
#include "demo_data.h"

#include "schema_target.h"

#include <QStringList>

namespace DemoData {
namespace {

// Doubles every single quote and wraps the result in quotes, so O'Neil becomes 'O''Neil'. The copy
// QString(text) is needed because replace edits in place and text is const.
QString quoted(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

// INSERT statements of (code, name) rows; the codes run from 1.
QString codeList(const QString& table, const QStringList& names) {
    QString script;
    // A row's code is its index plus one, so the third name gets code 3. The table name is spliced
    // in unquoted, so it must be a plain identifier.
    for (int i = 0; i < names.size(); ++i)
        script += QStringLiteral("INSERT INTO %1 VALUES (%2, %3);\n")
                      .arg(table)
                      .arg(i + 1)
                      .arg(quoted(names.at(i)));
    return script;
}

// Five companies. integrationScript pairs each one with an entry of its mapped array by position,
// so that array needs the same length.
const QStringList companies = {
    QStringLiteral("Cooperativa Agraria San José"), QStringLiteral("Molinos del Río Uruguay S.A."),
    QStringLiteral("Acopiadora Ñandubay S.R.L."),   QStringLiteral("Granos del Este Ltda."),
    QStringLiteral("Agroindustrial Peñarol"),
};

const QStringList departments = {
    QStringLiteral("Artigas"),        QStringLiteral("Canelones"), QStringLiteral("Cerro Largo"),
    QStringLiteral("Colonia"),        QStringLiteral("Durazno"),   QStringLiteral("Flores"),
    QStringLiteral("Florida"),        QStringLiteral("Lavalleja"), QStringLiteral("Maldonado"),
    QStringLiteral("Montevideo"),     QStringLiteral("Paysandú"),  QStringLiteral("Río Negro"),
    QStringLiteral("Rivera"),         QStringLiteral("Rocha"),     QStringLiteral("Salto"),
    QStringLiteral("San José"),       QStringLiteral("Soriano"),   QStringLiteral("Tacuarembó"),
    QStringLiteral("Treinta y Tres"),
};

const QStringList cities = {
    QStringLiteral("Montevideo"),     QStringLiteral("Salto"),
    QStringLiteral("Paysandú"),       QStringLiteral("Las Piedras"),
    QStringLiteral("Rivera"),         QStringLiteral("Maldonado"),
    QStringLiteral("Tacuarembó"),     QStringLiteral("Melo"),
    QStringLiteral("Mercedes"),       QStringLiteral("Artigas"),
    QStringLiteral("Minas"),          QStringLiteral("San José de Mayo"),
    QStringLiteral("Durazno"),        QStringLiteral("Florida"),
    QStringLiteral("Treinta y Tres"), QStringLiteral("Rocha"),
    QStringLiteral("Fray Bentos"),    QStringLiteral("Colonia del Sacramento"),
    QStringLiteral("Trinidad"),       QStringLiteral("Carmelo"),
    QStringLiteral("Young"),          QStringLiteral("Dolores"),
    QStringLiteral("Nueva Helvecia"), QStringLiteral("Río Branco"),
    QStringLiteral("Canelones"),      QStringLiteral("Santa Lucía"),
    QStringLiteral("Juan Lacaze"),    QStringLiteral("Sarandí del Yí"),
    QStringLiteral("Bella Unión"),    QStringLiteral("Chuy"),
};

const QStringList financingPlans = {
    QStringLiteral("Contado"),
    QStringLiteral("30 días"),
    QStringLiteral("60 días"),
    QStringLiteral("90 días"),
    QStringLiteral("120 días"),
    QStringLiteral("Cosecha soja 2027"),
    QStringLiteral("Cosecha trigo 2027"),
    QStringLiteral("Canje por granos"),
    QStringLiteral("Cheque diferido 45 días"),
    QStringLiteral("Tarjeta agropecuaria"),
    QStringLiteral("Financiación bancaria"),
    QStringLiteral("Cuenta corriente socio"),
};

// Four kinds by four percentages give 16 rows, kind first. Codes 1 to 4 are the first kind at 2,
// 3, 5 and 8 percent.
QStringList discounts() {
    QStringList names;
    for (const char* kind : {"Descuento pronto pago", "Bonificación por volumen",
                             "Descuento socio cooperativo", "Rebaja por calidad"})
        for (int percent : {2, 3, 5, 8})
            names << QStringLiteral("%1 %2%").arg(QString::fromUtf8(kind)).arg(percent);
    return names;
}

// Five crops by five variety strings give 25 rows, with the variety changing fastest.
QStringList varieties() {
    QStringList names;
    for (const char* crop : {"Soja", "Trigo", "Maíz", "Cebada", "Girasol"})
        for (const char* variety : {"DM 53i54", "Baguette 601", "DK 72-10", "Ceibo", "Génesis"})
            names << QStringLiteral("%1 %2").arg(QString::fromUtf8(crop),
                                                 QString::fromUtf8(variety));
    return names;
}

// Seven first names by six surnames give 42 people. The two firms appended after them get codes 43
// and 44.
QStringList entities() {
    QStringList names;
    const char* first[] = {"Juan", "María", "José", "Lucía", "Martín", "Sofía", "Andrés"};
    const char* last[] = {"Pérez", "Rodríguez", "González", "Fernández", "Núñez", "Olivera"};
    for (const char* f : first)
        for (const char* l : last)
            names << QStringLiteral("%1 %2").arg(QString::fromUtf8(f), QString::fromUtf8(l));
    names << QStringLiteral("Agropecuaria Los Álamos S.R.L.")
          << QStringLiteral("Estancia La Cañada S.A.");
    return names;
}

QStringList merchandise() {
    return {QStringLiteral("Soja"),           QStringLiteral("Trigo"),
            QStringLiteral("Maíz"),           QStringLiteral("Cebada cervecera"),
            QStringLiteral("Girasol"),        QStringLiteral("Sorgo granífero"),
            QStringLiteral("Arroz cáscara"),  QStringLiteral("Colza"),
            QStringLiteral("Urea granulada"), QStringLiteral("Fosfato diamónico"),
            QStringLiteral("Glifosato 48%"),  QStringLiteral("Semilla de soja certificada"),
            QStringLiteral("Gasoil"),         QStringLiteral("Bolsa silo 9 pies"),
            QStringLiteral("Inoculante"),     QStringLiteral("Atrazina 90%")};
}

// Four plants by five numbers give 20 silos, with the number changing fastest. Code 6 is therefore
// "Silo 1 Planta Dolores".
QStringList silos() {
    QStringList names;
    for (const char* plant :
         {"Planta Young", "Planta Dolores", "Planta Mercedes", "Puerto Nueva Palmira"})
        for (int number = 1; number <= 5; ++number)
            names << QStringLiteral("Silo %1 %2").arg(number).arg(QString::fromUtf8(plant));
    return names;
}

// The cities list also fills CFGMUNI in the integration script, so both schemas get the same names
// under the same codes.
QString erpScript() {
    QString script = QStringLiteral("BEGIN;\n");
    script += codeList(QStringLiteral("BALDEPR"), discounts());
    script += codeList(QStringLiteral("BALVARI"), varieties());
    script += codeList(QStringLiteral("CFGENTI"), entities());
    script += codeList(QStringLiteral("CFGLOCA"), cities);
    script += codeList(QStringLiteral("FATMERC"), merchandise());
    script += codeList(QStringLiteral("BALSILO"), silos());
    return script + QStringLiteral("COMMIT;\n");
}

// Some mappings for the first companies: other-system code, Quendal code, company.
QString mappings(const QString& table, int company, int count, int otherBase) {
    // Row i holds 2i-1, otherBase+i and the company. For company 2 with count 3 the rows are (1,
    // 201, 2), (3, 202, 2) and (5, 203, 2); the even first-column codes stay unmapped.
    QString script;
    for (int i = 1; i <= count; ++i)
        script += QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4);\n")
                      .arg(table)
                      .arg(i * 2 - 1)
                      .arg(otherBase + i)
                      .arg(company);
    return script;
}

QString integrationScript() {
    QString script = QStringLiteral("BEGIN;\n");
    for (int i = 0; i < companies.size(); ++i)
        script += QStringLiteral("INSERT INTO EQVEMPR VALUES (%1, %2);\n")
                      .arg(i + 1)
                      .arg(quoted(companies.at(i)));
    script += codeList(QStringLiteral("CFGPLFI"), financingPlans);
    script += codeList(QStringLiteral("CFGESTA"), departments);
    script += codeList(QStringLiteral("CFGMUNI"), cities);
    // Every company has some codes mapped and some still open, a different number each.
    const int mapped[] = {6, 3, 5, 2, 4};
    for (int company = 1; company <= companies.size(); ++company) {
        const int count = mapped[company - 1];
        // Each of the eight tables gets count rows based on company times 100. Company 1 gets
        // second-column values 101 to 106, and company 4 gets 401 and 402.
        for (const char* table : {"EQVDEPR", "EQVVARI", "EQVENTI", "EQVLOCA", "EQVMERC", "EQVSILO",
                                  "EQVESTA", "EQVMUNI"})
            script += mappings(QLatin1String(table), company, count, company * 100);
        // The mapped counts index this array, so no count may exceed its six codes. Row i gets the
        // odd code 2i+1 and the quoted text code.
        const char* planCodes[] = {"CTDO", "30D", "60D", "90D", "COS27", "CANJE"};
        for (int i = 0; i < count; ++i)
            script += QStringLiteral("INSERT INTO EQVPLFI VALUES (%1, %2, %3);\n")
                          .arg(i * 2 + 1)
                          .arg(quoted(QLatin1String(planCodes[i])))
                          .arg(company);
    }
    return script + QStringLiteral("COMMIT;\n");
}

// Rows 1 to `rows` of a table, made by the database itself.
QString generated(int rows, const QString& table, const QString& select) {
    // The recursive CTE counts upward from 1 and feeds each i to the select list. With rows 3 it
    // inserts the select's values for i = 1, 2 and 3.
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
               "%1) INSERT INTO %2 SELECT %3 FROM n;\n")
        .arg(rows)
        .arg(table, select);
}

} // namespace

// The ERP script runs first and commits on its own. A failure in the integration script therefore
// leaves the ERP rows in place.
void writeDemoData(SchemaTarget& target) {
    target.erp(erpScript());
    target.integration(integrationScript());
}

void writeBulkData(SchemaTarget& target, int rows) {
    QString erp = QStringLiteral("BEGIN;\n");
    // Each ERP master gets codes 1 to rows, with the text 'Código maestro número ' followed by the
    // code.
    for (const char* table : {"BALDEPR", "BALVARI", "CFGENTI", "CFGLOCA", "FATMERC", "BALSILO"})
        erp += generated(rows, QLatin1String(table),
                         QStringLiteral("i, 'Código maestro número ' || i"));
    target.erp(erp + QStringLiteral("COMMIT;\n"));

    // These two companies are fixed whatever rows is; every generated equivalence below uses
    // company 1.
    QString integration = QStringLiteral("BEGIN;\nINSERT INTO EQVEMPR VALUES (1, 'Empresa de "
                                         "prueba'), (2, 'Otra empresa');\n");
    for (const char* table : {"CFGPLFI", "CFGESTA", "CFGMUNI"})
        integration += generated(rows, QLatin1String(table), QStringLiteral("i, 'Nombre ' || i"));
    for (const char* table :
         {"EQVDEPR", "EQVVARI", "EQVENTI", "EQVLOCA", "EQVMERC", "EQVSILO", "EQVESTA", "EQVMUNI"})
        integration += generated(rows, QLatin1String(table), QStringLiteral("i, 1000000 + i, 1"));
    // Plan codes are text: 'P' followed by i in upper-case hexadecimal, so i = 255 gives 'PFF'.
    // The two engines spell this differently, so the target's engine picks the expression.
    const QString hexadecimal = target.isPostgresql() ? QStringLiteral("'P' || upper(to_hex(i))")
                                                      : QStringLiteral("printf('P%X', i)");
    integration +=
        generated(rows, QStringLiteral("EQVPLFI"), QStringLiteral("i, %1, 1").arg(hexadecimal));
    target.integration(integration + QStringLiteral("COMMIT;\n"));
}

} // namespace DemoData
