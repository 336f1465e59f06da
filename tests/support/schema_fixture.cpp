#include "schema_fixture.h"

#include "schema_files.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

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
