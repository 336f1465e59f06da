/*
 * Implements the quendal-eqv command line. runQuendalEqv picks the command name out of the
 * arguments by skipping options and their values, and looks it up in a static table. It builds a
 * QCommandLineParser from the common options plus that command's own, and handles help, version
 * and stray arguments before creating a CommandRunner. The runner parses --format once and
 * connects to the database lazily through toolkit() on first need. Each handler turns toolkit
 * results into CommandTable rows printed through writeTable, returning 0 or 1. Any Error or
 * DatabaseError, usage problems included, reaches runQuendalEqv, goes to standard error and yields
 * status 2.
 */
#include "eqv_commands.h"

#include "assistant.h"
#include "command_output.h"
#include "connection_identifier.h"
#include "coverage_picture.h"
#include "csv_files.h"
#include "database_connection.h"
#include "diagnostics.h"
#include "errors.h"
#include "history.h"
#include "logon_presets.h"
#include "mapping_toolkit.h"
#include "modulo_dados.h"
#include "output_file.h"
#include "reg_file_registry.h"
#include "spanish_text.h"
#include "version.h"

#include <QCommandLineParser>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The process exit statuses, in the meaning exitStatuses spells out for the help text.
enum Status { Done = 0, ProblemsFound = 1, UsageError = 2 };

const QString program = QStringLiteral("quendal-eqv");
// When this variable is set, readPassword takes it and never prompts, which lets scripts run
// unattended.
const QString passwordVariable = QStringLiteral("QUENDAL_PASSWORD");

// A progress line on standard error for work that takes more than a few seconds, when
// standard error is a terminal.
class ProgressLine {
public:
    // Whether to show anything is decided once, at construction, from standard error being a
    // terminal; the timer starts here, so the 2-second delay counts from the object's creation.
    explicit ProgressLine(QString what)
        : what_(std::move(what))
        , shown_(isatty(STDERR_FILENO) != 0) {
        timer_.start();
    }
    // Ends the carriage-return line with a newline only if something was printed, so later
    // messages on standard error start on a fresh line.
    ~ProgressLine() {
        if (printed_)
            std::fputs("\n", stderr);
    }
    // Copying is forbidden because callback() captures `this`: a copy's callback would update the
    // original's state, and the ProgressLine must outlive the work it reports on.
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Nothing is drawn during the first 2000 ms, so quick jobs stay silent. After that, each call
    // rewrites the same line with "\r" and the running count. The callback always returns true.
    Mapping::Progress callback() {
        return [this](qint64 done) {
            if (shown_ && timer_.elapsed() > 2000) {
                std::fprintf(stderr, "\r%s: %s", what_.toUtf8().constData(),
                             SpanishText::number(done).toUtf8().constData());
                std::fflush(stderr);
                printed_ = true;
            }
            return true;
        };
    }

private:
    QString what_;
    bool shown_;
    bool printed_ = false;
    QElapsedTimer timer_;
};

// The password: from the environment, else asked on the terminal without echo.
QString readPassword(const QString& user) {
    // A set variable wins even when its value is empty; nothing is then asked.
    if (qEnvironmentVariableIsSet(qPrintable(passwordVariable)))
        return qEnvironmentVariable(qPrintable(passwordVariable));
    // The prompt goes through /dev/tty, so it works while standard input and output are
    // redirected; without a controlling terminal the password is empty.
    FILE* terminal = std::fopen("/dev/tty", "r+");
    if (!terminal)
        return QString();
    std::fprintf(terminal, "Contraseña de %s: ", user.toUtf8().constData());
    std::fflush(terminal);
    termios saved{};
    const int fd = fileno(terminal);
    // Echo is switched off only if the terminal's settings could be read, and the same flag
    // decides whether they are put back afterwards.
    const bool hidden = tcgetattr(fd, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards anything typed before the prompt appeared, so stray input is not
        // taken as the password.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    // fgets keeps at most 1023 bytes of the line; anything longer stays unread on the terminal.
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, terminal) != nullptr;
    if (hidden)
        tcsetattr(fd, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so a newline is written to move the cursor off the prompt
    // line.
    std::fprintf(terminal, "\n");
    std::fclose(terminal);
    // Decoded with the locale's 8-bit encoding; trailing CR and LF are stripped, so "abc\r\n"
    // gives "abc".
    QString password = read ? QString::fromLocal8Bit(line) : QString();
    while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    return password;
}

// All options any command may take. format and exportFormat share the name "format", kind,
// importKind and historyKind share "kind", and company and historyCompany share "company". Each
// command in commandTable lists at most one option of each name, so a parser never holds two
// options with the same name.
struct Options {
    // Taken by every command.
    QCommandLineOption database{QStringLiteral("database"),
                                QStringLiteral("Identificador de conexión (por omisión, "
                                               "DatabaseConection del archivo de configuración)."),
                                QStringLiteral("ID")};
    QCommandLineOption erpSchema{QStringLiteral("erp-schema"),
                                 QStringLiteral("Esquema del ERP Quendal (por omisión, BaseDados "
                                                "del archivo de configuración)."),
                                 QStringLiteral("NOMBRE")};
    QCommandLineOption user{QStringLiteral("user"),
                            QStringLiteral("Usuario de la integración (por omisión %1). La "
                                           "contraseña se toma de $%2 o se pregunta.")
                                .arg(LogonPresets::userName, passwordVariable),
                            QStringLiteral("USUARIO"), LogonPresets::userName};
    QCommandLineOption settings{QStringLiteral("settings"),
                                QStringLiteral("Archivo de configuración (por omisión $%1 o %2).")
                                    .arg(QLatin1String(RegFileRegistry::pathVariable),
                                         QLatin1String(RegFileRegistry::systemPath)),
                                QStringLiteral("ARCHIVO")};
    QCommandLineOption verbose{{QStringLiteral("v"), QStringLiteral("verbose")},
                               QStringLiteral("Muestra también, en la salida de errores, lo que "
                                              "solo va al registro de diagnóstico.")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Muestra esta ayuda.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Muestra la versión.")};
    // Taken by the commands that print rows.
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("Salida: text (columnas alineadas), csv o json."),
                              QStringLiteral("FORMATO"), QStringLiteral("text")};
    QCommandLineOption exportFormat{QStringLiteral("format"),
                                    QStringLiteral("Salida: csv (por omisión), xlsx, text o json."),
                                    QStringLiteral("FORMATO"), QStringLiteral("csv")};
    // Their own.
    QCommandLineOption kind{QStringLiteral("kind"),
                            QStringLiteral("Tipo de equivalencia (ver el comando kinds)."),
                            QStringLiteral("TIPO")};
    QCommandLineOption importKind{QStringLiteral("kind"),
                                  QStringLiteral("Toma solo las líneas de este tipo (las demás se "
                                                 "omiten); sin él, cada línea va al tipo de su "
                                                 "columna tipo."),
                                  QStringLiteral("TIPO")};
    QCommandLineOption company{QStringLiteral("company"), QStringLiteral("Código de empresa."),
                               QStringLiteral("CÓDIGO")};
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("Empresa de origen."),
                            QStringLiteral("CÓDIGO")};
    QCommandLineOption to{QStringLiteral("to"), QStringLiteral("Empresa de destino."),
                          QStringLiteral("CÓDIGO")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("Solo informa lo que se haría; no graba nada.")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("Archivo a escribir (por omisión, la salida "
                                             "estándar)."),
                              QStringLiteral("ARCHIVO")};
    QCommandLineOption separator{QStringLiteral("separator"),
                                 QStringLiteral("Separador del CSV escrito: ',' o ';' (por "
                                                "omisión ';' donde la coma es la marca decimal, "
                                                "como en una planilla en español; ',' si no)."),
                                 QStringLiteral("CARÁCTER")};
    QCommandLineOption byteOrderMark{QStringLiteral("bom"),
                                     QStringLiteral("Escribe la marca de orden de bytes de UTF-8 "
                                                    "(por omisión, con el separador ';', que una "
                                                    "planilla necesita para ver los acentos).")};
    QCommandLineOption sheet{QStringLiteral("sheet"),
                             QStringLiteral("En un libro .xlsx u .ods, la hoja que se lee (por "
                                            "omisión, la primera)."),
                             QStringLiteral("HOJA")};
    QCommandLineOption noByteOrderMark{QStringLiteral("no-bom"),
                                       QStringLiteral("No escribe la marca de orden de bytes.")};
    QCommandLineOption historyKind{QStringLiteral("kind"),
                                   QStringLiteral("Solo los cambios de este tipo (ver el comando "
                                                  "kinds)."),
                                   QStringLiteral("TIPO")};
    QCommandLineOption historyCompany{QStringLiteral("company"),
                                      QStringLiteral("Solo los cambios de esta empresa."),
                                      QStringLiteral("CÓDIGO")};
    QCommandLineOption since{QStringLiteral("since"),
                             QStringLiteral("Desde esta fecha (AAAA-MM-DD o DD/MM/AAAA, hora "
                                            "local; con HH:MM si se quiere)."),
                             QStringLiteral("FECHA")};
    QCommandLineOption until{QStringLiteral("until"),
                             QStringLiteral("Hasta esta fecha, inclusive (sin hora, el día "
                                            "entero)."),
                             QStringLiteral("FECHA")};
    QCommandLineOption minScore{QStringLiteral("min-score"),
                                QStringLiteral("Solo las propuestas con este puntaje (0 a 100) o "
                                               "más (por omisión, todas)."),
                                QStringLiteral("N"), QStringLiteral("0")};
    // --user is the account every command logs on with.
    QCommandLineOption changedBy{QStringLiteral("changed-by"),
                                 QStringLiteral("Solo los cambios de este usuario: el de la base "
                                                "de datos o el del sistema operativo que el "
                                                "programa informó."),
                                 QStringLiteral("USUARIO")};
    QCommandLineOption forceEncoding{
        QStringLiteral("force-encoding"),
        QStringLiteral("Lee el archivo como windows-1252 aunque sea texto UTF-8 válido (sin "
                       "ella, un archivo así se rechaza: lo más probable es que sea UTF-8).")};
    QCommandLineOption encoding{QStringLiteral("encoding"),
                                QStringLiteral("Codificación del archivo: utf-8 (por omisión) o "
                                               "windows-1252 (el CSV de una planilla de "
                                               "Windows)."),
                                QStringLiteral("CODIFICACIÓN"), QStringLiteral("utf-8")};

    // The options added to every command's parser; version is not among them and is answered only
    // when no command is given.
    QList<const QCommandLineOption*> common() const {
        return {&database, &erpSchema, &user, &settings, &verbose, &help};
    }
    // The options that take a value, as they are written: "--database", ...
    QStringList valued() const {
        QStringList names;
        for (const QCommandLineOption* option :
             {&database, &erpSchema, &user, &settings, &format, &kind, &company, &from, &to,
              &output, &separator, &encoding, &since, &until, &changedBy, &minScore}) {
            if (!option->valueName().isEmpty())
                names << QStringLiteral("--") + option->names().constFirst();
        }
        return names;
    }
};

