#pragma once

#include <QByteArray>
#include <QString>

// The one cipher of the program: AES-256-CBC without padding of the library, keyed by the
// password (key = SHA-256, IV = MD5 of its UTF-8 bytes), with the program's own padding: 0x80
// then zero bytes up to the block. Items, their main images and exchange files all use it, so
// it must stay bit-for-bit as it is for old data and other installations to open.
// There is no integrity check; the `ok` flags only tell a result that cannot be right.
namespace ut::cipher {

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
