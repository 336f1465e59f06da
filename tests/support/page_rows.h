#pragma once

#include "dataset.h"
#include "equivalence_kinds.h"
#include "schema_fixture.h"

#include <QStringList>

// The mappings a page's dataset lists, each "<other code>=<Quendal code>", sorted.
inline QStringList listedMappings(const Dataset& dataset, const EquivalenceKind& kind) {
    QStringList mappings;
    const int other = dataset.fieldByName(kind.otherCode).index();
    const int quendal = dataset.fieldByName(kind.quendalCode).index();
    for (int row = 0; row < dataset.recordCount(); ++row)
        mappings << dataset.valueAt(row, other).toString() + QLatin1Char('=') +
                        dataset.valueAt(row, quendal).toString();
    mappings.sort();
    return mappings;
}

// The mappings the database holds for a company that the kind's page lists (a joined kind
// lists only codes its view has), in the same form.
inline QStringList storedMappings(const SchemaFixture& fixture, const EquivalenceKind& kind,
                                  qint32 company) {
    const QString join =
        kind.source == EquivalenceKind::Source::CodeListView
            ? QStringLiteral(" JOIN %1 V ON V.%2 = E.%2").arg(kind.sourceTable, kind.quendalCode)
            : QString();
    QStringList mappings = fixture.integrationColumn(
        QStringLiteral("SELECT E.%1 || '=' || E.%2 FROM %3 E%4 WHERE E.NCODIEMPR = %5")
            .arg(kind.otherCode, kind.quendalCode, kind.table, join)
            .arg(company));
    mappings.sort();
    return mappings;
}