// Why a logon failed, in Spanish: the engine's reason, or what its kind says.
QString spanishReason(const DatabaseError& error) {
    if (!error.reason().isEmpty())
        return error.reason().section(QLatin1Char('\n'), 0, 0);
    switch (error.kind()) {
    case DatabaseError::Kind::LogonDenied:
        return QStringLiteral("la base de datos rechazó el usuario o su contraseña");
    case DatabaseError::Kind::NoDatabase:
        return QStringLiteral("la base de datos no existe");
    case DatabaseError::Kind::Unreachable:
        return QStringLiteral("el servidor no responde");
    case DatabaseError::Kind::BadSetting:
        return QStringLiteral("el identificador de conexión no es válido");
    case DatabaseError::Kind::NotWritable:
        return QStringLiteral("la base de datos no se puede escribir");
    default:
        return QStringLiteral("la base de datos no aceptó la conexión (su respuesta está en el "
                              "registro de diagnóstico; -v la muestra)");
    }
}

// A message as the terminal shows it: its own lines kept, any other control character it
// took from a file or a database written by its code.
QString shownMessage(const QString& message) {
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = visibleText(line);
    return lines.join(QLatin1Char('\n'));
}

// A distinct type for wrong arguments; runQuendalEqv catches it as an Error and exits with status
// 2, like other failures.
class UsageProblem : public Error {
public:
    using Error::Error;
};

// Throws "Falta --name." when the option is absent, and names the option with the start of the
// value when parseInteger32 rejects it.
qint32 codeOption(const QCommandLineParser& parser, const QCommandLineOption& option) {
    if (!parser.isSet(option))
        throw UsageProblem(QStringLiteral("Falta --%1.").arg(option.names().constFirst()));
    const std::optional<qint32> code = parseInteger32(parser.value(option));
    if (!code)
        throw UsageProblem(
            QStringLiteral("--%1 espera un número entero, no '%2'.")
                .arg(option.names().constFirst(), quotedStart(parser.value(option))));
    return *code;
}

// Returns null when the option is absent and throws when the name is unknown, so each caller
// decides whether an absent kind is allowed.
const EquivalenceKind* findKind(const QCommandLineParser& parser,
                                const QCommandLineOption& option) {
    if (!parser.isSet(option))
        return nullptr;
    const EquivalenceKind* kind = EquivalenceKinds::find(parser.value(option));
    if (!kind)
        throw UsageProblem(QStringLiteral("No hay un tipo '%1'; vea el comando kinds.")
                               .arg(quotedStart(parser.value(option))));
    return kind;
}

// One row in the column order of MappingCsv::header, as list and export print it; positions 1 and
// 3 are the company and the code, which those tables mark numeric.
QStringList equivalenceRow(const EquivalenceKind& kind, const Mapping::Equivalence& e) {
    return {kind.name, QString::number(e.company), e.otherCode.toString(),
            QString::number(e.quendalCode), e.quendalName};
}

// Declared early because Command stores a pointer to one of its member functions.
class CommandRunner;

// One command of quendal-eqv: its name, what it does, the options it takes besides the common
// ones, its positional arguments, an example, and what runs it.
struct Command {
    QString name;
    QString summary;
    // Pointers to members of Options, so the static table holds no option objects; runQuendalEqv
    // applies them to its own Options instance.
    QList<QCommandLineOption Options::*> options;
    QString arguments; // the positional arguments' syntax, empty when none
    QString argumentsHelp;
    QString example;
    // The handler is called on a CommandRunner built for this command, and its return value
    // becomes the exit status.
    int (CommandRunner::*handler)();
};

// Runs one command, connecting on its first use of the database; returns its status.
class CommandRunner {
public:
    // `drawsPictures`: the command takes --format svg and png besides; `takesWorkbooks`:
    // xlsx and ods (the workbook it reads or writes).
    CommandRunner(QCommandLineParser& parser, const Options& options, QTextStream& out,
                  QTextStream& err, bool drawsPictures, bool takesWorkbooks)
        : parser_(parser)
        , options_(options)
        , out_(out)
        , err_(err) {
        // Every command takes --format; export's own default is csv.
        const QString format = parser.value(QStringLiteral("format"));
        // The value is read by the name "format", so it works whichever of format and exportFormat
        // the command registered. svg and png are accepted only for drawsPictures, and xlsx and
        // ods only for takesWorkbooks. When one of these is chosen, format_ stays Text and
        // picture_ or workbook_ records the choice.
        if (format == QLatin1String("csv"))
            format_ = OutputFormat::Csv;
        else if (format == QLatin1String("json"))
            format_ = OutputFormat::Json;
        else if (drawsPictures &&
                 (format == QLatin1String("svg") || format == QLatin1String("png")))
            picture_ = format;
        else if (takesWorkbooks &&
                 (format == QLatin1String("xlsx") || format == QLatin1String("ods")))
            workbook_ = Workbook::formatNamed(format);
        else if (format != QLatin1String("text"))
            throw UsageProblem(QStringLiteral("--format espera text, csv o json%1, no '%2'.")
                                   .arg(drawsPictures    ? QStringLiteral(" (o svg, png)")
                                        : takesWorkbooks ? QStringLiteral(" (o xlsx, ods)")
                                                         : QString(),
                                        quotedStart(format)));
    }

    // Lists the built-in kinds without touching the database, so it works with no connection
    // settings.
    int kinds() {
        CommandTable table{{QStringLiteral("tipo"), QStringLiteral("pagina"),
                            QStringLiteral("tabla"), QStringLiteral("origen")},
                           {},
                           {}};
        for (const EquivalenceKind& kind : EquivalenceKinds::all())
            table.rows << QStringList{kind.name, kind.caption, kind.table, kind.sourceTable};
        print(table);
        return Done;
    }

    int companies() {
        // Column 0, the company code, is numeric: right-aligned in text and a number in JSON.
        CommandTable table{{QStringLiteral("empresa"), QStringLiteral("nombre")}, {}, {0}};
        for (const Mapping::Company& company : toolkit().companies())
            table.rows << QStringList{QString::number(company.code), company.name};
        print(table);
        return Done;
    }

    // --kind is required; --company is optional, and when given it is checked to exist before
    // anything is listed.
    int list() {
        const EquivalenceKind& kind = requiredKind();
        const std::optional<qint32> company = existingCompany(options_.company);
        CommandTable table{MappingCsv::header, {}, {1, 3}};
        toolkit().forEachEquivalence(kind, company, [&](const Mapping::Equivalence& e) {
            table.rows << equivalenceRow(kind, e);
        });
        print(table);
        return Done;
    }

    // Without --company, or when a picture is asked for, the matrix of every company against the
    // kinds is used; with --company and a picture, that matrix is narrowed to the one company. The
    // unwrapping on the next line is allowed because required = true either returns a value or
    // throws.
    int coverage() {
        if (!parser_.isSet(options_.company) || !picture_.isEmpty())
            return coverageOfCompanies();
        const qint32 company = *existingCompany(options_.company, true);
        CommandTable summary{{QStringLiteral("tipo"), QStringLiteral("codigos_quendal"),
                              QStringLiteral("con_equivalencia"),
                              QStringLiteral("sin_equivalencia")},
                             {},
                             {1, 2, 3}};
        CommandTable unmapped{{QStringLiteral("tipo"), QStringLiteral("codigo_quendal"),
                               QStringLiteral("nombre_quendal")},
                              {},
                              {1}};
        // For each kind, a line of counts goes into summary, and every code without an equivalence
        // goes into unmapped.
        for (const EquivalenceKind* kind : kindsOrAll()) {
            const Mapping::Coverage result = toolkit().coverage(*kind, company);
            summary.rows << QStringList{kind->name, QString::number(result.codes),
                                        QString::number(result.mapped),
                                        QString::number(result.unmapped.size())};
            for (const Mapping::QuendalCode& code : result.unmapped)
                unmapped.rows << QStringList{kind->name, QString::number(code.code), code.name};
        }
        // Text prints both tables, and JSON both as one document. CSV prints only the unmapped
        // codes, so a script gets one table; the counts are not in it.
        switch (format_) {
        case OutputFormat::Text:
            print(summary);
            if (!unmapped.rows.isEmpty()) {
                out_ << "\nCódigos sin equivalencia:\n";
                print(unmapped);
            }
            break;
        // jsonRows goes through writeTable's JSON writer, so numeric columns are typed the same
        // way as in every other JSON output.
        case OutputFormat::Json:
            // One document: the counts and the codes.
            out_ << QJsonDocument(
                        QJsonObject{{QStringLiteral("resumen"), jsonRows(summary)},
                                    {QStringLiteral("sin_equivalencia"), jsonRows(unmapped)}})
                        .toJson(QJsonDocument::Indented);
            break;
        case OutputFormat::Csv:
            print(unmapped);
            break;
        }
        return Done;
    }

