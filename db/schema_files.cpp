/*
 * Creates the tool's two SQLite schema files from SQL scripts embedded as Qt resources, and runs
 * scripts on such files through the SQLite C API. createSchemas checks that both files are absent,
 * builds the integration script with optional history scripts, and hands each script to runScript.
 * runScript opens the file, creating it if needed, executes the whole script and closes the file
 * on each call.
 */
#include "schema_files.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace SchemaFiles {
namespace {

QString resourceText(const QString& path) {
    QFile file(path);
    // The ":/" paths name resources built into the program; a failed open throws with that path.
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString schemaFile(const QString& folder, const QString& schema) {
    return QDir(folder).filePath(schema.toUpper() + QStringLiteral(".sqlite"));
}

void createSchemas(const QString& folder, const QString& integration, const QString& erp,
                   History history) {
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(folder));
    // Both files are checked before either is created, so an existing ERP file stops the run
    // before the integration file is made.
    for (const QString& schema : {integration, erp}) {
        if (QFileInfo::exists(schemaFile(folder, schema)))
            throw Error(QStringLiteral("%1 already exists").arg(schemaFile(folder, schema)));
    }
    QString script = resourceText(QStringLiteral(":/db/integration.sql"));
    // The history scripts are appended after integration.sql because the whole text runs as one
    // exec, in order.
    if (history == History::Recorded)
        script += resourceText(QStringLiteral(":/db/history.sql")) +
                  resourceText(QStringLiteral(":/db/history-update.sql"));
    runScript(schemaFile(folder, integration), script);
    runScript(schemaFile(folder, erp), resourceText(QStringLiteral(":/db/erp.sql")));
}

void runScript(const QString& file, const QString& script) {
    sqlite3* database = nullptr;
    const QByteArray path = QFile::encodeName(file);
    int status = sqlite3_open_v2(path.constData(), &database,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    // exec runs only after a successful open. It stops at the first failing statement and
    // allocates message, which sqlite3_free releases; sqlite3_free also accepts null.
    if (status == SQLITE_OK)
        status = sqlite3_exec(database, script.toUtf8().constData(), nullptr, nullptr, &message);
    // exec's own message is preferred. Otherwise the handle's error text covers a failed open.
    const QString failure = status == SQLITE_OK ? QString()
                            : message           ? QString::fromUtf8(message)
                                                : QString::fromUtf8(sqlite3_errmsg(database));
    sqlite3_free(message);
    sqlite3_close(database);
    if (status != SQLITE_OK)
        throw Error(QStringLiteral("%1: %2").arg(file, failure));
}

} // namespace SchemaFiles
