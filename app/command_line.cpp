/*
 * Parses the window program's arguments with QCommandLineParser before any application object
 * exists, printing help, version and errors itself and deciding whether start-up goes on. print
 * writes already-formatted text to stdout or stderr; hasDisplay checks the environment for
 * somewhere to show the window. readCommandLine answers with an exit status when it has already
 * printed its reason, and with nothing when the window should open. It fills options.settingsFile
 * before the display check.
 */
#include "command_line.h"

#include "version.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

void print(FILE* stream, const QString& text) {
    // The text is converted to the local 8-bit encoding and written as raw bytes; no newline is
    // added, so callers end their texts with one.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// A platform that shows windows: an X or Wayland display, or one chosen by hand.
bool hasDisplay() {
    // Any non-empty QT_QPA_PLATFORM counts, whatever platform it names.
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

std::optional<int> readCommandLine(const QStringList& arguments, StartOptions& options) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tablas de equivalencias entre otros sistemas y el ERP Quendal."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Muestra la versión."));
    const QCommandLineOption settings(
        {QStringLiteral("s"), QStringLiteral("settings")},
        QStringLiteral("El archivo de configuración (.reg) a leer, en lugar de "
                       "$QUENDAL_REGISTRY_FILE o /etc/quendal/quendal.reg."),
        QStringLiteral("ARCHIVO"));
    parser.addOptions({help, version, settings});
    const QString program = QStringLiteral("quendal-equivalencias");
    // Read before any application exists, so that no translation of Qt's can be installed
    // yet: the texts are the program's own Spanish.
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        QString problem;
        // An unknown option is reported first. Any other parse error is taken as the missing value
        // of --settings, the only option that takes one.
        if (!parser.unknownOptionNames().isEmpty())
            problem = QStringLiteral("Opción desconocida «%1».")
                          .arg(parser.unknownOptionNames().constFirst());
        else if (!parser.errorText().isEmpty())
            problem = QStringLiteral("Falta el valor de --settings.");
        else
            problem = QStringLiteral("Argumento de más: %1.")
                          .arg(parser.positionalArguments().join(QLatin1Char(' ')));
        print(stderr, QStringLiteral("%1: %2\n").arg(program, problem));
        return 2;
    }
    // Help is checked before version, so with both given only the help is printed.
    if (parser.isSet(help)) {
        QString text = QStringLiteral("Uso: %1 [opciones]\n%2\n\nOpciones:\n")
                           .arg(program, parser.applicationDescription());
        // Each line starts with the short and long names, padded to 26 characters: "-s, --settings
        // <ARCHIVO>" is 24 characters long, so two spaces follow it before the description.
        for (const QCommandLineOption* option : {&help, &version, &settings}) {
            QString names = QStringLiteral("-%1, --%2")
                                .arg(option->names().constFirst(), option->names().constLast());
            if (!option->valueName().isEmpty())
                names += QStringLiteral(" <%1>").arg(option->valueName());
            text +=
                QStringLiteral("  %1  %2\n").arg(names.leftJustified(26), option->description());
        }
        print(stdout, text);
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(program, QLatin1String(quendalVersion)));
        return 0;
    }
    options.settingsFile = parser.value(settings);
    // Checked only after help and version, so those two answer even without a display.
    if (!hasDisplay()) {
        print(stderr, QStringLiteral("%1: no hay una pantalla donde mostrar la ventana (DISPLAY "
                                     "no está definido).\n")
                          .arg(program));
        return 1;
    }
    return std::nullopt;
}