    // Every company (or the one asked for) against the kinds: a table, or a picture.
    int coverageOfCompanies() {
        // Rows are removed from the end backwards, so removeAt never shifts a row not yet visited.
        // companies and mapped lose the same index together so they stay paired, while codes, per
        // kind, is untouched. Without --company the loop condition is false at once and nothing is
        // removed.
        const std::optional<qint32> only = existingCompany(options_.company);
        Mapping::CoverageMatrix matrix = toolkit().coverageMatrix(kindsOrAll());
        for (qsizetype row = matrix.companies.size() - 1; only && row >= 0; --row) {
            if (matrix.companies.at(row).code != *only) {
                matrix.companies.removeAt(row);
                matrix.mapped.removeAt(row);
            }
        }
        if (!picture_.isEmpty())
            return drawCoverage(matrix);
        if (format_ == OutputFormat::Text) {
            // A row a company, a column a kind: mapped / codes (share).
            CommandTable table{{QStringLiteral("empresa"), QStringLiteral("nombre")}, {}, {0}};
            // One extra column per kind after code and name; a cell with 12 of 40 mapped and a
            // share of 0.3 reads "12/40 (30 %)".
            for (const EquivalenceKind* kind : std::as_const(matrix.kinds))
                table.columns << kind->name;
            for (qsizetype row = 0; row < matrix.companies.size(); ++row) {
                QStringList cells{QString::number(matrix.companies.at(row).code),
                                  matrix.companies.at(row).name};
                for (qsizetype kind = 0; kind < matrix.kinds.size(); ++kind)
                    cells << QStringLiteral("%1/%2 (%3 %)")
                                 .arg(matrix.mapped.at(row).at(kind))
                                 .arg(matrix.codes.at(kind))
                                 .arg(qRound(matrix.share(row, kind) * 100));
                table.rows << cells;
            }
            print(table);
            return Done;
        }
        // A line a company and kind, every number in a column of its own.
        CommandTable table{{QStringLiteral("empresa"), QStringLiteral("nombre"),
                            QStringLiteral("tipo"), QStringLiteral("codigos_quendal"),
                            QStringLiteral("con_equivalencia"), QStringLiteral("porcentaje")},
                           {},
                           {0, 3, 4, 5}};
        for (qsizetype row = 0; row < matrix.companies.size(); ++row) {
            for (qsizetype kind = 0; kind < matrix.kinds.size(); ++kind)
                table.rows << QStringList{QString::number(matrix.companies.at(row).code),
                                          matrix.companies.at(row).name,
                                          matrix.kinds.at(kind)->name,
                                          QString::number(matrix.codes.at(kind)),
                                          QString::number(matrix.mapped.at(row).at(kind)),
                                          QString::number(qRound(matrix.share(row, kind) * 100))};
        }
        print(table);
        return Done;
    }

    // The matrix as an SVG or PNG picture, to --output or standard output.
    int drawCoverage(const Mapping::CoverageMatrix& matrix) {
        // A PNG on a terminal is refused; SVG is text and may be shown.
        std::optional<OutputFile> file = outputFile();
        if (!file && picture_ == QLatin1String("png") && isatty(STDOUT_FILENO))
            throw UsageProblem(QStringLiteral("--format png escribe una imagen: indique el "
                                              "archivo con --output."));
        // Flushing first puts anything already written to out_ ahead of the raw bytes written
        // straight to its device.
        out_.flush();
        QIODevice& device = file ? file->device() : *out_.device();
        // The picture keeps a reference to `matrix`, which lives for this whole call.
        const CoveragePicture picture(matrix);
        // A failed write is told by the commit, or for standard output when the command ends,
        // as every command's.
        device.write(picture_ == QLatin1String("svg") ? picture.svg() : picture.png());
        // Only a file is committed; standard output is checked when the command ends.
        if (file)
            file->commit();
        return Done;
    }

    // Status 1 when any orphan is found, so a script can tell a clean database from one with
    // leftovers.
    int orphans() {
        const std::optional<qint32> company = existingCompany(options_.company);
        CommandTable table{{QStringLiteral("tipo"), QStringLiteral("empresa"),
                            QStringLiteral("codigo_otro_sistema"), QStringLiteral("codigo_quendal"),
                            QStringLiteral("origen")},
                           {},
                           {1, 3}};
        for (const EquivalenceKind* kind : kindsOrAll()) {
            for (const Mapping::Equivalence& e : toolkit().orphans(*kind, company))
                table.rows << QStringList{kind->name, QString::number(e.company),
                                          e.otherCode.toString(), QString::number(e.quendalCode),
                                          kind->sourceTable};
        }
        print(table);
        // An empty table, in any format, means nothing was found and the status is 0.
        return table.rows.isEmpty() ? Done : ProblemsFound;
    }

    // The first positional argument is the command name itself, hence mid(1): exactly two company
    // codes must follow.
    int compare() {
        const EquivalenceKind& kind = requiredKind();
        const QStringList companies = parser_.positionalArguments().mid(1);
        if (companies.size() != 2)
            throw UsageProblem(QStringLiteral("compare espera dos códigos de empresa."));
        QList<qint32> codes;
        for (const QString& text : companies) {
            const std::optional<qint32> code = parseInteger32(text);
            if (!code)
                throw UsageProblem(
                    QStringLiteral("'%1' no es un código de empresa.").arg(quotedStart(text)));
            // Called to check that the company exists, as existingCompany does; a missing company
            // ends the command with status 2 before anything is compared.
            toolkit().company(*code);
            codes << *code;
        }
        const Mapping::Comparison result = toolkit().compare(kind, codes.at(0), codes.at(1));
        // Column titles carry the two codes, for example quendal_en_1 and quendal_en_4, so a CSV
        // reader knows which side each value came from.
        CommandTable table{{QStringLiteral("diferencia"), QStringLiteral("codigo_otro_sistema"),
                            QStringLiteral("quendal_en_%1").arg(codes.at(0)),
                            QStringLiteral("quendal_en_%1").arg(codes.at(1))},
                           {},
                           {2, 3}};
        // A row present only in the first company leaves the second company's column empty, and
        // the reverse for the second loop; an empty numeric cell is null in JSON.
        for (const Mapping::Equivalence& e : result.onlyInFirst)
            table.rows << QStringList{QStringLiteral("solo_en_%1").arg(codes.at(0)),
                                      e.otherCode.toString(), QString::number(e.quendalCode),
                                      QString()};
        for (const Mapping::Equivalence& e : result.onlyInSecond)
            table.rows << QStringList{QStringLiteral("solo_en_%1").arg(codes.at(1)),
                                      e.otherCode.toString(), QString(),
                                      QString::number(e.quendalCode)};
        for (const auto& [first, second] : result.mappedDifferently)
            table.rows << QStringList{QStringLiteral("distinto"), first.otherCode.toString(),
                                      QString::number(first.quendalCode),
                                      QString::number(second.quendalCode)};
        print(table);
        // The count of equal rows is printed only as text, so CSV and JSON stay a single table.
        if (format_ == OutputFormat::Text)
            out_ << "\nIguales: " << SpanishText::number(result.same) << '\n';
        // Any difference gives status 1.
        return table.rows.isEmpty() ? Done : ProblemsFound;
    }

    // Both companies are required and must exist. The plan is computed first and written only when
    // this is not a dry run and it has something to add. The table then reports the same plan
    // either way, naming rows as added or as those that would be added.
    int copy() {
        const EquivalenceKind& kind = requiredKind();
        const qint32 from = *existingCompany(options_.from, true);
        const qint32 to = *existingCompany(options_.to, true);
        const Mapping::CopyPlan plan = toolkit().planCopy(kind, from, to);
        const bool dryRun = parser_.isSet(options_.dryRun);
        if (!dryRun && !plan.toAdd.isEmpty())
            toolkit().applyCopy(plan);
        CommandTable table{{QStringLiteral("resultado"), QStringLiteral("codigo_otro_sistema"),
                            QStringLiteral("codigo_quendal"), QStringLiteral("motivo")},
                           {},
                           {2}};
        for (const Mapping::Equivalence& e : plan.toAdd)
            table.rows << QStringList{
                dryRun ? QStringLiteral("se_agregaria") : QStringLiteral("agregada"),
                e.otherCode.toString(), QString::number(e.quendalCode), QString()};
        for (const Mapping::Refusal& refusal : plan.refused)
            table.rows << QStringList{
                QStringLiteral("rechazada"), refusal.equivalence.otherCode.toString(),
                QString::number(refusal.equivalence.quendalCode), refusal.reason};
        print(table);
        if (format_ == OutputFormat::Text)
            out_ << '\n'
                 << (dryRun ? "Se agregarían " : "Agregadas: ")
                 << SpanishText::number(plan.toAdd.size())
                 << "; rechazadas: " << SpanishText::number(plan.refused.size())
                 << "; ya estaban: " << SpanishText::number(plan.alreadyThere)
                 << (dryRun ? " (prueba: no se grabó nada)" : "") << '\n';
        // Refusals alone decide the status; rows already present are not a problem.
        return plan.refused.isEmpty() ? Done : ProblemsFound;
    }

