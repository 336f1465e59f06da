// db/: the schema scripts per engine, the demo data and the tool that writes them.
#pragma once

#include <QString>

// Makes SQLite schema files of the tool's two schemas in a folder, and runs SQL on them.
namespace SchemaFiles {

constexpr const char* integrationSchema = "QUENDAL_INTEGRA";
constexpr const char* erpSchema = "ERPDB";

// The file of a schema in a folder: <SCHEMA>.sqlite, the name in upper case.
QString schemaFile(const QString& folder, const QString& schema);

// Whether a new integration schema records the history of its mappings (history.sql), as new
// databases do, or is made as databases were before it.
enum class History { Recorded, NotRecorded };

// Creates the folder when needed and the two schema files with their tables and views.
// Throws Error when a file already exists or a statement fails.
void createSchemas(const QString& folder, const QString& integration = integrationSchema,
                   const QString& erp = erpSchema, History history = History::Recorded);

// Runs a script of one or more statements on a schema file. Throws Error.
void runScript(const QString& file, const QString& script);

} // namespace SchemaFiles
