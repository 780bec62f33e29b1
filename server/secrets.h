#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace orvane::server {

// Argon2id hash of a password in libsodium's text form ("$argon2id$v=19$…").
QString HashPassword(const QString& password);
// Verifies against a stored hash; false for anything that is not one. At most a few run at once:
// each takes its memory for a moment.
bool VerifyPassword(const QString& password, const QString& storedHash);

// Stored secrets (mailbox passwords) are encrypted with the server's 32-byte key:
// "enc1:" followed by the nonce and the ciphertext in base64.
QString EncryptSecret(const QByteArray& key, const QString& plain);
// nullopt when the text is not ours or does not decrypt with this key.
std::optional<QString> DecryptSecret(const QByteArray& key, const QString& stored);
bool IsEncryptedSecret(const QString& stored);

// The column that no provider or statement ever returns.
bool IsPasswordColumn(const QString& table, const QString& column);
// The column a provider returns decrypted in the logged-in user's own row only.
bool IsMailboxPasswordColumn(const QString& table, const QString& column);
// Raises DatabaseError for a statement that names the password column.
void RefuseStatementOnPasswords(const QString& sql);

}  // namespace orvane::server