    // The value is checked again here because export registers exportFormat, whose default is csv.
    // xlsx and ods pass the constructor through workbook_, and writesWorkbook then refuses ods.
    // CSV and workbooks are streamed by exportMappings with a progress line; text and JSON build
    // the whole table in memory to align or type it.
    int exportCsv() {
        MappingCsv::ExportOptions style = csvStyle();
        const QString format = parser_.value(options_.exportFormat);
        if (format != QLatin1String("csv") && format != QLatin1String("json") &&
            format != QLatin1String("text") && !workbook_)
            throw UsageProblem(QStringLiteral("--format espera csv, xlsx, text o json, no '%1'.")
                                   .arg(quotedStart(format)));
        // --output ending in .xlsx also selects a workbook when --format is not given.
        const bool workbook = writesWorkbook(options_.exportFormat);
        if (workbook)
            style.format = Workbook::FileFormat::Xlsx;
        const std::optional<qint32> company = existingCompany(options_.company);
        const QList<const EquivalenceKind*> kinds = kindsOrAll();
        // Standard output is checked once the command is done, as every command's is.
        std::optional<OutputFile> file = outputFile();
        // Pending text on out_ is flushed before writing to its device directly, so the order on
        // standard output is kept.
        out_.flush();
        QIODevice& device = file ? file->device() : *out_.device();
        qint64 rows = 0;
        if (format == QLatin1String("csv") || workbook) {
            ProgressLine progress(QStringLiteral("Filas exportadas"));
            rows = MappingCsv::exportMappings(toolkit(), kinds, company, device, style,
                                              progress.callback());
        } else {
            CommandTable table{MappingCsv::header, {}, {1, 3}};
            for (const EquivalenceKind* kind : kinds)
                toolkit().forEachEquivalence(*kind, company, [&](const Mapping::Equivalence& e) {
                    table.rows << equivalenceRow(*kind, e);
                });
            rows = table.rows.size();
            // A separate stream over the chosen device, flushed before the file is committed so no
            // text is left behind in its buffer.
            QTextStream stream(&device);
            writeTable(stream, table,
                       format == QLatin1String("json") ? OutputFormat::Json : OutputFormat::Text,
                       !file && isatty(STDOUT_FILENO));
            stream.flush();
        }
        // The count goes to standard error and only when a file was written, so standard output
        // carries nothing but the data.
        if (file) {
            file->commit();
            err_ << "Filas exportadas: " << SpanishText::number(rows) << '\n';
        }
        return Done;
    }

    // --kind is optional here: without it each line's own kind column decides. --company is
    // required and must exist, and exactly one file (or "-") is read, through chooseReading with
    // --format naming the input.
    int importCsv() {
        const EquivalenceKind* kind = findKind(parser_, options_.importKind);
        const qint32 company = *existingCompany(options_.company, true);
        const QStringList files = parser_.positionalArguments().mid(1);
        if (files.size() != 1)
            throw UsageProblem(QStringLiteral("import espera un archivo CSV (o - para la "
                                              "entrada estándar)."));
        MappingCsv::ImportOptions import;
        import.dryRun = parser_.isSet(options_.dryRun);
        chooseReading(import, files.constFirst(), true);
        QFile file;
        openInput(file, files.constFirst());
        ProgressLine progress(QStringLiteral("Líneas leídas"));
        const MappingCsv::ImportReport report =
            MappingCsv::importMappings(toolkit(), kind, company, file, import, progress.callback());
        tellWarnings(report.warnings);
        // Checked in this order: written first, then a dry run, then nothing accepted, else
        // accepted but not written.
        const QString outcome = report.written         ? QStringLiteral("grabadas")
                                : import.dryRun        ? QStringLiteral("prueba")
                                : report.accepted == 0 ? QStringLiteral("nada_que_grabar")
                                                       : QStringLiteral("no_grabadas");
        // Rejected lines and notes, in the file's order.
        CommandTable lines{{QStringLiteral("linea"), QStringLiteral("motivo")}, {}, {}};
        // Pairs each told line with whether it was rejected; lines.rows is built from it in the
        // same order, so index i refers to the same line in both.
        const QList<std::pair<MappingCsv::RejectedLine, bool>> told = MappingCsv::toldLines(report);
        for (const auto& [line, rejected] : told)
            lines.rows << QStringList{MappingCsv::lineNumbers(line),
                                      (rejected ? QString() : QStringLiteral("aviso: ")) +
                                          line.reason};
        switch (format_) {
        case OutputFormat::Text:
            if (!lines.rows.isEmpty())
                print(lines);
            out_ << (lines.rows.isEmpty() ? "" : "\n")
                 << "Líneas: " << SpanishText::number(report.lines)
                 << "; correctas: " << SpanishText::number(report.accepted)
                 << "; ya estaban: " << SpanishText::number(report.alreadyThere)
                 << "; de otro tipo: " << SpanishText::number(report.skipped)
                 << "; rechazadas: " << SpanishText::number(report.rejected.size()) << "; "
                 << (report.written         ? "grabadas en una transacción."
                     : import.dryRun        ? "prueba: no se grabó nada."
                     : report.accepted == 0 ? "nada que grabar."
                                            : "no se grabó nada.")
                 << '\n';
            break;
        // Each message goes to standard error with its place in the file, while standard output
        // carries one row of counts; columns 0 to 4 are numbers.
        case OutputFormat::Csv:
            // One table a script reads: the counts; what each line has goes to standard error.
            for (qsizetype i = 0; i < lines.rows.size(); ++i)
                err_ << MappingCsv::placeOf(told.at(i).first) << ": "
                     << visibleText(lines.rows.at(i).at(1)) << '\n';
            print({{QStringLiteral("lineas"), QStringLiteral("correctas"),
                    QStringLiteral("ya_estaban"), QStringLiteral("de_otro_tipo"),
                    QStringLiteral("rechazadas"), QStringLiteral("resultado")},
                   {{QString::number(report.lines), QString::number(report.accepted),
                     QString::number(report.alreadyThere), QString::number(report.skipped),
                     QString::number(report.rejected.size()), outcome}},
                   {0, 1, 2, 3, 4}});
            break;
        case OutputFormat::Json: {
            // Rejected lines and notes are listed separately in JSON, each with its first and last
            // line and its cell; reasons go through shown().
            const auto linesOf = [this](const QList<MappingCsv::RejectedLine>& list) {
                QJsonArray array;
                for (const MappingCsv::RejectedLine& line : list)
                    array.append(QJsonObject{{QStringLiteral("linea"), line.line},
                                             {QStringLiteral("hasta_linea"), line.lastLine},
                                             {QStringLiteral("celda"), line.place},
                                             {QStringLiteral("motivo"), shown(line.reason)}});
                return array;
            };
            QJsonArray warnings;
            for (const QString& warning : report.warnings)
                warnings.append(shown(warning));
            out_ << QJsonDocument(
                        QJsonObject{{QStringLiteral("lineas"), report.lines},
                                    {QStringLiteral("correctas"), report.accepted},
                                    {QStringLiteral("ya_estaban"), report.alreadyThere},
                                    {QStringLiteral("de_otro_tipo"), report.skipped},
                                    {QStringLiteral("rechazadas"), report.rejected.size()},
                                    {QStringLiteral("resultado"), outcome},
                                    {QStringLiteral("grabadas"), report.written},
                                    {QStringLiteral("lineas_rechazadas"), linesOf(report.rejected)},
                                    {QStringLiteral("avisos_por_linea"), linesOf(report.notes)},
                                    {QStringLiteral("avisos"), warnings}})
                        .toJson(QJsonDocument::Indented);
            break;
        }
        }
        // Status 1 when any line was rejected, whatever the outcome of writing.
        return report.rejected.isEmpty() ? Done : ProblemsFound;
    }

