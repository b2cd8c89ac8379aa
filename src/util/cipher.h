#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The ciphers of items, their main images and exchange files (docs/cipher.md describes both
// byte for byte).
//
// Version 2, written by every new encryption: Argon2id over the password with a random salt,
// XChaCha20-Poly1305 with a random nonce, the cost in a 12-byte header that is authenticated with
// the ciphertext. Text form "vy2:" + Base64 of the bytes; image files hold the bytes.
//
// Version 1, read forever and written only for readers that know nothing else: AES-256-CBC
// without padding of the library, keyed by the password (key = SHA-256, IV = MD5 of its UTF-8
// bytes), with the program's own padding: 0x80 then zero bytes up to the block. It must stay
// bit-for-bit as it is for old data and other installations to open. There is no integrity
// check; the `ok` flags only tell a result that cannot be right.
namespace ut::cipher {

// ---- version 2 ------------------------------------------------------------------------------

inline constexpr int V2_HEADER_LEN = 12;
inline constexpr int V2_SALT_LEN = 16;
inline constexpr int V2_NONCE_LEN = 24;
inline constexpr int V2_TAG_LEN = 16;
inline constexpr int V2_OVERHEAD = V2_HEADER_LEN + V2_SALT_LEN + V2_NONCE_LEN + V2_TAG_LEN;

// The cost of a key derivation as the header stores it.
struct Cost {
    quint32 opslimit = 0;
    quint32 memlimitKiB = 0;
};
// libsodium's "interactive" limits: opslimit 2, 64 MiB.
[[nodiscard]] Cost defaultCost();

// Data beginning "VYC2" (an image file, a decoded text) and text beginning "vy2:".
[[nodiscard]] bool isV2(const QByteArray& data);
[[nodiscard]] bool isV2Text(const QString& text);

// One password for the length of one request. Each salt's key is derived once (an item's text
// and image share the salt of their encryption, so opening both costs one derivation); keys and
// the password's bytes are wiped when the object goes.
class Password final {
public:
    explicit Password(const QString& password);
    ~Password();
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    // The version 2 layout of `plain`, empty for empty input or when the library fails. All seals
    // of one object share one fresh salt (one derivation); every seal has its own fresh nonce.
    [[nodiscard]] QByteArray seal(const QByteArray& plain);
    [[nodiscard]] QString sealText(const QString& text);
    // The plaintext of a version 2 layout; false (and `plain` empty) when the data is not one,
    // its cost is beyond what is read, or the tag does not verify (wrong password or damage).
    bool open(const QByteArray& data, QByteArray* plain);

    // Either version, told apart by the magic: data beginning "VYC2" is version 2, anything else
    // version 1. `ok` false: refused (version 2: the tag; version 1: not whole blocks).
    [[nodiscard]] QByteArray decrypt(const QByteArray& data, bool* ok);
    // Text beginning "vy2:" is version 2 (its Base64 must be exact), anything else version 1.
    // `ok` false when the result cannot be the text that was encrypted.
    [[nodiscard]] QString decryptText(const QString& text, bool* ok);

    // Version 1, for readers that know only the old format.
    [[nodiscard]] QByteArray sealV1(const QByteArray& plain) const;
    [[nodiscard]] QString sealTextV1(const QString& text) const;

private:
    struct Derived;
    bool keyFor(const uchar* salt, Cost cost, uchar* key);
    QByteArray utf8;
    QByteArray sealSalt;
    Cost sealCost;
    std::vector<std::unique_ptr<Derived>> derived;
};

// Wipes the bytes of a buffer this code owns (no shared copy is touched).
void wipe(QByteArray* data);
void wipe(QString* text);

namespace testing {
// Makes every following seal use this salt and nonce (and, when given, this cost) instead of
// random ones, so that known answers can be checked; empty arguments restore randomness.
void fixRandom(const QByteArray& salt, const QByteArray& nonce, Cost cost = Cost());
} // namespace testing

// ---- version 1 ------------------------------------------------------------------------------

[[nodiscard]] QByteArray encryptAES(const QString& key, const QByteArray& data);
// Padding removed. With `ok`, false when the data cannot be a ciphertext (not whole blocks).
[[nodiscard]] QByteArray decryptAES(const QString& key, const QByteArray& data, bool* ok = nullptr);
// Base64 (standard alphabet, "=" padding, one line) of the ciphertext of the UTF-8 bytes.
[[nodiscard]] QString encryptTextAES(const QString& key, const QString& text);
// The text up to its first zero byte. With `ok`, false when the result cannot be the text that
// was encrypted: not Base64, not whole blocks, not UTF-8, or holding a zero byte.
[[nodiscard]] QString decryptTextAES(const QString& key, const QString& text, bool* ok = nullptr);

// The same cipher and padding with a key of 32 bytes and an IV of 16 given directly. Empty when
// the key or IV has the wrong size or the library fails.
[[nodiscard]] QByteArray encryptAES(const QByteArray& key, const QByteArray& iv,
                                    const QByteArray& data);
[[nodiscard]] QByteArray decryptAES(const QByteArray& key, const QByteArray& iv,
                                    const QByteArray& data, bool* ok = nullptr);

// The padding rule on its own.
[[nodiscard]] QByteArray pad(const QByteArray& data);
[[nodiscard]] QByteArray unpad(const QByteArray& data);

} // namespace ut::cipher
