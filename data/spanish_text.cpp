/*
 * Writes the tool's Spanish whatever the system locale: numbers and counts, sentence endings,
 * accent-free search text, reasons a file cannot be opened, and errno texts. count builds on
 * number. systemError and systemErrorText look up the same table of errno values and differ only
 * in their key, a number or the system's words. install puts Qt's Spanish catalogue and a small
 * in-code translator on the application. The one installed last is consulted first.
 */
#include "spanish_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cerrno>

namespace SpanishText {

QString number(qint64 value) {
    // Spain's locale leaves four digits ungrouped; the tool's users write "1.234".
    static const QLocale grouping(QLocale::Spanish, QLocale::Uruguay);
    return grouping.toString(value);
}

QString folded(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        // Latin letters with marks lose them; every letter goes to lower case.
        if (c.unicode() >= 0x80 && c.decompositionTag() == QChar::Canonical)
            c = c.decomposition().at(0);
        // Case folding comes after the mark is removed, so "Ñ" goes to "N" and then to "n".
        result += c.toCaseFolded();
    }
    return result;
}

QString sentence(const QString& text) {
    const QString trimmed = text.trimmed();
    // The trimmed text is tested, so trailing spaces cannot hide a final mark. U+2026 is the
    // single-character ellipsis. "Hecho " becomes "Hecho.", and a blank text becomes ".".
    for (const QChar end : {QChar(u'.'), QChar(u'!'), QChar(u'?'), QChar(0x2026)}) {
        if (trimmed.endsWith(end))
            return trimmed;
    }
    return trimmed + QLatin1Char('.');
}

QString count(qint64 value, const QString& singular, const QString& plural) {
    // Only exactly 1 takes the singular; 0 and negative values take the plural. For example,
    // count(1234, "línea", "líneas") gives "1.234 líneas".
    return number(value) + QLatin1Char(' ') + (value == 1 ? singular : plural);
}

namespace {

// The texts Qt's Spanish translation leaves in English.
class OwnSpanish : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Reports itself non-empty, because it loads no file and keeps its texts in code.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // Keyed by the English source text and built once, on the first lookup.
        static const QHash<QByteArray, QString> texts = {
            {"Displays help on commandline options.",
             QStringLiteral("Muestra la ayuda de las opciones.")},
            {"Displays help including Qt specific options.",
             QStringLiteral("Muestra la ayuda, con las opciones propias de Qt.")},
            {"Displays version information.", QStringLiteral("Muestra la versión.")},
        };
        // Any other context gets a null string, which lets Qt ask the next translator or fall back
        // to the source text.
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return QString();
        return texts.value(QByteArray(source));
    }
};

} // namespace

void install(QCoreApplication& application) {
    // Parented to the application, so it lives as long as the application does.
    auto* qt = new QTranslator(&application);
    // When Qt's Spanish qtbase catalogue cannot be found in Qt's translations folder, it is not
    // installed, and only the in-code texts apply.
    if (qt->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    // Installed last, asked first.
    QCoreApplication::installTranslator(new OwnSpanish(&application));
}

QString whyNotReadable(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("el archivo no existe");
    if (file.isDir())
        return QStringLiteral("es una carpeta");
    if (!file.isReadable())
        return QStringLiteral("no tiene permiso para leerlo");
    // This is the last resort: the path exists, is not a folder and reports as readable, yet
    // opening it still failed.
    return QStringLiteral("no se pudo abrir");
}

QString whyNotWritable(const QString& path) {
    const QFileInfo file(path);
    // The folder is checked first: when it is missing, neither the file nor its permissions can be
    // judged.
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists())
        return QStringLiteral("la carpeta %1 no existe")
            .arg(QDir::toNativeSeparators(folder.filePath()));
    if (file.isDir())
        return QStringLiteral("es una carpeta");
    // An existing file needs its own write permission. A new file needs the folder's permission to
    // create it.
    if (file.exists() ? !file.isWritable() : !folder.isWritable())
        return QStringLiteral("no tiene permiso para escribirlo");
    return QStringLiteral("no se pudo abrir para escribir");
}

namespace {

struct KnownError {
    int number;
    const char* spanish;
};

// The errors a write or a read of a file or of the standard streams meets in practice.
constexpr KnownError knownErrors[] = {
    {ENOSPC, "no queda espacio en el disco"},
    {EDQUOT, "se agotó la cuota de disco del usuario"},
    {EFBIG, "el archivo supera el tamaño que el sistema permite"},
    {EIO, "el dispositivo falló al escribir o leer"},
    {EPIPE, "el programa que leía la salida la cerró"},
    {EBADF, "la salida está cerrada"},
    {EROFS, "el sistema de archivos es de solo lectura"},
    {EACCES, "no tiene permiso"},
    {EPERM, "la operación no está permitida"},
    {ENOENT, "el archivo o la carpeta no existe"},
    {EISDIR, "es una carpeta"},
    {EINVAL, "el destino no acepta esta escritura"},
};

} // namespace

// A value not in the table gives "error del sistema N (...)", with the system's own text in the
// parentheses.
QString systemError(int errorNumber) {
    for (const KnownError& known : knownErrors) {
        if (known.number == errorNumber)
            return QString::fromUtf8(known.spanish);
    }
    return QStringLiteral("error del sistema %1 (%2)")
        .arg(QString::number(errorNumber), qt_error_string(errorNumber));
}

QString systemErrorText(const QString& systemWords) {
    for (const KnownError& known : knownErrors) {
        // Matches only text equal to qt_error_string's wording for a listed errno. The system text
        // is rebuilt on every call.
        if (qt_error_string(known.number) == systemWords)
            return QString::fromUtf8(known.spanish);
    }
    return systemWords;
}

} // namespace SpanishText