    // The file is read against the kind and the required company. --min-score filters proposals,
    // with 0 as the default keeping all of them. Each outside code's row then states a code to
    // import, or says why it has none. Output goes to --output or standard output, as a table,
    // CSV, JSON or an xlsx workbook.
    int suggest() {
        const EquivalenceKind& kind = requiredKind();
        const qint32 company = *existingCompany(options_.company, true);
        const QStringList files = parser_.positionalArguments().mid(1);
        if (files.size() != 1)
            throw UsageProblem(QStringLiteral("suggest espera el CSV de los códigos del otro "
                                              "sistema (o - para la entrada estándar)."));
        bool isNumber = false;
        // toInt fails on non-digits, and the range check keeps 0 to 100; "101" or "x" are refused.
        const int least = parser_.value(options_.minScore).toInt(&isNumber);
        if (!isNumber || least < 0 || least > 100)
            throw UsageProblem(QStringLiteral("--min-score espera un número de 0 a 100, no '%1'.")
                                   .arg(quotedStart(parser_.value(options_.minScore))));
        MappingCsv::ReadOptions reading;
        chooseReading(reading, files.constFirst(), false);
        const bool workbook = writesWorkbook(options_.format);
        QFile file;
        openInput(file, files.constFirst());
        ProgressLine progress(QStringLiteral("Códigos revisados"));
        Mapping::Assistant assistant(toolkit());
        const Mapping::SuggestionReport report =
            assistant.suggest(kind, company, file, reading, progress.callback());
        // The file a person reviews and imports as it stands: the import's columns first.
        CommandTable table{MappingCsv::header + QStringList{MappingCsv::otherNameColumn,
                                                            QStringLiteral("puntaje"),
                                                            QStringLiteral("otras_propuestas"),
                                                            MappingCsv::reasonColumn},
                           {},
                           {1, 3, 6}};
        const MappingCsv::ExportOptions style = csvStyle();
        // Where the kind maps a Quendal code once, the file proposes each code for the outside
        // code it suits best only (the first in the file among equals), so that it imports as
        // it stands.
        QHash<qint32, const Mapping::Suggestion*> bestFor;
        // For kinds whose code may be assigned once, each code keeps the outside code that scores
        // it highest. Tied bests are skipped. The strict < keeps the earlier suggestion among
        // equal scores, so with scores 90 then 90 the first holds the code. This runs on the
        // unfiltered proposals.
        if (kind.quendalCodeUnique) {
            for (const Mapping::Suggestion& suggestion : report.suggestions) {
                if (suggestion.proposals.isEmpty())
                    continue;
                const Mapping::Proposal& best = suggestion.proposals.constFirst();
                if (best.tied)
                    continue;
                const Mapping::Suggestion*& holder = bestFor[best.quendalCode];
                if (!holder || holder->proposals.constFirst().score < best.score)
                    holder = &suggestion;
            }
        }
        qint64 withProposal = 0;
        QJsonArray json; // the same, each proposal after the first an object of its own
        const auto jsonProposal = [this](const Mapping::Proposal& proposal) {
            return QJsonObject{{QStringLiteral("codigo_quendal"), proposal.quendalCode},
                               {QStringLiteral("nombre_quendal"), shown(proposal.quendalName)},
                               {QStringLiteral("puntaje"), proposal.score}};
        };
        for (const Mapping::Suggestion& suggestion : report.suggestions) {
            QList<Mapping::Proposal> proposals;
            for (const Mapping::Proposal& proposal : suggestion.proposals) {
                if (proposal.score >= least)
                    proposals << proposal;
            }
            // A line without a Quendal code would not import; nor is a tie, or a code another
            // outside code takes, an answer to import as it stands: such a line keeps its
            // proposals for the person who reviews it, and says why it has no code.
            const Mapping::Suggestion* holder =
                proposals.isEmpty() ? nullptr : bestFor.value(proposals.constFirst().quendalCode);
            // Three reasons, tried in order: no proposal left after filtering, a tie at the top,
            // or a code held by another outside code. For example, if outside code A scores 90 and
            // B scores 80 for the same code, B gets the third reason naming A.
            QString reason;
            if (proposals.isEmpty())
                reason = least > 0 && !suggestion.proposals.isEmpty()
                             ? QStringLiteral("ninguna propuesta llega a %1").arg(least)
                             : QStringLiteral("ningún nombre se parece");
            else if (proposals.constFirst().tied)
                reason = QStringLiteral("empate: %1 y %2 se parecen igual")
                             .arg(proposals.at(0).quendalCode)
                             .arg(proposals.at(1).quendalCode);
            else if (kind.quendalCodeUnique && holder != &suggestion)
                reason = QStringLiteral("el código Quendal %1 se propone para el código otro "
                                        "sistema %2 (se asigna una sola vez)")
                             .arg(proposals.constFirst().quendalCode)
                             .arg(holder->otherCode.toString());
            const bool answer = reason.isEmpty();
            // In the CSV a line that is no answer has no Quendal code (the import leaves it),
            // and every proposal goes to the others.
            const bool coded = answer || (format_ != OutputFormat::Csv && !workbook);
            QStringList others;
            QJsonArray otherObjects;
            // When the row shows a code, that first proposal is not repeated among the others.
            // JSON always carries the best separately, so only proposals after the first become
            // objects.
            for (qsizetype i = coded ? 1 : 0; i < proposals.size(); ++i) {
                others << QStringLiteral("%1 %2 (%3)")
                              .arg(proposals.at(i).quendalCode)
                              .arg(proposals.at(i).quendalName)
                              .arg(proposals.at(i).score);
                if (i > 0)
                    otherObjects.append(jsonProposal(proposals.at(i)));
            }
            if (!proposals.isEmpty())
                ++withProposal;
            const Mapping::Proposal best = proposals.value(0);
            const QJsonValue none(QJsonValue::Null);
            // A JSON object is built for every row whatever the format, but it is written only
            // when the format is JSON.
            json.append(QJsonObject{
                {QStringLiteral("tipo"), kind.name},
                {QStringLiteral("empresa"), company},
                {QStringLiteral("codigo_otro_sistema"), shown(suggestion.otherCode.toString())},
                {QStringLiteral("codigo_quendal"),
                 proposals.isEmpty() ? none : QJsonValue(best.quendalCode)},
                {QStringLiteral("nombre_quendal"),
                 proposals.isEmpty() ? none : QJsonValue(shown(best.quendalName))},
                {MappingCsv::otherNameColumn, shown(suggestion.otherName)},
                {QStringLiteral("puntaje"), proposals.isEmpty() ? none : QJsonValue(best.score)},
                {QStringLiteral("empate"), best.tied},
                {QStringLiteral("otras_propuestas"), otherObjects},
                {MappingCsv::reasonColumn, answer ? none : QJsonValue(reason)}});
            table.rows << QStringList{
                kind.name,
                QString::number(company),
                suggestion.otherCode.toString(),
                coded && !proposals.isEmpty() ? QString::number(best.quendalCode) : QString(),
                coded ? best.quendalName : QString(),
                suggestion.otherName,
                coded && !proposals.isEmpty() ? QString::number(best.score) : QString(),
                others.join(QLatin1String("; ")),
                reason};
        }
        // Warnings go to standard error before the output is written.
        tellWarnings(report.warnings);
        // Standard output is checked once the command is done, as every command's is.
        std::optional<OutputFile> output = outputFile();
        out_.flush();
        QIODevice& device = output ? output->device() : *out_.device();
        if (workbook) {
            // Only columns 1 and 6, the company and the score, become numbers; every other cell is
            // written as text.
            writeWorkbook(device, QStringLiteral("Propuestas"), table, {1, 6});
        } else {
            QTextStream stream(&device);
            if (format_ == OutputFormat::Json)
                stream << QJsonDocument(json).toJson(QJsonDocument::Indented);
            else
                writeTable(stream, table, format_, !output && isatty(STDOUT_FILENO), style);
            stream.flush();
        }
        if (output)
            output->commit();
        // Lines of the file that could not be read are told on standard error after the output.
        for (const MappingCsv::RejectedLine& rejected : report.rejected)
            err_ << MappingCsv::placeOf(rejected) << ": " << visibleText(rejected.reason) << '\n';
        // Rows without a proposal are the suggestions minus those counted in withProposal.
        if (format_ == OutputFormat::Text)
            out_ << "\nCódigos en el archivo: " << SpanishText::number(report.codes)
                 << "; ya con equivalencia: " << SpanishText::number(report.alreadyMapped)
                 << "; con propuesta: " << SpanishText::number(withProposal) << "; sin propuesta: "
                 << SpanishText::number(report.suggestions.size() - withProposal)
                 << "; rechazados: " << SpanishText::number(report.rejected.size()) << ".\n";
        return report.rejected.isEmpty() ? Done : ProblemsFound;
    }

    // historyOfDatabase ends the command when the database keeps no history. The filters come from
    // their options, with dates parsed as local time. Text shows one readable line per change; CSV
    // and JSON split every value into its own column.
    int history() {
        Mapping::History records = historyOfDatabase();
        Mapping::HistoryFilter filter;
        filter.kind = findKind(parser_, options_.historyKind);
        filter.company = existingCompany(options_.historyCompany);
        filter.user = parser_.value(options_.changedBy);
        filter.since = dateOption(options_.since, false);
        filter.until = dateOption(options_.until, true);
        CommandTable table;
        if (format_ == OutputFormat::Text) {
            // What a person reads at a terminal: one line a change.
            table = {{QStringLiteral("registro"), QStringLiteral("fecha"), QStringLiteral("tipo"),
                      QStringLiteral("empresa"), QStringLiteral("que"), QStringLiteral("quien"),
                      QStringLiteral("antes"), QStringLiteral("despues")},
                     {},
                     {0, 3}};
            records.forEach(filter, [&](const Mapping::HistoryRecord& r) {
                table.rows << QStringList{
                    QString::number(r.id),
                    r.when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                    r.kind->name,
                    QString::number(r.company),
                    Mapping::operationName(r.operation),
                    Mapping::shownWho(r),
                    Mapping::shownValues(r.before, Mapping::movedBetweenCompanies(r)),
                    Mapping::shownValues(r.after, Mapping::movedBetweenCompanies(r))};
            });
        } else {
            // Every value in a column of its own, for a spreadsheet or a script.
            table = {
                {QStringLiteral("registro"), QStringLiteral("fecha"), QStringLiteral("tipo"),
                 QStringLiteral("empresa"), QStringLiteral("operacion"), QStringLiteral("usuario"),
                 QStringLiteral("programa"), QStringLiteral("codigo_otro_sistema_antes"),
                 QStringLiteral("codigo_quendal_antes"), QStringLiteral("nombre_quendal_antes"),
                 QStringLiteral("codigo_otro_sistema_despues"),
                 QStringLiteral("codigo_quendal_despues"), QStringLiteral("nombre_quendal_despues"),
                 QStringLiteral("empresa_antes"), QStringLiteral("direccion_cliente")},
                {},
                {0, 3, 8, 11, 13}};
            // Three empty cells stand for a missing side, so every row has the same 15 columns as
            // the titles.
            const auto side = [](const std::optional<Mapping::HistoryRecord::Values>& values) {
                if (!values)
                    return QStringList{QString(), QString(), QString()};
                return QStringList{values->otherCode.toString(),
                                   QString::number(values->quendalCode), values->quendalName};
            };
            records.forEach(filter, [&](const Mapping::HistoryRecord& r) {
                // Local time with its offset from UTC, which a script needs to compare.
                QDateTime when = r.when.toLocalTime();
                // Replaces the local-time spec with a fixed offset of the same value, so the ISO
                // text names its offset from UTC.
                when.setOffsetFromUtc(when.offsetFromUtc());
                // The company a row was moved out of, where it was.
                const QString companyBefore = Mapping::movedBetweenCompanies(r)
                                                  ? QString::number(r.before->company)
                                                  : QString();
                table.rows << (QStringList{QString::number(r.id), when.toString(Qt::ISODateWithMs),
                                           r.kind->name, QString::number(r.company),
                                           Mapping::operationName(r.operation), r.user,
                                           r.application} +
                               side(r.before) + side(r.after) +
                               QStringList{companyBefore, r.clientAddress});
            });
        }
        print(table);
        return Done;
    }

