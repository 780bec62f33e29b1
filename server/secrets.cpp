/*
 * Hashes and checks login passwords with Argon2id, encrypts stored secrets under a key the caller
 * supplies, and recognises the columns that hold either. Hashing and verifying share one
 * process-wide gate and hold a slot in it while libsodium works; encryption takes no slot. An
 * encrypted secret carries its own nonce, so the text and the same key are enough to read it back.
 */
#include "secrets.h"

#include <sodium.h>

#include <QRegularExpression>
#include <condition_variable>
#include <mutex>

#include "platform/rtl/exception.h"

namespace orvane::server {

namespace {

// Interactive strength with a modest memory cost, so that many logins at once stay affordable.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19 * 1024 * 1024;
// Hashes made with kMemLimit take at most 4 x 19 MiB = 76 MiB together; a fifth caller waits in
// Enter().
constexpr int kParallelHashes = 4;

class HashGate {
 public:
  void Enter() {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [&] { return running_ < kParallelHashes; });
    ++running_;
  }
  void Leave() {
    std::lock_guard lock(mutex_);
    --running_;
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  int running_ = 0;
};

HashGate& Gate() {
  static HashGate gate;
  return gate;
}

// The destructor gives the slot back on a throw too; without that, four failed hashes would block
// every later login.
struct GateScope {
  GateScope() { Gate().Enter(); }
  ~GateScope() { Gate().Leave(); }
};

void EnsureSodium() {
  // sodium_init() returns 1 when the library is already initialised, so only a negative result is
  // a failure. The result is kept: after a failure each later call throws as well.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw Exception(QStringLiteral("libsodium could not be initialised"));
}

const QLatin1String kPrefix("enc1:");

}  // namespace

QString HashPassword(const QString& password) {
  EnsureSodium();
  const QByteArray utf8 = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  GateScope scope;
  if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                        kOpsLimit, kMemLimit) != 0) {
    throw OutOfResourcesError(QStringLiteral("Not enough memory to hash a password"));
  }
  return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& password, const QString& storedHash) {
  EnsureSodium();
  const QByteArray hash = storedHash.trimmed().toLatin1();
  // Plain text, an empty value or another algorithm's hash is turned away here, before it takes a
  // slot.
  if (!hash.startsWith("$argon2id$")) return false;
  const QByteArray utf8 = password.toUtf8();
  GateScope scope;
  return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                  static_cast<unsigned long long>(utf8.size())) == 0;
}

bool IsEncryptedSecret(const QString& stored) { return stored.startsWith(kPrefix); }

QString EncryptSecret(const QByteArray& key, const QString& plain) {
  EnsureSodium();
  if (key.size() != crypto_secretbox_KEYBYTES) {
    throw Exception(
        QStringLiteral("The server has no secret key configured (secret_key in its "
                       "configuration file): it cannot store this secret"));
  }
  const QByteArray message = plain.toUtf8();
  // Nonce (24 bytes), then MAC (16), then ciphertext as long as the message: 10 bytes of text make
  // a 50-byte box, 68 characters in base64.
  QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                 Qt::Uninitialized);
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  // A nonce must not repeat under one key, so each call draws a new one; equal secrets therefore
  // give different texts.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(message.constData()),
                        static_cast<unsigned long long>(message.size()), nonce,
                        reinterpret_cast<const unsigned char*>(key.constData()));
  return kPrefix + QString::fromLatin1(box.toBase64());
}

std::optional<QString> DecryptSecret(const QByteArray& key, const QString& stored) {
  EnsureSodium();
  // A key of the wrong length gives nullopt here, whereas EncryptSecret throws.
  if (!IsEncryptedSecret(stored) || key.size() != crypto_secretbox_KEYBYTES) return std::nullopt;
  const QByteArray box = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
  const qsizetype header = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // Keeps the size of `plain` from going negative. A box of exactly 40 bytes passes and holds an
  // empty secret.
  if (box.size() < header) return std::nullopt;
  QByteArray plain(box.size() - header, Qt::Uninitialized);
  const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
  // The MAC is checked here, so a wrong key or altered text fails instead of yielding garbage.
  if (crypto_secretbox_open_easy(
          reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
          static_cast<unsigned long long>(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
          reinterpret_cast<const unsigned char*>(key.constData())) != 0) {
    return std::nullopt;
  }
  return QString::fromUtf8(plain);
}

bool IsPasswordColumn(const QString& table, const QString& column) {
  return table.compare(QLatin1String("GN_USUAR"), Qt::CaseInsensitive) == 0 &&
         column.compare(QLatin1String("PAS_USUA"), Qt::CaseInsensitive) == 0;
}

bool IsMailboxPasswordColumn(const QString& table, const QString& column) {
  return table.compare(QLatin1String("GN_USUAR"), Qt::CaseInsensitive) == 0 &&
         column.compare(QLatin1String("PAS_MBOX"), Qt::CaseInsensitive) == 0;
}

void RefuseStatementOnPasswords(const QString& sql) {
  // Underscores and digits count as word characters: GN_USUAR.PAS_USUA matches and PAS_USUA2 does
  // not. A mention inside a literal or an SQL comment matches too.
  static const QRegularExpression mention(QStringLiteral("\\bPAS_USUA\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  if (mention.match(sql).hasMatch()) {
    throw DatabaseError(QStringLiteral(
        "La columna PAS_USUA guarda las contraseñas: ninguna sentencia la lee ni la escribe"));
  }
}

}  // namespace orvane::server
