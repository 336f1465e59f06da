// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include <QString>

// The integration account's logon as the tool presets it.
namespace LogonPresets {
inline const QString userName = QStringLiteral("QUENDAL_INTEGRA");
inline const QString password = QStringLiteral("QNDLINT");
} // namespace LogonPresets