    // Exactly one positional number above zero is accepted; with any other count isNumber stays
    // false and the same usage message is given.
    int restore() {
        const QStringList arguments = parser_.positionalArguments().mid(1);
        bool isNumber = false;
        const qint64 id = arguments.size() == 1 ? arguments.constFirst().toLongLong(&isNumber) : 0;
        if (!isNumber || id <= 0)
            throw UsageProblem(QStringLiteral("restore espera el número de un registro del "
                                              "historial (ver el comando history)."));
        Mapping::History records = historyOfDatabase();
        // DatabaseError is caught before Error, so a locked row gets its own message. Both the
        // lock and a refusal give status 1, while any other database error is rethrown and becomes
        // status 2 in runQuendalEqv.
        try {
            records.restore(id);
        } catch (const DatabaseError& error) {
            if (error.kind() != DatabaseError::Kind::Locked)
                throw;
            err_ << "No se restauró el registro " << id << ": otra sesión tiene bloqueada la fila ("
                 << error.message() << "). Inténtelo más tarde.\n";
            return ProblemsFound;
        } catch (const Error& refusal) {
            err_ << "No se restauró el registro " << id << ": " << visibleText(refusal.message())
                 << '\n';
            return ProblemsFound;
        }
        // The record is read again after the restore, and the table reports its `before` values,
        // which are what was put back.
        const Mapping::HistoryRecord done = records.record(id);
        CommandTable table{
            {QStringLiteral("registro"), QStringLiteral("tipo"), QStringLiteral("empresa"),
             QStringLiteral("restaurado"), QStringLiteral("codigo_otro_sistema"),
             QStringLiteral("codigo_quendal"), QStringLiteral("nombre_quendal")},
            {QStringList{QString::number(id), done.kind->name,
                         QString::number(done.before->company),
                         Mapping::operationName(done.operation), done.before->otherCode.toString(),
                         QString::number(done.before->quendalCode), done.before->quendalName}},
            {0, 2, 5}};
        print(table);
        return Done;
    }

private:
    // Whether standard output is a terminal is checked on each call.
    void print(const CommandTable& table) {
        writeTable(out_, table, format_, isatty(STDOUT_FILENO) != 0);
    }
    // CSV as a spreadsheet here reads it (MappingCsv::spreadsheetOptions); --separator, --bom
    // and --no-bom choose otherwise.
    // Whether the command writes an .xlsx workbook: --format xlsx, or, without --format, an
    // --output named .xlsx. An .ods is refused: it is read, not written. A workbook is not
    // shown on a terminal.
    bool writesWorkbook(const QCommandLineOption& format) const {
        // Starts from what --format named; --output's extension decides only when --format is
        // absent, and a name that maps to CSV leaves the choice as it was.
        std::optional<Workbook::FileFormat> chosen = workbook_;
        if (!parser_.isSet(format) && parser_.isSet(options_.output)) {
            const Workbook::FileFormat named =
                Workbook::formatOfName(parser_.value(options_.output));
            if (named != Workbook::FileFormat::Csv)
                chosen = named;
        }
        if (chosen == Workbook::FileFormat::Ods)
            throw UsageProblem(QStringLiteral("Los libros .ods se leen pero no se escriben: "
                                              "escriba un .xlsx o un CSV."));
        if (chosen && !parser_.isSet(options_.output) && isatty(STDOUT_FILENO))
            throw UsageProblem(QStringLiteral("Un libro .xlsx no se muestra en la terminal: "
                                              "indique --output ARCHIVO.xlsx."));
        return chosen.has_value();
    }
    // How the file a command reads is read: by --format xlsx or ods where that names what it
    // reads (import), else by its name's extension (standard input as CSV); --sheet chooses a
    // workbook's sheet.
    void chooseReading(MappingCsv::ReadOptions& reading, const QString& name,
                       bool formatNamesTheInput) const {
        // --sheet is refused for CSV input, so a mistyped extension is caught rather than the
        // option being ignored.
        reading.encoding = encodingOption();
        reading.format =
            formatNamesTheInput && workbook_ ? *workbook_ : Workbook::formatOfName(name);
        reading.sheet = parser_.value(options_.sheet);
        if (!reading.sheet.isEmpty() && reading.format == Workbook::FileFormat::Csv)
            throw UsageProblem(QStringLiteral("--sheet es para los libros .xlsx y .ods."));
    }
    MappingCsv::ExportOptions csvStyle() const {
        // Starts from MappingCsv::spreadsheetOptions. Only ',' and ';' are accepted as separators.
        // The byte order mark is always recomputed: --bom forces it; otherwise ';' brings it
        // unless --no-bom is given. So --separator , gives no mark without --bom.
        MappingCsv::ExportOptions style = MappingCsv::spreadsheetOptions();
        if (parser_.isSet(options_.separator)) {
            const QString separator = parser_.value(options_.separator);
            if (separator != QLatin1String(",") && separator != QLatin1String(";"))
                throw UsageProblem(QStringLiteral("--separator espera ',' o ';'."));
            style.separator = separator.at(0).toLatin1();
        }
        style.byteOrderMark = parser_.isSet(options_.byteOrderMark) ||
                              (style.separator == ';' && !parser_.isSet(options_.noByteOrderMark));
        return style;
    }
    // The file --output names, opened to be written whole or not at all; none for standard
    // output.
    std::optional<OutputFile> outputFile() const {
        // No --output means standard output. An empty name is refused; otherwise the OutputFile is
        // built in place inside the optional.
        if (!parser_.isSet(options_.output))
            return std::nullopt;
        if (parser_.value(options_.output).isEmpty())
            throw UsageProblem(QStringLiteral("--output espera el nombre de un archivo."));
        return std::optional<OutputFile>(std::in_place, parser_.value(options_.output));
    }
    // A text of the file or the database as JSON carries it: control characters visible
    // when the output is a terminal.
    static QString shown(const QString& text) {
        // Raw text when piped, visible codes on a terminal, as writeTable does for JSON.
        return isatty(STDOUT_FILENO) ? visibleText(text) : text;
    }
    // What the file holds that is not read, told on standard error whatever the format.
    void tellWarnings(const QStringList& warnings) {
        for (const QString& warning : warnings)
            err_ << "Aviso: " << visibleText(warning) << ".\n";
    }
    // The table goes through writeTable's JSON output and back into a QJsonArray, so numeric
    // typing lives in one place; toTerminal is false here, so values are not altered.
    static QJsonArray jsonRows(const CommandTable& table) {
        QByteArray json;
        QTextStream stream(&json);
        writeTable(stream, table, OutputFormat::Json, false);
        stream.flush();
        return QJsonDocument::fromJson(json).array();
    }

