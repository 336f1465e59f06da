#include "eqv_commands.h"

#include "command_output.h"
#include "csv_files.h"
#include "database_connection.h"
#include "errors.h"
#include "logon_presets.h"
#include "mapping_toolkit.h"
#include "modulo_dados.h"
#include "reg_file_registry.h"
#include "version.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace {

enum Status { Done = 0, ProblemsFound = 1, UsageError = 2 };

const QString passwordVariable = QStringLiteral("QUENDAL_PASSWORD");

// A progress line on standard error for work that takes more than a few seconds, when
// standard error is a terminal.
class ProgressLine {
public:
    explicit ProgressLine(QString what)
        : what_(std::move(what))
        , shown_(isatty(STDERR_FILENO) != 0) {
        timer_.start();
    }
    ~ProgressLine() {
        if (printed_)
            std::fputs("\n", stderr);
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    Mapping::Progress callback() {
        return [this](qint64 done) {
            if (shown_ && timer_.elapsed() > 2000) {
                std::fprintf(stderr, "\r%s: %lld", qPrintable(what_), static_cast<long long>(done));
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
    if (qEnvironmentVariableIsSet(qPrintable(passwordVariable)))
        return qEnvironmentVariable(qPrintable(passwordVariable));
    FILE* terminal = std::fopen("/dev/tty", "r+");
    if (!terminal)
        return QString();
    std::fprintf(terminal, "Contraseña de %s: ", qPrintable(user));
    std::fflush(terminal);
    termios saved{};
    const int fd = fileno(terminal);
    const bool hidden = tcgetattr(fd, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, terminal) != nullptr;
    if (hidden)
        tcsetattr(fd, TCSAFLUSH, &saved);
    std::fprintf(terminal, "\n");
    std::fclose(terminal);
    QString password = read ? QString::fromLocal8Bit(line) : QString();
    while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    return password;
}

struct Options {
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
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("Salida: text (columnas alineadas), csv o json."),
                              QStringLiteral("FORMATO"), QStringLiteral("text")};
    QCommandLineOption kind{QStringLiteral("kind"),
                            QStringLiteral("Tipo de equivalencia (ver el comando kinds)."),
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
                              QStringLiteral("Archivo CSV a escribir (por omisión, la salida "
                                             "estándar)."),
                              QStringLiteral("ARCHIVO")};
    QCommandLineOption separator{QStringLiteral("separator"),
                                 QStringLiteral("Separador del CSV escrito: ',' o ';'."),
                                 QStringLiteral("CARÁCTER"), QStringLiteral(",")};

    // The options that take a value, as they are written: "--database", ...
    QStringList valued() const {
        QStringList names;
        for (const QCommandLineOption* option :
             {&database, &erpSchema, &user, &settings, &format, &kind, &company, &from, &to,
              &output, &separator, &dryRun}) {
            if (!option->valueName().isEmpty())
                names << QStringLiteral("--") + option->names().constFirst();
        }
        return names;
    }
};

class UsageProblem : public Error {
public:
    using Error::Error;
};

qint32 codeOption(const QCommandLineParser& parser, const QCommandLineOption& option) {
    if (!parser.isSet(option))
        throw UsageProblem(QStringLiteral("Falta --%1.").arg(option.names().constFirst()));
    const std::optional<qint32> code = parseInteger32(parser.value(option));
    if (!code)
        throw UsageProblem(QStringLiteral("--%1 espera un número entero, no '%2'.")
                               .arg(option.names().constFirst(), parser.value(option)));
    return *code;
}

std::optional<qint32> optionalCode(const QCommandLineParser& parser,
                                   const QCommandLineOption& option) {
    return parser.isSet(option) ? std::optional<qint32>(codeOption(parser, option)) : std::nullopt;
}

const EquivalenceKind& kindOption(const QCommandLineParser& parser, const Options& options) {
    if (!parser.isSet(options.kind))
        throw UsageProblem(QStringLiteral("Falta --kind."));
    const EquivalenceKind* kind = EquivalenceKinds::find(parser.value(options.kind));
    if (!kind)
        throw UsageProblem(QStringLiteral("No hay un tipo '%1'; vea el comando kinds.")
                               .arg(parser.value(options.kind)));
    return *kind;
}

QList<const EquivalenceKind*> kindsOption(const QCommandLineParser& parser,
                                          const Options& options) {
    if (parser.isSet(options.kind))
        return {&kindOption(parser, options)};
    QList<const EquivalenceKind*> all;
    for (const EquivalenceKind& kind : EquivalenceKinds::all())
        all << &kind;
    return all;
}

QStringList equivalenceRow(const EquivalenceKind& kind, const Mapping::Equivalence& e) {
    return {kind.name, QString::number(e.company), e.otherCode.toString(),
            QString::number(e.quendalCode), e.quendalName};
}

class CommandRunner;

// One command of quendal-eqv: its name, what it does, the options it takes besides the common
// ones, its positional arguments, and what runs it.
struct Command {
    QString name;
    QString summary;
    QList<QCommandLineOption Options::*> options;
    QString arguments; // the positional arguments' syntax, empty when none
    QString argumentsHelp;
    int (CommandRunner::*handler)();
};

// Runs one command, connecting on its first use of the database; returns its status.
class CommandRunner {
public:
    CommandRunner(QCommandLineParser& parser, const Options& options, QTextStream& out,
                  QTextStream& err)
        : parser_(parser)
        , options_(options)
        , out_(out)
        , err_(err) {
        const QString format = parser.value(options.format);
        if (format == QLatin1String("csv"))
            format_ = OutputFormat::Csv;
        else if (format == QLatin1String("json"))
            format_ = OutputFormat::Json;
        else if (format != QLatin1String("text"))
            throw UsageProblem(QStringLiteral("--format espera text, csv o json."));
    }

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
        CommandTable table{{QStringLiteral("empresa"), QStringLiteral("nombre")}, {}, {0}};
        for (const Mapping::Company& company : toolkit().companies())
            table.rows << QStringList{QString::number(company.code), company.name};
        print(table);
        return Done;
    }

    int list() {
        Mapping::Toolkit& toolkit = this->toolkit();
        const EquivalenceKind& kind = kindOption(parser_, options_);
        CommandTable table{MappingCsv::header, {}, {1, 3}};
        toolkit.forEachEquivalence(
            kind, optionalCode(parser_, options_.company),
            [&](const Mapping::Equivalence& e) { table.rows << equivalenceRow(kind, e); });
        print(table);
        return Done;
    }

    int coverage() {
        Mapping::Toolkit& toolkit = this->toolkit();
        const qint32 company = codeOption(parser_, options_.company);
        toolkit.company(company);
        const QList<const EquivalenceKind*> kinds = kindsOption(parser_, options_);
        CommandTable summary{{QStringLiteral("tipo"), QStringLiteral("codigos_quendal"),
                              QStringLiteral("con_equivalencia"),
                              QStringLiteral("sin_equivalencia")},
                             {},
                             {1, 2, 3}};
        CommandTable unmapped{{QStringLiteral("tipo"), QStringLiteral("codigo_quendal"),
                               QStringLiteral("nombre_quendal")},
                              {},
                              {1}};
        for (const EquivalenceKind* kind : kinds) {
            const Mapping::Coverage result = toolkit.coverage(*kind, company);
            summary.rows << QStringList{kind->name, QString::number(result.codes),
                                        QString::number(result.mapped),
                                        QString::number(result.unmapped.size())};
            for (const Mapping::QuendalCode& code : result.unmapped)
                unmapped.rows << QStringList{kind->name, QString::number(code.code), code.name};
        }
        if (format_ == OutputFormat::Text) {
            print(summary);
            if (!unmapped.rows.isEmpty()) {
                out_ << "\nCódigos sin equivalencia:\n";
                print(unmapped);
            }
        } else {
            print(unmapped);
        }
        return Done;
    }

    int orphans() {
        Mapping::Toolkit& toolkit = this->toolkit();
        CommandTable table{{QStringLiteral("tipo"), QStringLiteral("empresa"),
                            QStringLiteral("codigo_otro_sistema"), QStringLiteral("codigo_quendal"),
                            QStringLiteral("origen")},
                           {},
                           {1, 3}};
        for (const EquivalenceKind* kind : kindsOption(parser_, options_)) {
            for (const Mapping::Equivalence& e :
                 toolkit.orphans(*kind, optionalCode(parser_, options_.company)))
                table.rows << QStringList{kind->name, QString::number(e.company),
                                          e.otherCode.toString(), QString::number(e.quendalCode),
                                          kind->sourceTable};
        }
        print(table);
        return table.rows.isEmpty() ? Done : ProblemsFound;
    }

    int compare() {
        Mapping::Toolkit& toolkit = this->toolkit();
        const EquivalenceKind& kind = kindOption(parser_, options_);
        const QStringList companies = parser_.positionalArguments().mid(1);
        if (companies.size() != 2)
            throw UsageProblem(QStringLiteral("compare espera dos códigos de empresa."));
        QList<qint32> codes;
        for (const QString& text : companies) {
            const std::optional<qint32> code = parseInteger32(text);
            if (!code)
                throw UsageProblem(QStringLiteral("'%1' no es un código de empresa.").arg(text));
            toolkit.company(*code);
            codes << *code;
        }
        const Mapping::Comparison result = toolkit.compare(kind, codes.at(0), codes.at(1));
        CommandTable table{{QStringLiteral("diferencia"), QStringLiteral("codigo_otro_sistema"),
                            QStringLiteral("quendal_en_%1").arg(codes.at(0)),
                            QStringLiteral("quendal_en_%1").arg(codes.at(1))},
                           {},
                           {2, 3}};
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
        if (format_ == OutputFormat::Text)
            out_ << "\nIguales: " << result.same << '\n';
        return table.rows.isEmpty() ? Done : ProblemsFound;
    }

    int copy() {
        Mapping::Toolkit& toolkit = this->toolkit();
        const EquivalenceKind& kind = kindOption(parser_, options_);
        const qint32 from = codeOption(parser_, options_.from);
        const qint32 to = codeOption(parser_, options_.to);
        toolkit.company(from);
        toolkit.company(to);
        const Mapping::CopyPlan plan = toolkit.planCopy(kind, from, to);
        const bool dryRun = parser_.isSet(options_.dryRun);
        if (!dryRun && !plan.toAdd.isEmpty())
            toolkit.applyCopy(plan);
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
                 << (dryRun ? "Se agregarían " : "Agregadas: ") << plan.toAdd.size()
                 << "; rechazadas: " << plan.refused.size() << "; ya estaban: " << plan.alreadyThere
                 << (dryRun ? " (prueba: no se grabó nada)" : "") << '\n';
        return plan.refused.isEmpty() ? Done : ProblemsFound;
    }

    int exportCsv() {
        Mapping::Toolkit& toolkit = this->toolkit();
        const QString separator = parser_.value(options_.separator);
        if (separator != QLatin1String(",") && separator != QLatin1String(";"))
            throw UsageProblem(QStringLiteral("--separator espera ',' o ';'."));
        const std::optional<qint32> company = optionalCode(parser_, options_.company);
        if (company)
            toolkit.company(*company);
        QFile file;
        if (parser_.isSet(options_.output)) {
            file.setFileName(parser_.value(options_.output));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw UsageProblem(QStringLiteral("No se puede escribir %1: %2")
                                       .arg(file.fileName(), file.errorString()));
        } else if (!file.open(stdout, QIODevice::WriteOnly)) {
            throw UsageProblem(QStringLiteral("No se puede escribir la salida estándar."));
        }
        out_.flush();
        ProgressLine progress(QStringLiteral("Filas exportadas"));
        const qint64 rows =
            MappingCsv::exportMappings(toolkit, kindsOption(parser_, options_), company, file,
                                       separator.at(0).toLatin1(), progress.callback());
        file.close();
        if (parser_.isSet(options_.output))
            err_ << "Filas exportadas: " << rows << '\n';
        return Done;
    }

    int importCsv() {
        Mapping::Toolkit& toolkit = this->toolkit();
        const EquivalenceKind& kind = kindOption(parser_, options_);
        const qint32 company = codeOption(parser_, options_.company);
        const QStringList files = parser_.positionalArguments().mid(1);
        if (files.size() != 1)
            throw UsageProblem(QStringLiteral("import espera un archivo CSV (o - para la "
                                              "entrada estándar)."));
        QFile file;
        if (files.constFirst() == QLatin1String("-")) {
            if (!file.open(stdin, QIODevice::ReadOnly))
                throw UsageProblem(QStringLiteral("No se puede leer la entrada estándar."));
        } else {
            file.setFileName(files.constFirst());
            if (!file.open(QIODevice::ReadOnly))
                throw UsageProblem(QStringLiteral("No se puede leer %1: %2")
                                       .arg(file.fileName(), file.errorString()));
        }
        const bool dryRun = parser_.isSet(options_.dryRun);
        ProgressLine progress(QStringLiteral("Líneas leídas"));
        const MappingCsv::ImportReport report =
            MappingCsv::importMappings(toolkit, kind, company, file, dryRun, progress.callback());
        CommandTable table{{QStringLiteral("linea"), QStringLiteral("motivo")}, {}, {0}};
        for (const MappingCsv::RejectedLine& rejected : report.rejected)
            table.rows << QStringList{QString::number(rejected.line), rejected.reason};
        if (!table.rows.isEmpty() || format_ != OutputFormat::Text)
            print(table);
        if (format_ == OutputFormat::Text)
            out_ << (table.rows.isEmpty() ? "" : "\n") << "Líneas: " << report.lines
                 << "; correctas: " << report.accepted << "; rechazadas: " << report.rejected.size()
                 << "; "
                 << (report.written ? "grabadas en una transacción."
                     : dryRun       ? "prueba: no se grabó nada."
                                    : "no se grabó nada.")
                 << '\n';
        return report.rejected.isEmpty() ? Done : ProblemsFound;
    }

private:
    void print(const CommandTable& table) { writeTable(out_, table, format_); }

    // The toolkit on the database of the settings or the options, connected once.
    Mapping::Toolkit& toolkit() {
        if (toolkit_)
            return *toolkit_;
        RegFileRegistry registry(parser_.isSet(options_.settings) ? parser_.value(options_.settings)
                                                                  : RegFileRegistry::defaultPath());
        TModuloDados settings(registry);
        settings.DataModuleCreate();
        const QString database = parser_.isSet(options_.database) ? parser_.value(options_.database)
                                                                  : settings.DatabaseConection();
        const QString erpSchema = parser_.isSet(options_.erpSchema)
                                      ? parser_.value(options_.erpSchema)
                                      : settings.BaseDados();
        if (database.isEmpty())
            throw UsageProblem(QStringLiteral("Falta el identificador de conexión: --database o "
                                              "DatabaseConection en el archivo de "
                                              "configuración."));
        const QString user = parser_.value(options_.user);
        try {
            connection_ = openDatabaseConnection(database, user, readPassword(user));
        } catch (const Error& error) {
            throw UsageProblem(QStringLiteral("No fue posible conectar en la base de datos %1: %2")
                                   .arg(database, error.message()));
        }
        toolkit_.emplace(*connection_, erpSchema);
        return *toolkit_;
    }

    QCommandLineParser& parser_;
    const Options& options_;
    QTextStream& out_;
    QTextStream& err_;
    OutputFormat format_ = OutputFormat::Text;
    std::unique_ptr<DatabaseConnection> connection_;
    std::optional<Mapping::Toolkit> toolkit_;
};

const QList<Command>& commandTable() {
    using O = Options;
    static const QList<Command> table = {
        {QStringLiteral("companies"),
         QStringLiteral("Lista las empresas."),
         {},
         {},
         {},
         &CommandRunner::companies},
        {QStringLiteral("kinds"),
         QStringLiteral("Lista los nueve tipos de equivalencia."),
         {},
         {},
         {},
         &CommandRunner::kinds},
        {QStringLiteral("list"),
         QStringLiteral("Lista las equivalencias de un tipo (de una empresa o de todas)."),
         {&O::kind, &O::company},
         {},
         {},
         &CommandRunner::list},
        {QStringLiteral("coverage"),
         QStringLiteral("Cuántos códigos Quendal tiene cada tipo, cuántos tienen equivalencia "
                        "para la empresa, y cuáles no."),
         {&O::kind, &O::company},
         {},
         {},
         &CommandRunner::coverage},
        {QStringLiteral("orphans"),
         QStringLiteral("Equivalencias cuyo código Quendal ya no existe en su origen."),
         {&O::kind, &O::company},
         {},
         {},
         &CommandRunner::orphans},
        {QStringLiteral("compare"),
         QStringLiteral("Compara dos empresas en un tipo: lo que está en una sola y lo que está "
                        "asignado distinto."),
         {&O::kind},
         QStringLiteral("empresa1 empresa2"),
         QStringLiteral("Las dos empresas."),
         &CommandRunner::compare},
        {QStringLiteral("copy"),
         QStringLiteral("Agrega a una empresa las equivalencias de otra que le faltan; nunca "
                        "cambia ni borra nada."),
         {&O::kind, &O::from, &O::to, &O::dryRun},
         {},
         {},
         &CommandRunner::copy},
        {QStringLiteral("export"),
         QStringLiteral("Escribe equivalencias en CSV."),
         {&O::kind, &O::company, &O::output, &O::separator},
         {},
         {},
         &CommandRunner::exportCsv},
        {QStringLiteral("import"),
         QStringLiteral("Lee equivalencias de un CSV a un tipo y una empresa: todo o nada."),
         {&O::kind, &O::company, &O::dryRun},
         QStringLiteral("archivo"),
         QStringLiteral("El CSV, o - para la entrada estándar."),
         &CommandRunner::importCsv},
    };
    return table;
}

QString generalHelp() {
    QString help = QStringLiteral("Uso: quendal-eqv [opciones] COMANDO [opciones del comando]\n\n"
                                  "Herramientas para las tablas de equivalencias de Quendal.\n\n"
                                  "Comandos:\n");
    for (const Command& command : commandTable())
        help += QStringLiteral("  %1  %2\n").arg(command.name.leftJustified(10), command.summary);
    help += QStringLiteral("\n\"quendal-eqv COMANDO --help\" muestra las opciones de cada "
                           "comando.\n"
                           "Salida: 0 hecho, 1 se encontraron problemas (líneas rechazadas, "
                           "conflictos), 2 error de uso o de conexión.\n");
    return help;
}

// The command: the first argument that is no option (nor an option's value).
QString commandName(const QStringList& arguments, const Options& options) {
    const QStringList valued = options.valued();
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

int runQuendalEqv(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    const Options options;
    const QString name = commandName(arguments, options);
    const QList<Command>& commands = commandTable();
    const auto command = std::find_if(commands.cbegin(), commands.cend(),
                                      [&name](const Command& c) { return c.name == name; });
    if (command == commands.cend()) {
        if (name.isEmpty() && arguments.contains(QStringLiteral("--version"))) {
            out << "quendal-eqv " << quendalVersion << '\n';
            return Done;
        }
        if (name.isEmpty() && (arguments.contains(QStringLiteral("--help")) ||
                               arguments.contains(QStringLiteral("-h")))) {
            out << generalHelp();
            return Done;
        }
        err << (name.isEmpty() ? QStringLiteral("Falta el comando.\n\n")
                               : QStringLiteral("No hay un comando '%1'.\n\n").arg(name))
            << generalHelp();
        return UsageError;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(command->summary);
    parser.addHelpOption();
    parser.addOptions(
        {options.database, options.erpSchema, options.user, options.settings, options.format});
    for (QCommandLineOption Options::*option : command->options)
        parser.addOption(options.*option);
    if (!command->arguments.isEmpty())
        parser.addPositionalArgument(command->arguments, command->argumentsHelp);
    if (!parser.parse(arguments)) {
        err << parser.errorText() << '\n';
        return UsageError;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText().replace(QStringLiteral("[options]"),
                                         QStringLiteral("[opciones] ") + name);
        return Done;
    }
    try {
        CommandRunner runner(parser, options, out, err);
        return (runner.*(command->handler))();
    } catch (const DatabaseError& error) {
        if (error.kind() == DatabaseError::Kind::Locked)
            err << "Otra sesión tiene bloqueado lo que se necesita (" << error.message()
                << "); no se grabó nada. Inténtelo más tarde.\n";
        else
            err << error.message() << '\n';
        return UsageError;
    } catch (const Error& error) {
        err << error.message() << '\n';
        return UsageError;
    }
}
