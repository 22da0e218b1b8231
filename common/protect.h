#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Per-user protection of stored secrets (the router and SMTP passwords): libsodium secretbox
// under a 32-byte random key kept beside the settings file, readable by the user only.
// Protected form = nonce + ciphertext.

// Path of the key file.
QString ProtectionKeyPath();

// Encrypts the text; creates the key file (mode 0600) on first use. Returns nothing when no
// usable key can be had (a damaged key file is never replaced).
std::optional<QByteArray> ProtectText(const QString& text);

// Decrypts a protected value; nothing when it does not open (another key, damaged value, no
// key file). Never creates a key.
std::optional<QString> UnprotectText(const QByteArray& blob);
