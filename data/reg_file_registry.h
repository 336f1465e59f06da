// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include "settings_registry.h"

#include <QHash>
#include <QString>

// The settings of a registry export file (.reg, as Windows' registry editor writes it,
// UTF-16 or UTF-8), so that a key can be carried over from a Windows machine:
//   [HKEY_LOCAL_MACHINE\Software\Virelto S.R.L\Quendal]
//   "DatabaseConection"="sqlite:/srv/quendal"
// The tool never writes the file: read access is all a key needs here.
class RegFileRegistry : public SettingsRegistry {
public:
    // Where the file is looked for: $QUENDAL_REGISTRY_FILE, or else the system-wide file.
    static QString defaultPath();
    static constexpr const char* systemPath = "/etc/quendal/quendal.reg";
    static constexpr const char* pathVariable = "QUENDAL_REGISTRY_FILE";
    static constexpr qint64 maximumFileSize = 1024 * 1024;

    explicit RegFileRegistry(QString filePath);

    // Reads the file: a missing or unreadable file is no key. Throws Error naming the file
    // when it is no regular file or larger than maximumFileSize, and the file and line
    // (the line's start) when a line cannot be read.
    bool openKey(const QString& path) override;
    bool valueExists(const QString& name) const override;
    QString readString(const QString& name) const override;
    void closeKey() override;
    QString whyNoKey() const override { return whyNoKey_; }

private:
    enum class ValueKind { String, ExpandableString, Other };
    struct Value {
        ValueKind kind = ValueKind::Other;
        QString text;
    };

    QString filePath_;
    bool open_ = false;
    QString whyNoKey_;
    QHash<QString, Value> values_; // by lower-case name
};
