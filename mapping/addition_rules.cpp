/*
 * Decides, before anything is written, whether each candidate mapping of one company and kind may
 * be added. The constructor loads the kind's known Quendal codes and the company's stored mappings
 * into two indexes. check() looks each candidate up in them and records accepted codes and the
 * file lines that offered them, so later candidates are judged against earlier ones. A batch must
 * be checked in its order through one instance.
 */
#include "addition_rules.h"

#include "field.h"

namespace Mapping {

AdditionRules::AdditionRules(Toolkit& toolkit, const EquivalenceKind& kind, qint32 company)
    : kind_(kind)
    , known_(toolkit.knownQuendalCodes(kind)) {
    // Stored mappings get offeredOn 0, so a file line naming one of them gets the AlreadyThere or
    // assigned-elsewhere verdict instead of the repeated-line refusal.
    toolkit.forEachEquivalence(kind, company, [this](const Equivalence& e) {
        mapped_.insert(e.otherCode, {e.quendalCode, 0});
        if (kind_.quendalCodeUnique)
            mappedQuendal_.insert(e.quendalCode, {e.otherCode, 0});
    });
}

QString AdditionRules::repeatedOtherCode(const QVariant& code, qint64 firstLine) {
    return QStringLiteral("el código otro sistema %1 ya está en la línea %2")
        .arg(quotedStart(code.toString()), QString::number(firstLine));
}

AdditionRules::Decision AdditionRules::check(const Equivalence& candidate, qint64 line) {
    // The texts are made for a refusal only: most candidates are accepted.
    const auto quendal = [&candidate] {
        return QString::number(candidate.quendalCode);
    };
    // Held from here on, as accepted or offered; one look-up finds or holds it. A code only
    // offered stays held when refused, for the file's later lines; otherwise it is let go.
    OtherCode* there = mapped_.insertIfAbsent(candidate.otherCode, {candidate.quendalCode, line});
    // There is non-null only when the code was held before; otherwise the candidate was just
    // inserted with its own Quendal code and line.
    if (there) {
        if (there->offeredOn != 0)
            return {Verdict::Refused, repeatedOtherCode(candidate.otherCode, there->offeredOn)};
        there->offeredOn = line;
    }
    QuendalCode* once = nullptr;
    if (kind_.quendalCodeUnique) {
        // operator[] adds an empty entry for an unseen Quendal code, with a null otherCode and
        // offeredOn 0.
        once = &mappedQuendal_[candidate.quendalCode];
        if (once->offeredOn != 0)
            return {Verdict::Refused, QStringLiteral("el código Quendal %1 ya está en la línea %2")
                                          .arg(quendal(), QString::number(once->offeredOn))};
        once->offeredOn = line;
    }
    if (there) {
        if (there->quendalCode == candidate.quendalCode)
            return {Verdict::AlreadyThere, QString()};
        return {Verdict::Refused,
                QStringLiteral("el código otro sistema %1 ya está asignado al código Quendal %2")
                    .arg(candidate.otherCode.toString(), QString::number(there->quendalCode))};
    }
    const auto refused = [this, &candidate, line](const QString& reason) {
        if (line == 0)
            mapped_.remove(candidate.otherCode);
        return Decision{Verdict::Refused, reason};
    };
    if (!known_.contains(candidate.quendalCode))
        return refused(QStringLiteral("el código Quendal %1 no existe en %2")
                           .arg(quendal(), kind_.sourceTable));
    if (once) {
        if (!once->otherCode.isNull())
            return refused(QStringLiteral("el código Quendal %1 ya tiene la equivalencia %2")
                               .arg(quendal(), once->otherCode.toString()));
        // Claims the Quendal code, so a later candidate for it in the batch is refused.
        once->otherCode = candidate.otherCode;
    }
    return {Verdict::Accepted, QString()};
}

} // namespace Mapping
