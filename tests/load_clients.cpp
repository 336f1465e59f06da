// Many users at once on the shared server, with faults: the driver of scripts/load-test.
//
//   load_clients --clients N --seconds S --seed S [--kill-every MS] --server-script PATH
//                --server-dir DIR
//
// Makes a database on the test server (QUENDAL_TEST_SERVER, QUENDAL_TEST_ENGINE postgresql or
// odbc), starts N clients, each a process of its own with its own session, doing a seeded mix
// of what users do through the tool's datasets and save path (add, change, delete, a change
// held under its row lock for a while, history pages), and meanwhile ends random sessions
// and once stops and restarts the server. Each client logs every write the tool acknowledged.
// At the end the database is checked against those logs, not against any client's memory,
// and one summary line is printed; the exit status is non-zero when a write was lost, one
// that was not acknowledged is there, a history record is missing or too many, or a client
// was stuck.
#include "database_connection.h"
#include "dataset.h"
#include "equivalence_datasets.h"
#include "equivalence_kinds.h"
#include "errors.h"
#include "history.h"
#include "logon_presets.h"
#include "mapping_toolkit.h"
#include "modulo_dados.h"
#include "schema_fixture.h"
#include "session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

namespace {

constexpr int companies = 3;     // the clients write into companies 1 to 3
constexpr int quendalCodes = 20; // BALDEPR 1 to 20
// Each client copies now and then from a company of its own (sourceCompany + client), which
// holds ten mappings of other codes of the client's own (sourceCodes + 1000 * client + k).
constexpr int sourceCompany = 100;
constexpr int sourceCodes = 50000000;

struct Options {
    int clients = 32;
    int seconds = 60;
    unsigned seed = 1;
    unsigned killEvery = 1000; // a session ended every one to two such times, in milliseconds
    int client = -1;           // a client's own run
    QString identifier, log, serverScript, serverDir;
    QString settings; // quendal-eqv's settings file, for the clients on the command line
};

const EquivalenceKind& discountsKind() {
    return *EquivalenceKinds::find(QStringLiteral("descuentos"));
}

// A percentile of times in microseconds, in milliseconds.
QString percentile(std::vector<qint64> values, int percent) {
    if (values.empty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    const qint64 at = values[std::min(values.size() - 1, values.size() * size_t(percent) / 100)];
    return QString::number(double(at) / 1000.0, 'f', 2);
}

// One client (of every eight, one imports and copies with quendal-eqv and one only holds
// locks): its writes, each logged once the tool acknowledged it (a copy's rows as additions)
// ("A company other quendal", "C company other from to", "B company other quendal"); a write whose
// answer the connection took with it "? ..." (it may or may not be there); saves' times "T
// microseconds"; refusals "L" (locked) and "R" (the connection lost and found again).
int runClient(const Options& options) {
    QFile logFile(options.log);
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return 3;
    QTextStream log(&logFile);
    const auto write = [&](const QString& line) {
        log << line << '\n';
        log.flush();
    };
    std::mt19937 random(options.seed);
    const auto pick = [&](int count) {
        return std::uniform_int_distribution<int>(0, count - 1)(random);
    };
    const qint32 company = 1 + options.client % companies;
    Session session(QStringLiteral("OSCadaSession"));
    session.setLogonDatabase(options.identifier);
    session.setLogonUsername(LogonPresets::userName);
    session.setLogonPassword(LogonPresets::password);
    Dataset discounts(session, EquivalenceDatasets::ODSDePr());
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(options.seconds) * 1000;
    // The client's rows as the tool acknowledged them: other code -> Quendal code.
    std::map<int, int> own;
    int nextOther = (options.client + 1) * 100000;
    bool open = false;
    while (clock.elapsed() < deadline) {
        QString pending; // the write being tried, as its log line would say
        try {
            if (!open) {
                if (!session.isConnected())
                    session.logOn();
                discounts.close();
                abrirComUsuarioEEmpresa(discounts, QStringLiteral("ERPDB"), company);
                open = true;
            }
            // One of the client's rows, chosen at random and made the current record; none
            // (own.end()) when the page no longer lists it.
            const auto chooseOwnRow = [&] {
                auto chosen = own.begin();
                std::advance(chosen, pick(int(own.size())));
                const int field = discounts.fieldByName(QStringLiteral("NCODIEQVD")).index();
                for (int row = 0; row < discounts.recordCount(); ++row) {
                    if (discounts.valueAt(row, field).toInt() == chosen->first) {
                        discounts.moveTo(row);
                        return chosen;
                    }
                }
                return own.end();
            };
            // Deletes that row, logged once the tool acknowledged it.
            const auto deleteOwnRow = [&](std::map<int, int>::iterator chosen) {
                pending = QStringLiteral("B %1 %2 %3")
                              .arg(company)
                              .arg(chosen->first)
                              .arg(chosen->second);
                discounts.deleteRecord();
                write(pending);
                own.erase(chosen);
            };
            const int choice = pick(100);
            QElapsedTimer save;
            if (options.client % 8 == 6) {
                // A user of the command line: small imports of new codes, and now and then one
                // of its rows deleted in the window and put back with quendal-eqv restore.
                // quendal-eqv's output when it answered (exit 0, or 1 where `problemsAnswer`:
                // a copy with rows refused has added the others).
                const auto eqv = [&](const QStringList& arguments, QString* said,
                                     bool problemsAnswer = false) {
                    QProcess program;
                    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                    environment.insert(QStringLiteral("QUENDAL_REGISTRY_FILE"), options.settings);
                    environment.insert(QStringLiteral("QUENDAL_PASSWORD"), LogonPresets::password);
                    program.setProcessEnvironment(environment);
                    program.start(QStringLiteral(QUENDAL_EQV_PROGRAM), arguments);
                    if (!program.waitForFinished(60000)) {
                        program.kill();
                        program.waitForFinished();
                    }
                    *said = QString::fromUtf8(program.readAllStandardError()).simplified();
                    const QString out = QString::fromUtf8(program.readAllStandardOutput());
                    const bool answered =
                        program.exitStatus() == QProcess::NormalExit &&
                        (program.exitCode() == 0 || (problemsAnswer && program.exitCode() == 1));
                    return answered ? std::optional<QString>(out) : std::nullopt;
                };
                // What a failed program means: the connection went (its writes in doubt), or a
                // refusal (nothing written).
                const auto failed = [&](const QString& said, const QStringList& writes) {
                    if (said.contains(QStringLiteral("conexión"))) {
                        write(QStringLiteral("R"));
                        for (const QString& line : writes) {
                            write(QStringLiteral("? ") + line);
                            own.erase(line.section(QLatin1Char(' '), 2, 2).toInt());
                        }
                    } else {
                        write(QStringLiteral("E quendal-eqv: ") + said);
                        QThread::msleep(200);
                    }
                };
                QString said;
                if (choice < 25 && !own.empty()) {
                    const auto chosen = chooseOwnRow();
                    if (chosen == own.end()) {
                        open = false;
                        continue;
                    }
                    const QString restored = QStringLiteral("A %1 %2 %3")
                                                 .arg(company)
                                                 .arg(chosen->first)
                                                 .arg(chosen->second);
                    deleteOwnRow(chosen);
                    // Its baja in the history, newest first, and that record restored.
                    const std::optional<QString> listed =
                        eqv({QStringLiteral("history"), QStringLiteral("--kind"),
                             QStringLiteral("descuentos"), QStringLiteral("--company"),
                             QString::number(company), QStringLiteral("--format"),
                             QStringLiteral("csv")},
                            &said);
                    if (!listed) {
                        failed(said, {});
                        continue;
                    }
                    QStringList lines = listed->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
                    // Written as a spreadsheet of the locale wants it: ';' and a mark, or ','.
                    const QString title = lines.takeFirst().remove(QChar(0xFEFF));
                    const QChar separator = title.contains(QLatin1Char(';')) ? u';' : u',';
                    const QStringList titles = title.split(separator);
                    const qsizetype id = titles.indexOf(QStringLiteral("registro"));
                    const qsizetype before =
                        titles.indexOf(QStringLiteral("codigo_otro_sistema_antes"));
                    const qsizetype after =
                        titles.indexOf(QStringLiteral("codigo_otro_sistema_despues"));
                    QString record;
                    for (const QString& line : std::as_const(lines)) {
                        const QStringList fields = line.split(separator);
                        if (fields.value(before) == restored.section(QLatin1Char(' '), 2, 2) &&
                            fields.value(after).isEmpty()) {
                            record = fields.value(id);
                            break;
                        }
                    }
                    if (record.isEmpty()) {
                        write(QStringLiteral("E no baja in the history for ") + restored);
                        continue;
                    }
                    if (eqv({QStringLiteral("restore"), record}, &said)) {
                        write(restored);
                        own[restored.section(QLatin1Char(' '), 2, 2).toInt()] =
                            restored.section(QLatin1Char(' '), 3, 3).toInt();
                    } else {
                        failed(said, {restored});
                    }
                    open = false; // the page read again, with the row back
                    continue;
                }
                if (choice < 35) {
                    // A copy from the client's own source company; the rows it says it added
                    // are logged once it returned. A lost connection leaves all of them in
                    // doubt.
                    QStringList expected;
                    for (int k = 0; k < 10; ++k)
                        expected << QStringLiteral("A %1 %2 -")
                                        .arg(company)
                                        .arg(sourceCodes + 1000 * options.client + k);
                    const std::optional<QString> copied =
                        eqv({QStringLiteral("copy"), QStringLiteral("--kind"),
                             QStringLiteral("descuentos"), QStringLiteral("--from"),
                             QString::number(sourceCompany + options.client),
                             QStringLiteral("--to"), QString::number(company),
                             QStringLiteral("--format"), QStringLiteral("csv")},
                            &said, true);
                    if (!copied) {
                        failed(said, expected);
                        continue;
                    }
                    for (const QString& line :
                         copied->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
                        const QStringList fields =
                            line.split(line.contains(QLatin1Char(';')) ? u';' : u',');
                        if (fields.value(0) != QLatin1String("agregada"))
                            continue;
                        write(QStringLiteral("A %1 %2 %3")
                                  .arg(company)
                                  .arg(fields.value(1), fields.value(2)));
                        own[fields.value(1).toInt()] = fields.value(2).toInt();
                    }
                    open = false;
                    continue;
                }
                QStringList rows;
                QString csv = QStringLiteral("codigo_otro_sistema,codigo_quendal\n");
                for (int i = 1 + pick(3); i > 0; --i) {
                    const int other = nextOther++;
                    const int quendal = 1 + pick(quendalCodes);
                    csv += QStringLiteral("%1,%2\n").arg(other).arg(quendal);
                    rows << QStringLiteral("A %1 %2 %3").arg(company).arg(other).arg(quendal);
                }
                QFile file(options.log + QStringLiteral(".csv"));
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    return 3;
                file.write(csv.toUtf8());
                file.close();
                if (eqv({QStringLiteral("import"), QStringLiteral("--kind"),
                         QStringLiteral("descuentos"), QStringLiteral("--company"),
                         QString::number(company), file.fileName()},
                        &said)) {
                    for (const QString& row : std::as_const(rows)) {
                        write(row);
                        own[row.section(QLatin1Char(' '), 2, 2).toInt()] =
                            row.section(QLatin1Char(' '), 3, 3).toInt();
                    }
                } else {
                    failed(said, rows);
                }
                open = false; // the page read again, with the rows imported
                continue;
            }
            if (options.client % 8 == 7) {
                // Another program that keeps a few rows of the company locked a while, as a
                // user of the ERP may, writing nothing.
                DatabaseConnection& connection = session.connection();
                connection.beginWrite();
                connection.query(QStringLiteral("SELECT NCODIEQVD FROM EQVDEPR WHERE NCODIEMPR = ? "
                                                "ORDER BY random() LIMIT 5 FOR UPDATE"),
                                 {company});
                QThread::msleep(300 + unsigned(pick(1200)));
                connection.rollbackWrite();
                continue;
            }
            if (choice < 40 || own.empty()) {
                const int other = nextOther++;
                const int quendal = 1 + pick(quendalCodes);
                discounts.insert();
                discounts.fieldByName(QStringLiteral("NCODIEQVD")).setValue(other);
                discounts.fieldByName(QStringLiteral("NCODIDEPR")).setValue(quendal);
                discounts.fieldByName(QStringLiteral("NCODIEMPR")).setValue(company);
                pending = QStringLiteral("A %1 %2 %3").arg(company).arg(other).arg(quendal);
                save.start();
                discounts.post();
                write(QStringLiteral("T %1").arg(save.nsecsElapsed() / 1000));
                write(pending);
                own[other] = quendal;
            } else if (choice < 90) {
                const auto chosen = chooseOwnRow();
                if (chosen == own.end()) {
                    write(QStringLiteral("E the page lacks a row of the client's"));
                    open = false;
                    continue;
                }
                if (choice < 70) {
                    const int to = chosen->second % quendalCodes + 1;
                    discounts.edit();
                    // Now and then a user keeps the row locked while thinking.
                    if (choice >= 65)
                        QThread::msleep(200 + unsigned(pick(1000)));
                    discounts.fieldByName(QStringLiteral("NCODIDEPR")).setValue(to);
                    pending = QStringLiteral("C %1 %2 %3 %4")
                                  .arg(company)
                                  .arg(chosen->first)
                                  .arg(chosen->second)
                                  .arg(to);
                    save.start();
                    discounts.post();
                    write(QStringLiteral("T %1").arg(save.nsecsElapsed() / 1000));
                    write(pending);
                    chosen->second = to;
                } else {
                    deleteOwnRow(chosen);
                }
            } else if (choice < 93) {
                // A copy from the client's own source company, as the window's "Copiar desde
                // otra empresa" does: what it added is logged once it returned.
                Mapping::Toolkit toolkit(session.connection(), QStringLiteral("ERPDB"));
                const Mapping::CopyPlan plan =
                    toolkit.planCopy(discountsKind(), sourceCompany + options.client, company);
                QStringList added;
                for (const Mapping::Equivalence& e : plan.toAdd)
                    added << QStringLiteral("A %1 %2 %3")
                                 .arg(company)
                                 .arg(e.otherCode.toInt())
                                 .arg(e.quendalCode);
                pending = added.join(QLatin1Char('\n'));
                if (!plan.toAdd.isEmpty())
                    toolkit.applyCopy(plan);
                for (const QString& line : std::as_const(added)) {
                    write(line);
                    own[line.section(QLatin1Char(' '), 2, 2).toInt()] =
                        line.section(QLatin1Char(' '), 3, 3).toInt();
                }
                open = false; // the page read again, with the rows copied
            } else {
                Mapping::History history(session.connection(), QStringLiteral("ERPDB"));
                Mapping::HistoryFilter filter;
                filter.company = company;
                history.page(filter, 50);
            }
        } catch (const DatabaseError& error) {
            if (discounts.isEditing())
                discounts.cancel();
            if (error.kind() == DatabaseError::Kind::Locked) {
                write(QStringLiteral("L"));
            } else if (error.kind() == DatabaseError::Kind::ConnectionLost ||
                       error.kind() == DatabaseError::Kind::Unreachable) {
                write(QStringLiteral("R"));
                // The write's answer went with the connection: it may be there or not. The client
                // leaves that row alone from now on, not knowing what it holds.
                for (const QString& line : pending.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                    write(QStringLiteral("? ") + line);
                    own.erase(line.section(QLatin1Char(' '), 2, 2).toInt());
                }
                open = false;
                QThread::msleep(100);
            } else {
                // Refused (a row another changed or deleted): nothing written; read again.
                write(QStringLiteral("E ") + error.message().simplified());
                open = false;
            }
        }
    }
    write(QStringLiteral("END"));
    return 0;
}

// The state the clients' logs say the table holds, and what they say of the history.
struct Expected {
    std::map<QString, QString> rows; // "company other" -> quendal
    std::map<QString, int> doubtful; // "company other" -> writes in doubt
    QStringList history;             // "A company other quendal" ... in no order
    qint64 acknowledged = 0, locked = 0, reconnects = 0, errors = 0;
    std::vector<qint64> saves; // under the crowd
    QStringList stuck;
};

Expected readLogs(const QStringList& paths, std::vector<qint64>* alone) {
    Expected expected;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            expected.stuck << path;
            continue;
        }
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        if (lines.isEmpty() || lines.constLast() != QLatin1String("END"))
            expected.stuck << path;
        const bool first = path == paths.constFirst();
        for (const QString& line : lines) {
            const QStringList parts = line.split(' ');
            const QString key = parts.value(1) + ' ' + parts.value(2);
            if (parts.first() == QLatin1String("T")) {
                (first ? *alone : expected.saves).push_back(parts.value(1).toLongLong());
            } else if (parts.first() == QLatin1String("L")) {
                ++expected.locked;
            } else if (parts.first() == QLatin1String("R")) {
                ++expected.reconnects;
            } else if (parts.first() == QLatin1String("E")) {
                ++expected.errors;
            } else if (parts.first() == QLatin1String("?")) {
                ++expected.doubtful[parts.value(2) + ' ' + parts.value(3)];
            } else if (parts.first() == QLatin1String("A")) {
                ++expected.acknowledged;
                expected.rows[key] = parts.value(3);
                expected.history << line;
            } else if (parts.first() == QLatin1String("C")) {
                ++expected.acknowledged;
                expected.rows[key] = parts.value(4);
                expected.history << line;
            } else if (parts.first() == QLatin1String("B")) {
                ++expected.acknowledged;
                expected.rows.erase(key);
                expected.history << line;
            }
        }
    }
    return expected;
}

