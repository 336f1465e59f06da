#include "addition_rules.h"

namespace Mapping {

AdditionRules::AdditionRules(Toolkit& toolkit, const EquivalenceKind& kind, qint32 company)
    : kind_(kind)
    , known_(toolkit.knownQuendalCodes(kind)) {
    toolkit.forEachEquivalence(kind, company, [this](const Equivalence& e) {
        mapped_.insert(e.otherCode, e.quendalCode);
        if (kind_.quendalCodeUnique)
            mappedQuendal_.insert(e.quendalCode, e.otherCode.toString());
    });
}

AdditionRules::Decision AdditionRules::check(const Equivalence& candidate) {
    // The texts are made for a refusal only: most candidates are accepted.
    const auto quendal = [&candidate] {
        return QString::number(candidate.quendalCode);
    };
    // Held from here on, as accepted; taken back below when refused.
    if (const qint32* there = mapped_.insertIfAbsent(candidate.otherCode, candidate.quendalCode)) {
        if (*there == candidate.quendalCode)
            return {Verdict::AlreadyThere, QString()};
        return {Verdict::Refused,
                QStringLiteral("el código otro sistema %1 ya está asignado al código Quendal %2")
                    .arg(candidate.otherCode.toString(), QString::number(*there))};
    }
    const auto refused = [this, &candidate](const QString& reason) {
        mapped_.remove(candidate.otherCode);
        return Decision{Verdict::Refused, reason};
    };
    if (!known_.contains(candidate.quendalCode))
        return refused(QStringLiteral("el código Quendal %1 no existe en %2")
                           .arg(quendal(), kind_.sourceTable));
    if (kind_.quendalCodeUnique) {
        if (const auto there = mappedQuendal_.constFind(candidate.quendalCode);
            there != mappedQuendal_.cend())
            return refused(QStringLiteral("el código Quendal %1 ya tiene la equivalencia %2")
                               .arg(quendal(), *there));
        mappedQuendal_.insert(candidate.quendalCode, candidate.otherCode.toString());
    }
    return {Verdict::Accepted, QString()};
}

} // namespace Mapping
