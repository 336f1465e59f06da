#include "schema_fixture.h"

#include "schema_files.h"
#include "session.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

SchemaFixture::SchemaFixture() {
    SchemaFiles::createSchemas(dir_.path());
}

QString SchemaFixture::connectIdentifier() const {
    return QStringLiteral("sqlite:") + dir_.path();
}

QString SchemaFixture::integrationFile() const {
    return SchemaFiles::schemaFile(dir_.path(), SchemaFiles::integrationSchema);
}

QString SchemaFixture::erpFile() const {
    return SchemaFiles::schemaFile(dir_.path(), SchemaFiles::erpSchema);
}

void SchemaFixture::logOn(Session& session) const {
    session.setLogonDatabase(connectIdentifier());
    session.setLogonUsername(QStringLiteral("QUENDAL_INTEGRA"));
    session.logOn();
}

void SchemaFixture::integration(const QString& sql) const {
    SchemaFiles::runScript(integrationFile(), sql);
}

void SchemaFixture::erp(const QString& sql) const {
    SchemaFiles::runScript(erpFile(), sql);
}

qlonglong SchemaFixture::integrationNumber(const QString& sql) const {
    qlonglong result = 0;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture-read"));
        db.setDatabaseName(integrationFile());
        if (!db.open())
            qFatal("cannot open the fixture");
        QSqlQuery query(db);
        if (!query.exec(sql) || !query.next())
            qFatal("fixture query failed: %s", qPrintable(sql));
        result = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture-read"));
    return result;
}

SchemaFixture::WriteLock::WriteLock(const QString& file) {
    if (sqlite3_open(QFile::encodeName(file).constData(), &database_) != SQLITE_OK ||
        sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot take the write lock on %s", qPrintable(file));
}

SchemaFixture::WriteLock::~WriteLock() {
    sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(database_);
}

std::unique_ptr<SchemaFixture::WriteLock> SchemaFixture::holdWriteLock() const {
    return std::make_unique<WriteLock>(integrationFile());
}
