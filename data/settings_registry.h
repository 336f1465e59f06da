// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include <QString>

// A store of named settings kept under key paths below the local machine's root, as
// the Windows registry keeps them. One key is open at a time.
class SettingsRegistry {
public:
    virtual ~SettingsRegistry() = default;

    // Opens an existing key without creating it, for reading; `path` starts at the root
    // ("\Software\..."). False when the key does not exist or cannot be read.
    virtual bool openKey(const QString& path) = 0;
    // True when the open key has a value of that name.
    virtual bool valueExists(const QString& name) const = 0;
    // The text of a value of the open key. Throws Error "Invalid data type for '<name>'"
    // when the value is neither a string nor an expandable string.
    virtual QString readString(const QString& name) const = 0;
    virtual void closeKey() = 0;
    // Why the last openKey found no key, in Spanish, for the user to see (no settings file,
    // one that cannot be read, one without the key); empty when it found the key.
    virtual QString whyNoKey() const = 0;
};
