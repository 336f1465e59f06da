// The mapping assistant's proposals for a list of N codes of the other system against N
// Quendal codes (default 10,000 each): the time and the memory the index takes, beside a naïve
// scorer of every pair measured on a sample of the same list in the same run (its time for
// the whole list extrapolated), and how often the two agree on the best score.
// Run on demand:  build/bench/bench_assistant [N]
#include "assistant.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int runs = 3;
constexpr int naiveSample = 200;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Resident memory of the process, in kilobytes.
qint64 residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.value(1).toLongLong() * 4;
}

const QStringList vocabulary = {
    QStringLiteral("Agropecuaria"), QStringLiteral("Cooperativa"), QStringLiteral("Molinos"),
    QStringLiteral("Harineros"),    QStringLiteral("Lácteos"),     QStringLiteral("Granos"),
    QStringLiteral("Semillas"),     QStringLiteral("Transportes"), QStringLiteral("Acopio"),
    QStringLiteral("Cereales"),     QStringLiteral("Norte"),       QStringLiteral("Sur"),
    QStringLiteral("Oriental"),     QStringLiteral("Estancia"),    QStringLiteral("Chacra"),
    QStringLiteral("Ganadera"),     QStringLiteral("Forestal"),    QStringLiteral("Frigorífico"),
    QStringLiteral("Comercial"),    QStringLiteral("Industrial"),  QStringLiteral("Hermanos"),
    QStringLiteral("Rodríguez"),    QStringLiteral("González"),    QStringLiteral("Fernández"),
    QStringLiteral("Pérez"),        QStringLiteral("Martínez"),    QStringLiteral("Sánchez"),
    QStringLiteral("Gómez"),        QStringLiteral("Díaz"),        QStringLiteral("Álvarez"),
    QStringLiteral("Romero"),       QStringLiteral("Sosa"),        QStringLiteral("Benítez"),
    QStringLiteral("Silva"),        QStringLiteral("Núñez"),       QStringLiteral("Olivera"),
    QStringLiteral("Paysandú"),     QStringLiteral("Salto"),       QStringLiteral("Rivera"),
    QStringLiteral("Tacuarembó"),   QStringLiteral("Durazno"),     QStringLiteral("Florida"),
    QStringLiteral("Soriano"),      QStringLiteral("Colonia"),     QStringLiteral("Canelones"),
    QStringLiteral("Maldonado"),    QStringLiteral("Rocha"),       QStringLiteral("Treinta"),
    QStringLiteral("Tres"),         QStringLiteral("Cerro"),       QStringLiteral("Largo"),
    QStringLiteral("Río"),          QStringLiteral("Negro"),       QStringLiteral("Arroyo"),
    QStringLiteral("Grande"),       QStringLiteral("Nueva"),       QStringLiteral("Palmira"),
    QStringLiteral("Carmelo"),      QStringLiteral("Dolores"),     QStringLiteral("Mercedes"),
    QStringLiteral("Young"),        QStringLiteral("Trigo"),       QStringLiteral("Soja"),
    QStringLiteral("Maíz"),         QStringLiteral("Cebada"),      QStringLiteral("Arroz"),
    QStringLiteral("Girasol"),      QStringLiteral("Sorgo"),       QStringLiteral("Avena"),
};
const QStringList forms = {QStringLiteral("S.A."), QStringLiteral("S.R.L."),
                           QStringLiteral("Ltda."), QString(), QString()};

QString randomName(QRandomGenerator& random) {
    QStringList words;
    const int count = 2 + int(random.bounded(3));
    for (int i = 0; i < count; ++i)
        words << vocabulary.at(int(random.bounded(vocabulary.size())));
    words << forms.at(int(random.bounded(forms.size())));
    return words.join(QLatin1Char(' ')).trimmed();
}

// The same name as another system may write it: another order, capitals, no accents, a form
// spelt out, a letter slipped.
QString rewritten(const QString& name, QRandomGenerator& random) {
    QStringList words = name.split(QLatin1Char(' '));
    if (random.bounded(2) && words.size() > 2)
        std::swap(words[0], words[1]);
    QString text = words.join(QLatin1Char(' '));
    if (random.bounded(2))
        text = text.toUpper();
    if (random.bounded(2)) {
        QString plain;
        for (QChar c : text.normalized(QString::NormalizationForm_D))
            if (c.category() != QChar::Mark_NonSpacing)
                plain += c;
        text = plain;
    }
    text.replace(QStringLiteral("S.A."), QStringLiteral("Sociedad Anónima"));
    if (random.bounded(3) == 0 && text.size() > 6) {
        const int at = 1 + int(random.bounded(text.size() - 2));
        text.remove(at, 1);
    }
    return text;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    QRandomGenerator random(20261213);
    QList<Mapping::QuendalCode> quendal;
    for (int code = 1; code <= count; ++code)
        quendal.append({code, randomName(random)});
    // Two of three codes of the other system's list stand for a Quendal code; the rest are new.
    QList<QPair<QVariant, QString>> other;
    for (int i = 0; i < count; ++i) {
        const QString name = random.bounded(3) < 2
                                 ? rewritten(quendal.at(int(random.bounded(count))).name, random)
                                 : randomName(random);
        other.append({QVariant(100000 + i), name});
    }
    const EquivalenceKind& kind = *EquivalenceKinds::find(QStringLiteral("entidades"));
    QTextStream out(stdout);

    std::vector<double> times;
    qint64 memory = 0;
    std::vector<int> bestScores;
    for (int run = 0; run < runs; ++run) {
        const qint64 before = residentKilobytes();
        QElapsedTimer timer;
        timer.start();
        const Mapping::Proposer proposer(kind, quendal, {});
        bestScores.clear();
        for (const auto& [code, name] : other) {
            const QList<Mapping::Proposal> proposals = proposer.propose(code, name);
            bestScores.push_back(proposals.isEmpty() ? 0 : proposals.constFirst().score);
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
        memory = std::max(memory, residentKilobytes() - before);
    }

    // Every pair scored, on a sample, with the words of the Quendal names made once.
    std::vector<NameMatching::SortedWords> words;
    for (const Mapping::QuendalCode& code : quendal)
        words.push_back(NameMatching::sorted(NameMatching::words(code.name)));
    QElapsedTimer timer;
    timer.start();
    int agree = 0;
    const int sample = std::min<int>(naiveSample, int(other.size()));
    for (int i = 0; i < sample; ++i) {
        const int at = int(qint64(i) * other.size() / sample);
        const NameMatching::SortedWords own =
            NameMatching::sorted(NameMatching::words(other.at(at).second));
        int best = 0;
        for (const NameMatching::SortedWords& theirs : words)
            best = std::max(best, NameMatching::similarity(own, theirs));
        agree += best == bestScores[size_t(at)] ? 1 : 0;
    }
    const double naive = timer.nsecsElapsed() / 1e6 / sample * double(other.size());

    out << count << " codes of the other system against " << count << " Quendal codes; medians of "
        << runs << " runs\n"
        << "proposals, with the index:            " << QString::number(median(times), 'f', 0)
        << " ms (the index and the proposals " << memory / 1024 << " MB)\n"
        << "every pair scored, naïvely:           " << QString::number(naive, 'f', 0)
        << " ms (measured on " << sample << " codes)\n"
        << "ratio:                                "
        << QString::number(naive / median(times), 'f', 1) << " × faster\n"
        << "the same best score as every pair:    " << agree << " of " << sample << '\n';
    return 0;
}