void serverScript(const Options& options, const QString& command) {
    QProcess script;
    script.start(options.serverScript, {command, options.serverDir});
    script.waitForFinished(120000);
}

int runDriver(const Options& options) {
    SchemaFixture fixture;
    QStringList codes;
    for (int code = 1; code <= quendalCodes; ++code)
        codes << QStringLiteral("(%1, 'Descuento %1')").arg(code);
    fixture.erp(QStringLiteral("INSERT INTO BALDEPR VALUES ") + codes.join(", "));
    fixture.integration(
        QStringLiteral("INSERT INTO EQVEMPR VALUES (1, 'Norte'), (2, 'Sur'), (3, 'Este')"));
    // Every client's source company, with ten mappings of its own codes.
    QStringList sources, sourceRows;
    for (int client = 0; client <= options.clients; ++client) {
        sources << QStringLiteral("(%1, 'Origen %2')").arg(sourceCompany + client).arg(client);
        for (int k = 0; k < 10; ++k)
            sourceRows << QStringLiteral("(%1, %2, %3)")
                              .arg(1 + k % quendalCodes)
                              .arg(sourceCodes + 1000 * client + k)
                              .arg(sourceCompany + client);
    }
    fixture.integration(QStringLiteral("INSERT INTO EQVEMPR VALUES ") + sources.join(", "));
    fixture.integration(QStringLiteral("INSERT INTO EQVDEPR (NCODIDEPR, NCODIEQVD, NCODIEMPR) "
                                       "VALUES ") +
                        sourceRows.join(", "));
    QTemporaryDir logs;
    QStringList paths;
    // quendal-eqv's settings: the database the clients share.
    const QString settings = logs.filePath(QStringLiteral("quendal.reg"));
    {
        QFile file(settings);
        if (!file.open(QIODevice::WriteOnly))
            return 3;
        file.write(("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Virelto S.R.L\\Quendal]\n"
                    "\"DatabaseConection\"=\"" +
                    fixture.connectIdentifier() + "\"\n\"BaseDados\"=\"ERPDB\"\n")
                       .toUtf8());
    }
    const auto start = [&](int client, int seconds) {
        auto process = std::make_unique<QProcess>();
        paths << QStringLiteral("%1/client-%2.log").arg(logs.path()).arg(client);
        // What the tool tells its diagnostic log goes beside the client's log.
        process->setStandardErrorFile(paths.constLast() + QStringLiteral(".stderr"));
        process->start(QCoreApplication::applicationFilePath(),
                       {"--client", QString::number(client), "--identifier",
                        fixture.connectIdentifier(), "--seconds", QString::number(seconds),
                        "--seed", QString::number(options.seed * 1000 + unsigned(client)), "--log",
                        paths.constLast(), "--settings", settings});
        return process;
    };
    // One client alone first, for what a save takes without a crowd.
    start(options.clients, std::max(3, options.seconds / 6))->waitForFinished(-1);
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int client = 0; client < options.clients; ++client)
        clients.push_back(start(client, options.seconds));
    // The faults: a random session ended every one to two --kill-every (a second by default),
    // the server stopped and started once half way.
    std::mt19937 random(options.seed);
    QElapsedTimer clock;
    clock.start();
    bool restarted = false;
    int ended = 0;
    while (clock.elapsed() < qint64(options.seconds) * 1000) {
        QThread::msleep(options.killEvery +
                        std::uniform_int_distribution<unsigned>(0, options.killEvery)(random));
        if (!restarted && clock.elapsed() > qint64(options.seconds) * 500) {
            serverScript(options, QStringLiteral("pause"));
            QThread::msleep(1000);
            serverScript(options, QStringLiteral("resume"));
            restarted = true;
            continue;
        }
        try {
            fixture.integration(
                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                "current_database() AND pid <> pg_backend_pid() AND backend_type = 'client "
                "backend' ORDER BY random() LIMIT 1");
            ++ended;
        } catch (const std::exception&) {
            // The server just restarted: the next round ends one.
        }
    }
    // A client that has not finished a minute after its time is stuck.
    for (auto& process : clients) {
        if (!process->waitForFinished(60000)) {
            process->kill();
            process->waitForFinished();
        }
    }
    std::vector<qint64> alone;
    const Expected expected = readLogs(paths, &alone);

    // What the database holds, read on a connection of its own (the clients' companies; the
    // source companies are the fixture's).
    std::map<QString, QString> held;
    for (const QString& row : fixture.integrationColumn(
             QStringLiteral("SELECT NCODIEMPR || ' ' || NCODIEQVD || ' ' || NCODIDEPR FROM "
                            "EQVDEPR WHERE NCODIEMPR < %1")
                 .arg(sourceCompany))) {
        held[row.section(' ', 0, 1)] = row.section(' ', 2);
    }
    int lost = 0, extra = 0;
    QStringList problems;
    for (const auto& [key, quendal] : expected.rows) {
        const auto found = held.find(key);
        if ((found == held.end() || found->second != quendal) && !expected.doubtful.count(key)) {
            ++lost;
            problems << QStringLiteral("lost: %1=%2, the database holds %3")
                            .arg(key, quendal,
                                 found == held.end() ? QStringLiteral("nothing") : found->second);
        }
    }
    for (const auto& [key, quendal] : held) {
        if (!expected.rows.count(key) && !expected.doubtful.count(key)) {
            ++extra;
            problems << QStringLiteral("extra: %1=%2").arg(key, quendal);
        }
    }
    // Every acknowledged write has its one history record, put down to the tool.
    const QStringList records = fixture.integrationColumn(
        "SELECT COPERHIST || ' ' || NCODIEMPR || ' ' || COALESCE(COTRODESP, COTROANTE) || ' ' || "
        "COALESCE(NQUENANTE::TEXT, '') || ' ' || COALESCE(NQUENDESP::TEXT, '') || ' ' || "
        "COALESCE(CAPLIHIST, '') FROM EQVHIST WHERE CTABLHIST = 'EQVDEPR' AND NCODIEMPR < " +
        QString::number(sourceCompany));
    std::map<QString, int> recorded;
    int foreign = 0;
    for (const QString& record : records) {
        const QString who = record.section(' ', 5);
        if (!who.startsWith(QCoreApplication::applicationName() + QStringLiteral(" (")) &&
            !who.startsWith(QStringLiteral("quendal-eqv (")))
            ++foreign;
        recorded[record.section(' ', 0, 4)]++;
    }
    int history = 0;
    for (const QString& line : expected.history) {
        const QStringList parts = line.split(' ');
        const QString key =
            parts.first() == QLatin1String("A")
                ? QStringLiteral("A %1 %2  %3").arg(parts[1], parts[2], parts[3])
            : parts.first() == QLatin1String("C")
                ? QStringLiteral("C %1 %2 %3 %4").arg(parts[1], parts[2], parts[3], parts[4])
                : QStringLiteral("B %1 %2 %3 ").arg(parts[1], parts[2], parts[3]);
        if (recorded[key] > 0) {
            --recorded[key];
            ++history;
        } else {
            problems << QStringLiteral("no history record for %1").arg(line);
        }
    }
    int surplus = 0;
    for (const auto& [key, count] : recorded) {
        const QString row = key.section(' ', 1, 2);
        if (count > 0 && !expected.doubtful.count(row)) {
            surplus += count;
            problems << QStringLiteral("a history record of nothing acknowledged: %1").arg(key);
        }
    }
    QTextStream out(stdout);
    for (const QString& problem : std::as_const(problems).mid(0, 20))
        out << problem << '\n';
    // QUENDAL_LOAD_KEEP=folder: the clients' logs kept there, to read what happened.
    if (const QString keep = qEnvironmentVariable("QUENDAL_LOAD_KEEP"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        for (const QString& path : std::as_const(paths)) {
            for (const QString& file : {path, path + QStringLiteral(".stderr")})
                QFile::copy(file, keep + QLatin1Char('/') + QFileInfo(file).fileName());
        }
    }
    out << QStringLiteral("acknowledged: %1; present: %2; lost: %3; extra: %4; history records: "
                          "%5; refused as locked: %6; reconnects: %7; save p50 %8 ms p99 %9 ms")
               .arg(expected.acknowledged)
               .arg(expected.acknowledged - lost)
               .arg(lost)
               .arg(extra)
               .arg(history)
               .arg(expected.locked)
               .arg(expected.reconnects)
               .arg(percentile(expected.saves, 50))
               .arg(percentile(expected.saves, 99))
        << " (one client alone: p50 " << percentile(alone, 50) << " ms)"
        << "; sessions ended: " << ended << ", server restarted: " << (restarted ? "yes" : "no")
        << "; in doubt: " << expected.doubtful.size() << "; other errors: " << expected.errors
        << "; stuck: " << expected.stuck.size() << "; history of others: " << foreign << '\n';
    return lost == 0 && extra == 0 && surplus == 0 && history == expected.acknowledged &&
                   expected.stuck.isEmpty() && foreign == 0
               ? 0
               : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption clients("clients", "clients", "N", "32");
    const QCommandLineOption seconds("seconds", "seconds", "S", "60");
    const QCommandLineOption seed("seed", "seed", "S", "1");
    const QCommandLineOption killEvery("kill-every", "a session ended every MS to 2 MS", "MS",
                                       "1000");
    const QCommandLineOption client("client", "client", "I");
    const QCommandLineOption identifier("identifier", "identifier", "ID");
    const QCommandLineOption log("log", "log", "FILE");
    const QCommandLineOption script("server-script", "server script", "PATH");
    const QCommandLineOption dir("server-dir", "server dir", "DIR");
    const QCommandLineOption settings("settings", "quendal-eqv settings", "FILE");
    parser.addOptions(
        {clients, seconds, seed, killEvery, client, identifier, log, script, dir, settings});
    parser.process(application);
    Options options;
    options.clients = parser.value(clients).toInt();
    options.seconds = parser.value(seconds).toInt();
    options.seed = parser.value(seed).toUInt();
    options.killEvery = std::max(10u, parser.value(killEvery).toUInt());
    options.client = parser.isSet(client) ? parser.value(client).toInt() : -1;
    options.identifier = parser.value(identifier);
    options.log = parser.value(log);
    options.serverScript = parser.value(script);
    options.serverDir = parser.value(dir);
    options.settings = parser.value(settings);
    return options.client >= 0 ? runClient(options) : runDriver(options);
}
