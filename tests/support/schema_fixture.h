#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

class Session;

// A temporary folder holding the two schema files, empty or with rows of a test's own.
class SchemaFixture {
public:
    SchemaFixture();

    // "sqlite:<folder>", for a logon.
    QString connectIdentifier() const;
    QString folder() const { return dir_.path(); }
    QString integrationFile() const;
    QString erpFile() const;

    // Logs the session on to the folder as the integration account.
    void logOn(Session& session) const;

    // Runs SQL on one of the files; fails the test on error.
    void integration(const QString& sql) const;
    void erp(const QString& sql) const;
    // Reads one number from the integration schema.
    qlonglong integrationNumber(const QString& sql) const;

    // Another session's write transaction on the integration schema, held until the
    // returned object goes.
    class WriteLock {
    public:
        explicit WriteLock(const QString& file);
        ~WriteLock();
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;

    private:
        struct sqlite3* database_ = nullptr;
    };
    std::unique_ptr<WriteLock> holdWriteLock() const;

private:
    QTemporaryDir dir_;
};
