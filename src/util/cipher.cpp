/*
 * Encrypts and decrypts bytes and text with AES. Encryption pads the data to whole blocks before
 * run does the cipher work, and decryption strips the padding after it. The password forms derive
 * key and IV and hand over to the forms that take both directly, while the text forms add UTF-8
 * and Base64 around that. Only decryptTextAES calls run itself, because it also needs the bytes as
 * they were before the padding was removed. Empty input gives empty output without reaching the
 * cipher.
 */
#include "util/cipher.h"

#include <QCryptographicHash>
#include <QTextCodec>

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace ut::cipher {

namespace {

constexpr int BLOCK = 16;
constexpr int KEY_LEN = 32;
constexpr int IV_LEN = 16;

// Lets the unique_ptr in run free the context on each way out, failures included.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// One pass of AES-256-CBC over whole blocks, with the library's padding switched off.
bool run(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& in,
         QByteArray* out) {
    // OpenSSL gets key and IV as bare pointers without a length, so a short one would be read past
    // its end. The upper limit keeps the size plus one block within int.
    if (key.size() != KEY_LEN || iv.size() != IV_LEN || in.size() % BLOCK != 0 ||
        in.size() > INT_MAX - BLOCK)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // Leaves room for one block more than the input, which the update call may need; the buffer is
    // cut to the bytes really written at the end.
    out->resize(in.size() + BLOCK);
    auto* o = reinterpret_cast<unsigned char*>(out->data());
    int n = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(in.constData()),
                         in.size()) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1) {
        // Drops partial output. The encrypting caller does not look at the result of run and
        // relies on the buffer being empty after a failure.
        out->clear();
        return false;
    }
    out->resize(n + tail);
    return true;
}

// SHA-256 gives 32 bytes and the MD5 below 16, exactly the sizes that run demands, so a password
// of any length passes its check.
QByteArray keyOf(const QString& password) {
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray ivOf(const QString& password) {
    return QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5);
}

// Strict UTF-8: a byte-order mark stays a character, any bad or cut sequence fails.
bool decodeUtf8(const QByteArray& bytes, QString* text) {
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // The first count covers bad sequences, the second a character cut off at the end of the
    // bytes.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

QByteArray pad(const QByteArray& data) {
    // The bytes missing from the last block: 20 bytes give 16 - 4 = 12, so 0x80 and 11 zeros
    // follow. The outer remainder turns 16 into 0 for data that already fills its blocks.
    const int r = (BLOCK - data.size() % BLOCK) % BLOCK;
    QByteArray out = data;
    if (r > 0) {
        out.append(static_cast<char>(0x80));
        out.append(r - 1, '\0');
    } else if (!data.isEmpty() && (data.back() == static_cast<char>(0x80) || data.back() == 0)) {
        // Whole blocks ending in 0x80 or 0x00 would lose their tail to the removal rule (a
        // 16-byte text ending in "一" would lose its last byte): a full padding block keeps them.
        out.append(static_cast<char>(0x80));
        out.append(BLOCK - 1, '\0');
    }
    return out;
}

// Steps back over zero bytes and cuts at the 0x80 before them. Without that marker the data comes
// back whole, zeros included, since pad adds nothing to full blocks that end in another byte.
QByteArray unpad(const QByteArray& data) {
    int i = data.size() - 1;
    while (i >= 0 && data.at(i) == 0)
        --i;
    if (i >= 0 && data.at(i) == static_cast<char>(0x80))
        return data.left(i);
    return data;
}

QByteArray encryptAES(const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
    if (data.isEmpty())
        return data;
    QByteArray out;
    run(true, key, iv, pad(data), &out);
    return out;
}

QByteArray decryptAES(const QByteArray& key, const QByteArray& iv, const QByteArray& data,
                      bool* ok) {
    if (ok)
        *ok = true;
    if (data.isEmpty())
        return data;
    QByteArray plain;
    if (!run(false, key, iv, data, &plain)) {
        if (ok)
            *ok = false;
        return QByteArray();
    }
    return unpad(plain);
}

QByteArray encryptAES(const QString& key, const QByteArray& data) {
    if (data.isEmpty())
        return data;
    return encryptAES(keyOf(key), ivOf(key), data);
}

QByteArray decryptAES(const QString& key, const QByteArray& data, bool* ok) {
    if (data.isEmpty()) {
        if (ok)
            *ok = true;
        return data;
    }
    return decryptAES(keyOf(key), ivOf(key), data, ok);
}

QString encryptTextAES(const QString& key, const QString& text) {
    return QString::fromLatin1(encryptAES(key, text.toUtf8()).toBase64());
}

QString decryptTextAES(const QString& key, const QString& text, bool* ok) {
    if (ok)
        *ok = true;
    if (text.isEmpty())
        return text;
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        if (ok)
            *ok = false;
        return QString();
    }
    QByteArray raw;
    if (!run(false, keyOf(key), ivOf(key), decoded.decoded, &raw)) {
        if (ok)
            *ok = false;
        return QString();
    }
    const QByteArray plain = unpad(raw);
    QString result;
    // A wrong password usually yields bytes that fail one of these two tests.
    bool good = !plain.contains('\0') && decodeUtf8(plain, &result);
    // Older writers left whole blocks unpadded; when such a text ended in a 0x80 byte (the last
    // byte of many CJK characters) the removal cut it. The unpadded bytes then are the text.
    QString whole;
    // A difference of one byte means that only a 0x80 was removed, with no zeros after it. A
    // 16-byte text ending in E4 B8 80 is cut to 15 bytes and fails as UTF-8, but decodes in full
    // from raw.
    if (!good && raw.size() == plain.size() + 1 && !raw.contains('\0') && decodeUtf8(raw, &whole)) {
        result = whole;
        good = true;
    }
    if (ok)
        *ok = good;
    if (!good) {
        // Even a failed result returns what can be read up to the first zero byte, with bad
        // sequences replaced. A caller that passes no ok cannot tell it from a good text.
        const int zero = plain.indexOf('\0');
        return QString::fromUtf8(zero < 0 ? plain : plain.left(zero));
    }
    return result;
}

} // namespace ut::cipher