    // For commands that cannot work without a kind; an unknown name is already refused by
    // findKind.
    const EquivalenceKind& requiredKind() {
        const EquivalenceKind* kind = findKind(parser_, options_.kind);
        if (!kind)
            throw UsageProblem(QStringLiteral("Falta --kind."));
        return *kind;
    }
    // One kind when --kind is given, else every kind in the order EquivalenceKinds::all() gives.
    QList<const EquivalenceKind*> kindsOrAll() {
        if (const EquivalenceKind* kind = findKind(parser_, options_.kind))
            return {kind};
        QList<const EquivalenceKind*> all;
        for (const EquivalenceKind& kind : EquivalenceKinds::all())
            all << &kind;
        return all;
    }
    MappingCsv::Encoding encodingOption() const {
        // Case-insensitive, and cp1252 and utf8 are accepted as aliases. --force-encoding only
        // matters with windows-1252.
        const QString encoding = parser_.value(options_.encoding).toLower();
        if (encoding == QLatin1String("windows-1252") || encoding == QLatin1String("cp1252"))
            return parser_.isSet(options_.forceEncoding) ? MappingCsv::Encoding::Windows1252Insisted
                                                         : MappingCsv::Encoding::Windows1252;
        if (encoding != QLatin1String("utf-8") && encoding != QLatin1String("utf8"))
            throw UsageProblem(QStringLiteral("--encoding espera utf-8 o windows-1252, no '%1'.")
                                   .arg(quotedStart(encoding)));
        return MappingCsv::Encoding::Utf8;
    }
    // A file to read, or standard input for "-".
    static void openInput(QFile& file, const QString& name) {
        // "-" opens standard input through its FILE handle; any other name is opened as a file,
        // with the reason in Spanish when it fails.
        if (name == QLatin1String("-")) {
            if (!file.open(stdin, QIODevice::ReadOnly))
                throw UsageProblem(QStringLiteral("No se puede leer la entrada estándar."));
            return;
        }
        file.setFileName(name);
        if (!file.open(QIODevice::ReadOnly))
            throw UsageProblem(QStringLiteral("No se puede leer %1: %2.")
                                   .arg(file.fileName(), SpanishText::whyNotReadable(name)));
    }
    // The history of the database the command connects to; a database that keeps none ends
    // the command with what to run.
    Mapping::History historyOfDatabase() {
        // toolkit() must run first: besides connecting, it sets erpSchema_, which the history is
        // built on.
        DatabaseConnection& connection = toolkit().connection(); // connects, reads the schema
        Mapping::History records(connection, erpSchema_);
        if (!records.available())
            throw UsageProblem(records.missingMessage());
        return records;
    }
    // A local date (the day's start, or the next day's when `wholeDay` and no time is given)
    // or a local date and time, as an option gives it.
    std::optional<QDateTime> dateOption(const QCommandLineOption& option, bool wholeDay) {
        if (!parser_.isSet(option))
            return std::nullopt;
        // Date-only forms are tried first. With wholeDay a day D gives D + 1 at 00:00, so an until
        // bound covers all of D; otherwise it gives D at 00:00. Then the six date-and-time forms
        // are tried as given. All values are local time, and text matching none of them throws.
        const QString text = parser_.value(option).trimmed();
        for (const QString& format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd/MM/yyyy")}) {
            const QDate date = QDate::fromString(text, format);
            if (date.isValid())
                return QDateTime(wholeDay ? date.addDays(1) : date, QTime(0, 0));
        }
        for (const QString& format :
             {QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-ddTHH:mm"),
              QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
              QStringLiteral("dd/MM/yyyy HH:mm"), QStringLiteral("dd/MM/yyyy HH:mm:ss")}) {
            const QDateTime time = QDateTime::fromString(text, format);
            if (time.isValid())
                return time;
        }
        throw UsageProblem(QStringLiteral("--%1 espera una fecha AAAA-MM-DD o DD/MM/AAAA (y, si "
                                          "se quiere, la hora HH:MM), no '%2'.")
                               .arg(option.names().constFirst(), quotedStart(text)));
    }
    // The company an option names, when it is given (or `required`): one that exists, or
    // the command ends with "La empresa N no existe.".
    std::optional<qint32> existingCompany(const QCommandLineOption& option, bool required = false) {
        // With required = true a missing option reaches codeOption, which throws "Falta --name.".
        // toolkit().company then checks that the company exists, which connects to the database.
        if (!parser_.isSet(option) && !required)
            return std::nullopt;
        const qint32 code = codeOption(parser_, option);
        toolkit().company(code);
        return code;
    }

    // The toolkit on the database of the settings or the options, connected once.
    Mapping::Toolkit& toolkit() {
        // The connection is made once: later calls return the same toolkit.
        if (toolkit_)
            return *toolkit_;
        RegFileRegistry registry(parser_.isSet(options_.settings) ? parser_.value(options_.settings)
                                                                  : RegFileRegistry::defaultPath());
        // The settings come from --settings or the default path. DataModuleCreate is called before
        // DatabaseConection and BaseDados are read, and --database and --erp-schema override them.
        TModuloDados settings(registry);
        settings.DataModuleCreate();
        const QString database = parser_.isSet(options_.database) ? parser_.value(options_.database)
                                                                  : settings.DatabaseConection();
        const QString erpSchema = parser_.isSet(options_.erpSchema)
                                      ? parser_.value(options_.erpSchema)
                                      : settings.BaseDados();
        // Checked before the password is asked, so a missing identifier never prompts; the
        // settings problem, when there is one, is appended.
        if (database.isEmpty())
            throw UsageProblem(QStringLiteral("Falta el identificador de conexión: --database o "
                                              "DatabaseConection en el archivo de configuración.") +
                               (settings.settingsProblem().isEmpty()
                                    ? QString()
                                    : QStringLiteral(" ") + settings.settingsProblem()));
        const QString user = parser_.value(options_.user);
        const QString password = readPassword(user);
        try {
            // On failure, the driver's message goes to the lcDatabase log with the password
            // removed, and the user gets one Spanish sentence built from spanishReason.
            connection_ = openDatabaseConnection(database, user, password);
        } catch (const DatabaseError& error) {
            // The driver's own words are for the diagnostic log (and -v); the line is Spanish.
            qCWarning(lcDatabase).noquote()
                << "conexión a" << shownIdentifier(database) << "como" << user
                << "rechazada:" << withoutPasswords(error.message(), password);
            throw UsageProblem(
                QStringLiteral("No fue posible conectar en la base de datos %1: %2")
                    .arg(shownIdentifier(database),
                         SpanishText::sentence(withoutPasswords(spanishReason(error), password))));
        }
        // The toolkit keeps a reference to *connection_. connection_ is declared before toolkit_,
        // so the toolkit is destroyed first.
        toolkit_.emplace(*connection_, erpSchema);
        erpSchema_ = erpSchema;
        return *toolkit_;
    }

    QCommandLineParser& parser_;
    const Options& options_;
    QTextStream& out_;
    QTextStream& err_;
    OutputFormat format_ = OutputFormat::Text;
    // Set only by the constructor, and only for coverage; empty for any other format.
    QString picture_; // "svg" or "png" when coverage draws one
    // The workbook --format names (xlsx, ods): what import reads, what export and suggest write.
    std::optional<Workbook::FileFormat> workbook_;
    std::unique_ptr<DatabaseConnection> connection_;
    std::optional<Mapping::Toolkit> toolkit_;
    QString erpSchema_;
};

// Built once on first use; its order is the order of the command list in the general help.
const QList<Command>& commandTable() {
    using O = Options;
    static const QList<Command> table = {
        {QStringLiteral("companies"),
         QStringLiteral("Lista las empresas."),
         {&O::format},
         {},
         {},
         QStringLiteral("quendal-eqv companies --format csv"),
         &CommandRunner::companies},
        {QStringLiteral("kinds"),
         QStringLiteral("Lista los nueve tipos de equivalencia."),
         {&O::format},
         {},
         {},
         QStringLiteral("quendal-eqv kinds"),
         &CommandRunner::kinds},
        {QStringLiteral("list"),
         QStringLiteral("Lista las equivalencias de un tipo (de una empresa o de todas)."),
         {&O::kind, &O::company, &O::format},
         {},
         {},
         QStringLiteral("quendal-eqv list --kind planes --company 4"),
         &CommandRunner::list},
        {QStringLiteral("coverage"),
         QStringLiteral("Cuántos códigos Quendal tiene cada tipo, cuántos tienen equivalencia "
                        "para la empresa, y cuáles no; sin --company, todas las empresas "
                        "contra los tipos, también como imagen (--format svg o png)."),
         {&O::kind, &O::company, &O::format, &O::output},
         {},
         {},
         QStringLiteral("quendal-eqv coverage --company 4 --format json"),
         &CommandRunner::coverage},
        {QStringLiteral("orphans"),
         QStringLiteral("Equivalencias cuyo código Quendal ya no existe en su origen."),
         {&O::kind, &O::company, &O::format},
         {},
         {},
         QStringLiteral("quendal-eqv orphans --company 4"),
         &CommandRunner::orphans},
        {QStringLiteral("compare"),
         QStringLiteral("Compara dos empresas en un tipo: lo que está en una sola y lo que está "
                        "asignado distinto."),
         {&O::kind, &O::format},
         QStringLiteral("empresa1 empresa2"),
         QStringLiteral("Las dos empresas."),
         QStringLiteral("quendal-eqv compare --kind ciudades 1 4"),
         &CommandRunner::compare},
        {QStringLiteral("copy"),
         QStringLiteral("Agrega a una empresa las equivalencias de otra que le faltan; nunca "
                        "cambia ni borra nada."),
         {&O::kind, &O::from, &O::to, &O::dryRun, &O::format},
         {},
         {},
         QStringLiteral("quendal-eqv copy --kind silos --from 1 --to 4 --dry-run"),
         &CommandRunner::copy},
        {QStringLiteral("export"),
         QStringLiteral("Escribe equivalencias en CSV o en un libro .xlsx (--format xlsx, o "
                        "--output con nombre .xlsx)."),
         {&O::kind, &O::company, &O::output, &O::separator, &O::byteOrderMark, &O::noByteOrderMark,
          &O::exportFormat},
         {},
         {},
         QStringLiteral("quendal-eqv export --kind localidades --company 4 --output loc4.csv"),
         &CommandRunner::exportCsv},
        {QStringLiteral("import"),
         QStringLiteral("Lee equivalencias de un CSV o de un libro .xlsx u .ods (por su "
                        "extensión, o --format xlsx|ods) a una empresa: todo o nada. Una línea ya "
                        "grabada igual cuenta como \"ya estaba\"; las de otro tipo que --kind se "
                        "omiten."),
         {&O::importKind, &O::company, &O::dryRun, &O::encoding, &O::forceEncoding, &O::sheet,
          &O::format},
         QStringLiteral("archivo"),
         QStringLiteral("El CSV o el libro, o - para la entrada estándar (CSV, o el formato de "
                        "--format)."),
         QStringLiteral("quendal-eqv import --kind planes --company 4 --encoding windows-1252 "
                        "planes.csv"),
         &CommandRunner::importCsv},
        {QStringLiteral("suggest"),
         QStringLiteral("El asistente: lee la lista de códigos del otro sistema con sus nombres y "
                        "propone, para cada código que la empresa no tiene, hasta tres códigos "
                        "Quendal con su puntaje. El CSV que escribe se revisa en una planilla y "
                        "se importa tal cual con el comando import."),
         {&O::kind, &O::company, &O::minScore, &O::encoding, &O::forceEncoding, &O::sheet,
          &O::format, &O::output, &O::separator, &O::byteOrderMark, &O::noByteOrderMark},
         QStringLiteral("archivo"),
         QStringLiteral("El CSV con las columnas codigo_otro_sistema y nombre_otro_sistema, o - "
                        "para la entrada estándar."),
         QStringLiteral("quendal-eqv suggest --kind entidades --company 4 --min-score 80 "
                        "--format csv entidades.csv > propuestas.csv"),
         &CommandRunner::suggest},
        {QStringLiteral("history"),
         QStringLiteral("Los cambios de las equivalencias (altas, cambios y bajas, de esta "
                        "herramienta y de cualquier otro programa), del más reciente al más "
                        "antiguo: cuándo, quién, y los valores antes y después."),
         {&O::historyKind, &O::historyCompany, &O::since, &O::until, &O::changedBy, &O::format},
         {},
         {},
         QStringLiteral("quendal-eqv history --kind descuentos --company 1 --since 2026-12-01 "
                        "--changed-by ana"),
         &CommandRunner::history},
        {QStringLiteral("restore"),
         QStringLiteral("Deshace un cambio del historial: una baja vuelve a agregar la "
                        "equivalencia, un cambio vuelve a sus valores anteriores. Se graba como "
                        "lo graba la ventana, y queda en el historial."),
         {&O::format},
         QStringLiteral("registro"),
         QStringLiteral("El número del registro del historial (columna registro)."),
         QStringLiteral("quendal-eqv restore 1234"),
         &CommandRunner::restore},
    };
    return table;
}

