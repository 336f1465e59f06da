#pragma once

#include <QString>

// The integration account's logon as the tool presets it.
namespace LogonPresets {
inline const QString userName = QStringLiteral("QUENDAL_INTEGRA");
inline const QString password = QStringLiteral("QNDLINT");
} // namespace LogonPresets
