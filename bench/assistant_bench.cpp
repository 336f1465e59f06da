// The mapping assistant measured against an answer key, beside the best simple matcher (the mean
// of the token-set and token-sort ratios over accent-folded names, every Quendal name scored),
// in one run. Seeded sets of realistic ERP names; the other system's list holds variants of some
// of them (abbreviations such as S.A./Sociedad Anónima, Cía., Coop., Dpto., Nº, no accents, upper
// case, another word order, a letter slipped, a word added or left out) and names with no
// counterpart at all. It prints how often the first proposal is right, right among three, how
// many names without a counterpart get a proposal scored 80 or more and 90 or more, how many
// wrong proposals "Marcar ≥ 90" would tick, and both times (the simple matcher's measured on a
// sample and extrapolated), with the memory the assistant's index takes.
// Run on demand:  build/bench/bench_assistant [N] [SEED]   (N names a side, default 10,000)
#include "assistant.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <random>

namespace {

constexpr int runs = 3;
constexpr int simpleSample = 1000;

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

QStringList split(const char* words) {
    return QString::fromUtf8(words).split(QLatin1Char('|'));
}

// Words of the names. The last fifth of each list of proper names never appears in the ERP's
// names: names with no counterpart take one of them, as a client the ERP does not know.
const QStringList kinds = split(
    "Agropecuaria|Cooperativa Agraria|Cooperativa Lechera|Molinos|Transportes|Comercial|"
    "Distribuidora|Frigorífico|Estancia|Barraca|Industrias|Laboratorio|Ferretería|Panificadora|"
    "Veterinaria|Almacén|Supermercado|Farmacia|Constructora|Inmobiliaria|Forestal|Semillería|"
    "Compañía Ganadera|Compañía Agrícola|Sociedad Rural|Criadero|Tambo|Granja|Acopiadora|"
    "Logística");
const QStringList surnames =
    split("Rodríguez|González|Fernández|Pérez|Martínez|Sánchez|Gómez|Díaz|Álvarez|Romero|Sosa|"
          "Benítez|Silva|Núñez|Olivera|Acosta|Suárez|Méndez|Cabrera|Ferreira|Castro|Ramos|Pereira|"
          "Vázquez|Giménez|Molina|Ortiz|Torres|Morales|Castillo|Ríos|Herrera|Medina|Aguirre|Correa|"
          "Rosas|Cardozo|Viera|Techera|Bentancur|Larrosa|Pintos|Machado|Fagúndez|Da Silva|De León|"
          "Piñeyro|Arrieta|Echeverría|Zubizarreta|Iturralde|Goñi|Olascoaga|Etchebarne|Urrutia|"
          "Lacuesta|Berruti|Caorsi|Invernizzi|Bordaberry|Sciarra|Mazzilli|Bonomi|Carrasco|Lamas|"
          "Quintana|Barrios|Duarte|Pacheco|Estévez|Bruno|Rey|Soca|Arbiza|Chiappara|Dutra|Gadea|"
          "Leites|Ottonello|Pisano");
const QStringList places = split(
    "Salto|Paysandú|Rivera|Tacuarembó|Durazno|Florida|Soriano|Colonia|Canelones|Maldonado|"
    "Rocha|Melo|Artigas|Mercedes|Dolores|Carmelo|Young|Trinidad|Minas|Fray Bentos|Nueva Helvecia|"
    "Rosario|Juan Lacaze|San José|Libertad|Sarandí Grande|Paso de los Toros|Tranqueras|"
    "Bella Unión|Chuy|Castillos|Lascano|Vergara|Río Branco|Santa Lucía|Tala|Pando|Sauce|"
    "Cardona|Ombúes de Lavalle|Nueva Palmira|Guichón|Quebracho|Constitución|Belén|Baltasar Brum|"
    "Tomás Gomensoro|Ansina|Cerro Chato|Santa Clara|Nico Pérez|José Batlle|Aiguá|Pan de Azúcar|"
    "Piriápolis|Solís de Mataojo|Cebollatí|Cuchilla Alta|Villa del Carmen|Ismael Cortinas");
const QStringList givenNames = split(
    "Juan|José|Carlos|Luis|Jorge|María|Ana|Laura|Pablo|Diego|Martín|Gonzalo|Sebastián|Andrés|"
    "Fernando|Ricardo|Daniel|Gustavo|Marcelo|Alejandro|Claudia|Silvia|Graciela|Rosa|Patricia|"
    "Mónica|Beatriz|Lucía|Valentina|Florencia|Ignacio|Federico|Nicolás|Rodrigo|Mauricio|Álvaro|"
    "Washington|Wilson|Nelson|Walter");
const QStringList products = split(
    "Harineros|Lácteos|Granos|Semillas|Cereales|Arroceros|Oleaginosos|Cárnicos|Avícolas|"
    "Fertilizantes|Agroquímicos|Maquinarias|Repuestos|Combustibles|Forrajes|Hortalizas|Frutas|"
    "Vinos|Maderas|Lanas");
const QStringList zones = split("Norte|Sur|Este|Oeste|Centro|del Litoral|del Este|Oriental");
const QStringList forms = split("S.A.|S.R.L.|Ltda.|Hnos.|y Cía.|S.A.|S.A.|");

// The same phrase as the other system may write it, one way or the other.
const QList<QPair<QString, QString>> abbreviated = {
    {QStringLiteral("S.A."), QStringLiteral("Sociedad Anónima")},
    {QStringLiteral("S.R.L."), QStringLiteral("Sociedad de Responsabilidad Limitada")},
    {QStringLiteral("Ltda."), QStringLiteral("Limitada")},
    {QStringLiteral("Hnos."), QStringLiteral("Hermanos")},
    {QStringLiteral("Cía."), QStringLiteral("Compañía")},
    {QStringLiteral("Coop."), QStringLiteral("Cooperativa")},
    {QStringLiteral("Dpto."), QStringLiteral("Departamento")},
    {QStringLiteral("Nº"), QStringLiteral("Número")},
};
const QStringList addedWords =
    split("Sucursal|Casa Central|(Montevideo)|Central|Depósito|Administración|Planta|Ex");

class NameMaker {
public:
    explicit NameMaker(unsigned seed)
        : random_(seed) {}

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    bool chance(int percent) { return pick(100) < percent; }
    // A word of a list: from its first four fifths, or (`unknown`) from its last fifth.
    QString from(const QStringList& list, bool unknown = false) {
        const int known = int(list.size()) * 4 / 5;
        return unknown ? list.at(known + pick(int(list.size()) - known)) : list.at(pick(known));
    }

