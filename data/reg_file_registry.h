#pragma once

#include "settings_registry.h"

#include <QHash>
#include <QString>

// The settings of a registry export file (.reg, as Windows' registry editor writes it,
// UTF-16 or UTF-8), so that a key can be carried over from a Windows machine:
//   [HKEY_LOCAL_MACHINE\Software\Virelto S.R.L\Quendal]
//   "DatabaseConection"="sqlite:/srv/quendal"
// Full access means the file can be opened for writing; it is never written.
class RegFileRegistry : public SettingsRegistry {
public:
    // Where the file is looked for: $QUENDAL_REGISTRY_FILE, or else the system-wide file.
    static QString defaultPath();
    static constexpr const char* systemPath = "/etc/quendal/quendal.reg";
    static constexpr const char* pathVariable = "QUENDAL_REGISTRY_FILE";

    explicit RegFileRegistry(QString filePath);

    // Reads the file. Throws Error naming the file and line when a line cannot be read.
    bool openKey(const QString& path) override;
    bool valueExists(const QString& name) const override;
    QString readString(const QString& name) const override;
    void closeKey() override;

private:
    enum class ValueKind { String, ExpandableString, Other };
    struct Value {
        ValueKind kind = ValueKind::Other;
        QString text;
    };

    QString filePath_;
    bool open_ = false;
    QHash<QString, Value> values_; // by lower-case name
};