// Printed after every help text, general or per command.
const QString exitStatuses = QStringLiteral(
    "Estado de salida: 0 hecho; 1 se encontraron problemas (líneas rechazadas, conflictos, "
    "huérfanas, diferencias, un cambio que no se puede deshacer); 2 error de uso, de conexión "
    "o de la base de datos (también una empresa que no existe, o una base sin historial).\n");

// Printed with the help of import, export and suggest only.
const QString fileFormat = QStringLiteral(
    "Archivos CSV: una línea de títulos (tipo, empresa, codigo_otro_sistema, codigo_quendal, "
    "nombre_quendal; en cualquier orden y en mayúsculas o minúsculas, ninguna dos veces), "
    "separados por ',' o ';', en UTF-8 (con marca de orden de bytes o sin ella), en UTF-16 "
    "(con su marca) o, con --encoding windows-1252, como los escribe una planilla de Windows. "
    "Cada línea tiene tantos campos como la de títulos; una columna de otro nombre se avisa y "
    "no se lee. Las líneas en blanco se saltan; un campo entre comillas conserva sus "
    "blancos.\n");

QString generalHelp(const Options& options) {
    QString help = QStringLiteral("Uso: %1 [opciones] COMANDO [opciones del comando]\n\n"
                                  "Herramientas para las tablas de equivalencias de Quendal.\n\n"
                                  "Opciones:\n")
                       .arg(program);
    QList<const QCommandLineOption*> global = options.common();
    global << &options.version;
    // One-letter names get "-", others "--"; an option that takes a value shows it in angle
    // brackets. Names are padded to 24 characters and commands to 10, so the descriptions line up.
    for (const QCommandLineOption* option : std::as_const(global)) {
        QStringList names;
        for (const QString& name : option->names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString shown = names.join(QStringLiteral(", "));
        if (!option->valueName().isEmpty())
            shown += QStringLiteral(" <%1>").arg(option->valueName());
        help += QStringLiteral("  %1  %2\n").arg(shown.leftJustified(24), option->description());
    }
    help += QStringLiteral("\nComandos:\n");
    for (const Command& command : commandTable())
        help += QStringLiteral("  %1  %2\n").arg(command.name.leftJustified(10), command.summary);
    help += QStringLiteral("\n\"%1 COMANDO --help\" muestra las opciones y un ejemplo de cada "
                           "comando.\n")
                .arg(program) +
            exitStatuses + fileFormat;
    return help;
}

// The command: the first argument that is no option (nor an option's value).
QString commandName(const QStringList& arguments, const Options& options) {
    const QStringList valued = options.valued();
    // Index 0 is the program. For program --database X list, "--database" is in valued, so X is
    // skipped and "list" is returned.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (valued.contains(argument))
            ++i;
        else if (!argument.startsWith(QLatin1Char('-')))
            return argument;
    }
    return QString();
}

} // namespace

bool asksForPicture(const QStringList& arguments) {
    // Reads the raw arguments before any parser exists; "--" ends the options. Both "--format svg"
    // and "--format=svg" count, the latter through mid(9), the length of "--format=".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            return false;
        const QString format = argument == QLatin1String("--format") ? arguments.value(i + 1)
                               : argument.startsWith(QLatin1String("--format=")) ? argument.mid(9)
                                                                                 : QString();
        if (format == QLatin1String("svg") || format == QLatin1String("png"))
            return true;
    }
    return false;
}

bool asksForVerbose(const QStringList& arguments) {
    // Short options may come together ("-vv", "-hv"); "--" ends the options.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            return false;
        // Any single-dash argument containing 'v' counts, so "-hv" does too; "-" alone is excluded
        // by the size check.
        if (argument == QLatin1String("--verbose") ||
            (argument.size() > 1 && argument.at(0) == QLatin1Char('-') &&
             argument.at(1) != QLatin1Char('-') && argument.contains(QLatin1Char('v'))))
            return true;
    }
    return false;
}

int runQuendalEqv(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    const Options options;
    const QString name = commandName(arguments, options);
    const QList<Command>& commands = commandTable();
    const auto command = std::find_if(commands.cbegin(), commands.cend(),
                                      [&name](const Command& c) { return c.name == name; });
    // --version and --help are answered only when no command is named; any other case writes a
    // message and the general help to standard error with status 2.
    if (command == commands.cend()) {
        if (name.isEmpty() && arguments.contains(QStringLiteral("--version"))) {
            out << program << ' ' << quendalVersion << '\n';
            return Done;
        }
        if (name.isEmpty() && (arguments.contains(QStringLiteral("--help")) ||
                               arguments.contains(QStringLiteral("-h")))) {
            out << generalHelp(options);
            return Done;
        }
        err << (name.isEmpty()
                    ? QStringLiteral("Falta el comando.\n\n")
                    : QStringLiteral("No hay un comando '%1'.\n\n").arg(quotedStart(name)))
            << generalHelp(options);
        return UsageError;
    }

    // A parser per command, holding only the common options and that command's own, so an option
    // the command does not take is a parse error. parse() does not exit the process, so the status
    // stays in this function.
    QCommandLineParser parser;
    parser.setApplicationDescription(command->summary);
    for (const QCommandLineOption* option : options.common())
        parser.addOption(*option);
    for (QCommandLineOption Options::*option : command->options)
        parser.addOption(options.*option);
    if (!command->arguments.isEmpty())
        parser.addPositionalArgument(command->arguments, command->argumentsHelp);
    if (!parser.parse(arguments)) {
        err << program << ": " << parser.errorText() << '\n';
        return UsageError;
    }
    // helpText's first line is "Usage: path [options] ...". Its first word is kept, followed by
    // the program, the command name, and everything from the third word on. This gives, for
    // example, Usage: quendal-eqv list [options].
    if (parser.isSet(options.help)) {
        // The usage line names the program, not the path it was started from.
        QString help = parser.helpText();
        const qsizetype firstLineEnd = help.indexOf(QLatin1Char('\n'));
        const QString usage = help.left(firstLineEnd);
        help.replace(
            0, firstLineEnd,
            usage.section(QLatin1Char(' '), 0, 0) +
                QStringLiteral(" %1 %2 %3").arg(program, name, usage.section(QLatin1Char(' '), 2)));
        out << help << QStringLiteral("\nEjemplo:\n  %1\n\n").arg(command->example) << exitStatuses;
        if (name == QLatin1String("import") || name == QLatin1String("export") ||
            name == QLatin1String("suggest"))
            out << fileFormat;
        return Done;
    }
    // The command name is itself a positional argument, so more than one means something extra for
    // a command that takes none.
    if (command->arguments.isEmpty() && parser.positionalArguments().size() > 1) {
        err << program << ": " << name << " no lleva argumentos; sobra '"
            << quotedStart(parser.positionalArguments().at(1)) << "'.\n";
        return UsageError;
    }
    try {
        // coverage alone may draw pictures; import, export and suggest take workbooks.
        CommandRunner runner(parser, options, out, err, name == QLatin1String("coverage"),
                             name == QLatin1String("import") || name == QLatin1String("export") ||
                                 name == QLatin1String("suggest"));
        return (runner.*(command->handler))();
    } catch (const DatabaseError& error) {
        if (error.kind() == DatabaseError::Kind::Locked)
            err << "Otra sesión tiene bloqueado lo que se necesita (" << error.message()
                << "); no se grabó nada. Inténtelo más tarde.\n";
        else
            err << shownMessage(error.message()) << '\n';
        return UsageError;
    } catch (const Error& error) {
        err << shownMessage(error.message()) << '\n';
        return UsageError;
    }
}