    // A name as the ERP holds it; `unknown`: with a proper name the ERP never uses.
    QString name(bool unknown = false) {
        switch (pick(7)) {
        case 0:
            return join({from(kinds), from(surnames, unknown), from(forms)});
        case 1:
            return join({from(kinds), from(places, unknown)});
        case 2:
            return join({from(surnames, unknown), "y", from(surnames), from(forms)});
        case 3:
            return join({from(kinds), from(products), "del", from(places, unknown)});
        case 4:
            return join({"Dpto.", QString::number(1 + pick(40)), from(places, unknown)});
        case 5:
            return join({from(surnames, unknown), from(surnames), from(givenNames)});
        default:
            return join({from(kinds), from(places, unknown), from(zones)});
        }
    }

    // The name as another system writes it: one to three changes.
    QString variant(const QString& name) {
        QString text = name;
        const int changes = 1 + pick(3);
        for (int i = 0; i < changes; ++i) {
            switch (pick(7)) {
            case 0: { // an abbreviation spelt out, or a phrase abbreviated
                for (const auto& [shortForm, longForm] : abbreviated) {
                    if (text.contains(shortForm)) {
                        text.replace(shortForm, longForm);
                        break;
                    }
                    if (text.contains(longForm)) {
                        text.replace(longForm, shortForm);
                        break;
                    }
                }
                break;
            }
            case 1: { // no accents
                QString plain;
                for (QChar c : text.normalized(QString::NormalizationForm_D)) {
                    if (c.category() != QChar::Mark_NonSpacing)
                        plain += c;
                }
                text = plain;
                break;
            }
            case 2:
                text = text.toUpper();
                break;
            case 3: { // another word order
                QStringList words = text.split(QLatin1Char(' '));
                if (words.size() > 1)
                    words.move(0, int(words.size()) - 1);
                text = words.join(QLatin1Char(' '));
                break;
            }
            case 4: { // a letter slipped in a word of four letters or more
                QStringList words = text.split(QLatin1Char(' '));
                QList<int> long_;
                for (int w = 0; w < words.size(); ++w) {
                    if (words.at(w).size() >= 4)
                        long_ << w;
                }
                if (long_.isEmpty())
                    break;
                QString& word = words[long_.at(pick(int(long_.size())))];
                const int at = 1 + pick(int(word.size()) - 2);
                switch (pick(3)) {
                case 0:
                    word.remove(at, 1);
                    break;
                case 1:
                    std::swap(word[at], word[at + 1 < word.size() ? at + 1 : at - 1]);
                    break;
                default:
                    word[at] = QChar(u'a' + pick(26));
                }
                text = words.join(QLatin1Char(' '));
                break;
            }
            case 5:
                text += QLatin1Char(' ') + addedWords.at(pick(int(addedWords.size())));
                break;
            default: { // a word that says little left out
                QStringList words = text.split(QLatin1Char(' '));
                for (const QString& little : {QStringLiteral("y"), QStringLiteral("del"),
                                              QStringLiteral("de"), QStringLiteral("S.A.")}) {
                    if (words.size() > 2 && words.removeOne(little))
                        break;
                }
                text = words.join(QLatin1Char(' '));
            }
            }
        }
        return text;
    }

private:
    static QString join(const QStringList& words) { return words.join(QLatin1Char(' ')).trimmed(); }
    std::mt19937 random_;
};

// One name of the other system's list and the Quendal code it stands for (0: none).
struct Query {
    QVariant code;
    QString name;
    qint32 answer = 0;
};

struct Set {
    QList<Mapping::QuendalCode> quendal;
    QList<Query> queries;
};

// `count` ERP names, and as many names of the other system: four of five variants of an ERP
// name, one of five with no counterpart. The other system's codes are its own.
Set makeSet(int count, unsigned seed) {
    NameMaker maker(seed);
    Set set;
    QSet<QString> taken;
    while (set.quendal.size() < count) {
        const QString name = maker.name();
        if (!taken.contains(name.toCaseFolded())) {
            taken.insert(name.toCaseFolded());
            set.quendal.append({qint32(set.quendal.size() + 1), name});
        }
    }
    for (int i = 0; i < count; ++i) {
        Query query{QVariant(100000 + i), QString(), 0};
        if (maker.chance(80)) {
            const Mapping::QuendalCode& code = set.quendal.at(maker.pick(count));
            query.name = maker.variant(code.name);
            query.answer = code.code;
        } else {
            do
                query.name = maker.variant(maker.name(true));
            while (taken.contains(query.name.toCaseFolded()));
        }
        set.queries.append(query);
    }
    return set;
}

// What a matcher made of the list.
struct Outcome {
    int withAnswer = 0, right = 0, rightAmongThree = 0;
    int without = 0, at80 = 0, at90 = 0;
    int wrongTicked = 0; // a wrong or needless proposal that "Marcar ≥ 90" would tick
    int rightTicked = 0; // a right one it would tick
    void add(const Query& query, const QList<Mapping::Proposal>& proposals) {
        const bool ticked =
            !proposals.isEmpty() && proposals.first().score >= 90 && !proposals.first().tied;
        if (query.answer == 0) {
            ++without;
            at80 += !proposals.isEmpty() && proposals.first().score >= 80 ? 1 : 0;
            at90 += !proposals.isEmpty() && proposals.first().score >= 90 ? 1 : 0;
            wrongTicked += ticked ? 1 : 0;
            return;
        }
        ++withAnswer;
        for (int i = 0; i < proposals.size() && i < 3; ++i) {
            if (proposals.at(i).quendalCode == query.answer) {
                rightAmongThree += 1;
                right += i == 0 ? 1 : 0;
            }
        }
        wrongTicked += ticked && proposals.first().quendalCode != query.answer ? 1 : 0;
        rightTicked += ticked && proposals.first().quendalCode == query.answer ? 1 : 0;
    }
};

// The best simple matcher: every Quendal name scored by the mean of the token-set and the
// token-sort ratios of the accent-folded, case-folded words; the three best, ties to the lower
// code.
class SimpleMatcher {
public:
    explicit SimpleMatcher(const QList<Mapping::QuendalCode>& codes)
        : codes_(codes) {
        for (const Mapping::QuendalCode& code : codes)
            words_.push_back(NameMatching::sorted(folded(code.name)));
    }
    QList<Mapping::Proposal> propose(const QString& name) const {
        const NameMatching::SortedWords own = NameMatching::sorted(folded(name));
        QList<Mapping::Proposal> all;
        for (size_t i = 0; i < words_.size(); ++i)
            all << Mapping::Proposal{codes_.at(qsizetype(i)).code, QString(),
                                     NameMatching::similarity(own, words_[i])};
        std::partial_sort(all.begin(), all.begin() + std::min<qsizetype>(3, all.size()), all.end(),
                          [](const auto& a, const auto& b) {
                              return a.score != b.score ? a.score > b.score
                                                        : a.quendalCode < b.quendalCode;
                          });
        all.resize(std::min<qsizetype>(3, all.size()));
        if (all.size() >= 2 && all.at(0).score == all.at(1).score)
            all[0].tied = true;
        return all;
    }

private:
    static QStringList folded(const QString& name) {
        QString text;
        for (QChar c : name.normalized(QString::NormalizationForm_KD)) {
            if (c.category() != QChar::Mark_NonSpacing)
                text += c.isLetterOrNumber() ? c.toCaseFolded() : QChar(u' ');
        }
        return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    QList<Mapping::QuendalCode> codes_;
    std::vector<NameMatching::SortedWords> words_;
};

QString percent(int part, int whole) {
    return QString::number(whole ? 100.0 * part / whole : 0.0, 'f', 1) + QLatin1Char('%');
}

void report(QTextStream& out, const char* who, const Outcome& o) {
    out << who << "  first right " << percent(o.right, o.withAnswer) << ", among three "
        << percent(o.rightAmongThree, o.withAnswer) << "; no counterpart ≥80 "
        << percent(o.at80, o.without) << ", ≥90 " << percent(o.at90, o.without)
        << "; Marcar ≥ 90 ticks " << percent(o.rightTicked, o.withAnswer)
        << " of the right answers and " << o.wrongTicked << " wrong\n";
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    const unsigned seed = argc > 2 ? QString::fromLatin1(argv[2]).toUInt() : 20261213;
    const Set set = makeSet(count, seed);
    const EquivalenceKind& kind = *EquivalenceKinds::find(QStringLiteral("entidades"));
    QTextStream out(stdout);

    std::vector<double> times;
    qint64 memory = 0;
    QList<QList<Mapping::Proposal>> proposed;
    for (int run = 0; run < runs; ++run) {
        const qint64 before = residentKilobytes();
        QElapsedTimer timer;
        timer.start();
        const Mapping::Proposer proposer(kind, set.quendal, {});
        proposed.clear();
        for (const Query& query : set.queries)
            proposed << proposer.propose(query.code, query.name);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        memory = std::max(memory, residentKilobytes() - before);
    }
    Outcome assistant, assistantOnSample, simple;
    for (qsizetype i = 0; i < set.queries.size(); ++i)
        assistant.add(set.queries.at(i), proposed.at(i));
    // QUENDAL_BENCH_MISSES=N: the first N names whose wrong first proposal "Marcar ≥ 90" ticks.
    int misses = qEnvironmentVariableIntValue("QUENDAL_BENCH_MISSES");
    for (qsizetype i = 0; i < set.queries.size() && misses > 0; ++i) {
        const Query& query = set.queries.at(i);
        const QList<Mapping::Proposal>& got = proposed.at(i);
        const bool ticked = !got.isEmpty() && got.first().score >= 90 && !got.first().tied;
        const bool wrong = ticked && got.first().quendalCode != query.answer;
        if (!wrong)
            continue;
        --misses;
        out << query.name << "  ->  "
            << (query.answer ? set.quendal.at(query.answer - 1).name : QStringLiteral("(none)"))
            << "\n";
        for (const Mapping::Proposal& proposal : got)
            out << "      " << proposal.score << (proposal.tied ? " tied " : " ")
                << proposal.quendalName << "\n";
    }

    // The simple matcher scores every pair: measured on an even sample of the list.
    const SimpleMatcher matcher(set.quendal);
    const int sample = std::min<int>(simpleSample, int(set.queries.size()));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < sample; ++i) {
        const qsizetype at = qsizetype(qint64(i) * set.queries.size() / sample);
        simple.add(set.queries.at(at), matcher.propose(set.queries.at(at).name));
        assistantOnSample.add(set.queries.at(at), proposed.at(at));
    }
    const double simpleTime =
        double(timer.nsecsElapsed()) / 1e6 / sample * double(set.queries.size());

    out << count << " names of the other system (" << assistant.withAnswer
        << " with a counterpart, " << assistant.without << " without) against " << count
        << " ERP names, seed " << seed << '\n';
    report(out, "assistant, whole list:   ", assistant);
    report(out, "assistant, on the sample:", assistantOnSample);
    report(out, "simple matcher, sample:  ", simple);
    out << "times: assistant " << QString::number(median(times), 'f', 0) << " ms (median of "
        << runs << ", index and proposals " << memory / 1024 << " MB); simple matcher "
        << QString::number(simpleTime, 'f', 0) << " ms (extrapolated from " << sample << " names); "
        << QString::number(simpleTime / median(times), 'f', 1) << "× faster\n";
    return 0;
}
