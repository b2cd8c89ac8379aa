/*
 * Encrypts and decrypts bytes and text with a password, in two formats. Version 1 is AES-256-CBC
 * with key and IV hashed from the password and a padding of its own; version 2 derives a key with
 * Argon2id and seals with XChaCha20-Poly1305 behind a header that holds the cost. Password writes
 * either format and picks the reader by the magic bytes or the text prefix, keeping derived keys
 * for reuse. The free AES functions cover version 1 alone, and text travels as Base64 of its UTF-8
 * bytes.
 */
#include "util/cipher.h"

#include <QCryptographicHash>
#include <QTextCodec>

#include <openssl/evp.h>
#include <sodium.h>

#include <climits>
#include <cstring>
#include <memory>

namespace ut::cipher {

namespace {

constexpr int BLOCK = 16;
constexpr int KEY_LEN = 32;
constexpr int IV_LEN = 16;

// Lets unique_ptr free the OpenSSL context on every return path of run.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// One pass of AES-256-CBC over whole blocks, with the library's padding switched off.
bool run(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& in,
         QByteArray* out) {
    // The last check keeps in.size() + BLOCK below from overflowing int. Empty input passes and
    // gives empty output.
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
    // Must follow the init call. With OpenSSL's padding on, decryption would reject data that ends
    // in the padding written by pad.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // The spare block covers what OpenSSL may write beyond the input length; the real length is
    // set at the end.
    out->resize(in.size() + BLOCK);
    auto* o = reinterpret_cast<unsigned char*>(out->data());
    int n = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(in.constData()),
                         in.size()) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1) {
        out->clear();
        return false;
    }
    out->resize(n + tail);
    return true;
}

// SHA-256 gives 32 bytes and MD5 16, exactly KEY_LEN and IV_LEN. Both come from the password
// alone, so version 1 data carries no header.
QByteArray v1Key(const QByteArray& utf8) {
    return QCryptographicHash::hash(utf8, QCryptographicHash::Sha256);
}

QByteArray v1Iv(const QByteArray& utf8) {
    return QCryptographicHash::hash(utf8, QCryptographicHash::Md5);
}

QByteArray keyOf(const QString& password) {
    return v1Key(password.toUtf8());
}

QByteArray ivOf(const QString& password) {
    return v1Iv(password.toUtf8());
}

// Declared ahead because Password::decryptText needs it, while the body stands with the version 1
// code at the end.
QString decryptTextV1(const QByteArray& key, const QByteArray& iv, const QString& text, bool* ok);

// Strict UTF-8: a byte-order mark stays a character, any bad or cut sequence fails.
bool decodeUtf8(const QByteArray& bytes, QString* text) {
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a sequence cut off at the end: the bytes E4 B8 without their third
    // byte are not invalid yet, just incomplete. The text is filled in even when false is
    // returned.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// ---- version 2 ----

const QByteArray V2_MAGIC("VYC2", 4);
// The colon is not a Base64 character, so version 1 text can't begin with this prefix.
const QString V2_PREFIX = QStringLiteral("vy2:");
constexpr int V2_KEY_LEN = 32;
// What a reader derives at most: a file's header decides the cost, and a foreign file must not
// make the program allocate gigabytes or compute for minutes. libsodium's "sensitive" limits
// (opslimit 4, 1 GiB) are within both.
constexpr quint32 MAX_READ_OPSLIMIT = 16;
// Counted in KiB: 2^20 KiB is 1 GiB.
constexpr quint32 MAX_READ_MEMLIMIT_KIB = 1u << 20;

// The lengths fix the stored layout, so the build stops if they differ from what libsodium
// expects.
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == V2_NONCE_LEN, "nonce size");
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == V2_TAG_LEN, "tag size");
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == V2_KEY_LEN, "key size");
static_assert(crypto_pwhash_SALTBYTES == V2_SALT_LEN, "salt size");

bool sodiumReady() {
    // sodium_init returns 1 when the library was already set up, so only a negative value is a
    // failure. The result is kept for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Preset values for tests, shared by the whole process. Empty arrays and an opslimit of 0 mean
// that nothing is preset.
struct FixedRandom {
    QByteArray salt;
    QByteArray nonce;
    Cost cost;
};
FixedRandom fixedRandom;

QByteArray randomBytes(int n, const QByteArray& fixed) {
    // A preset value of any other length is ignored and random bytes are drawn.
    if (fixed.size() == n)
        return fixed;
    QByteArray out(n, Qt::Uninitialized);
    randombytes_buf(out.data(), size_t(n));
    return out;
}

// Lowest byte first, whatever the byte order of the machine: 0x00010000 is stored as 00 00 01 00.
// getLE is the reverse and needs four readable bytes.
void putLE(QByteArray* out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out->append(static_cast<char>((v >> (8 * i)) & 0xff));
}

quint32 getLE(const uchar* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

bool readableCost(Cost c) {
    return c.opslimit >= crypto_pwhash_OPSLIMIT_MIN && c.opslimit <= MAX_READ_OPSLIMIT &&
           quint64(c.memlimitKiB) * 1024 >= crypto_pwhash_MEMLIMIT_MIN &&
           c.memlimitKiB <= MAX_READ_MEMLIMIT_KIB;
}

} // namespace

Cost defaultCost() {
    // libsodium gives the memory limit in bytes while the header stores KiB: 64 MiB becomes 65536.
    return Cost{quint32(crypto_pwhash_OPSLIMIT_INTERACTIVE),
                quint32(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024)};
}

bool isV2(const QByteArray& data) {
    return data.startsWith(V2_MAGIC);
}

bool isV2Text(const QString& text) {
    return text.startsWith(V2_PREFIX);
}

void wipe(QByteArray* data) {
    // Only a buffer that nobody shares is overwritten. On a shared one data() would first make a
    // copy and the zeros would go there, so the reference is merely dropped and the other holders
    // keep the content.
    if (data->isDetached() && !data->isEmpty())
        sodium_memzero(data->data(), size_t(data->size()));
    data->clear();
}

void wipe(QString* text) {
    if (text->isDetached() && !text->isEmpty())
        sodium_memzero(text->data(), size_t(text->size()) * sizeof(QChar));
    text->clear();
}

namespace testing {
void fixRandom(const QByteArray& salt, const QByteArray& nonce, Cost cost) {
    fixedRandom = FixedRandom{salt, nonce, cost};
}
} // namespace testing

// One derived key with the salt and cost it was made from. The list holds it by pointer, so
// growing the list copies no key bytes, and the destructor clears the key.
struct Password::Derived {
    uchar salt[V2_SALT_LEN];
    Cost cost;
    uchar key[V2_KEY_LEN];
    ~Derived() { sodium_memzero(key, sizeof key); }
};

Password::Password(const QString& password) : utf8(password.toUtf8()) {}

Password::~Password() {
    wipe(&utf8);
    derived.clear();
}

QByteArray Password::sealV1(const QByteArray& plain) const {
    return encryptAES(v1Key(utf8), v1Iv(utf8), plain);
}

QString Password::sealTextV1(const QString& text) const {
    return QString::fromLatin1(sealV1(text.toUtf8()).toBase64());
}

// Copies the key for this salt and cost into the caller's buffer, which the caller has to clear. A
// key derived before comes from the list; a new one takes a deliberately slow Argon2id run and is
// then kept until the Password is destroyed. On false the buffer is not written.
bool Password::keyFor(const uchar* salt, Cost cost, uchar* key) {
    for (const auto& d : derived) {
        // The cost is compared too, because the same salt with another cost gives another key.
        if (d->cost.opslimit == cost.opslimit && d->cost.memlimitKiB == cost.memlimitKiB &&
            sodium_memcmp(d->salt, salt, V2_SALT_LEN) == 0) {
            memcpy(key, d->key, V2_KEY_LEN);
            return true;
        }
    }
    if (!sodiumReady())
        return false;
    auto d = std::make_unique<Derived>();
    memcpy(d->salt, salt, V2_SALT_LEN);
    d->cost = cost;
    // Fails mainly when the requested memory can't be had; the unfinished entry is then cleared
    // and not kept.
    if (crypto_pwhash(d->key, V2_KEY_LEN, utf8.constData(), quint64(utf8.size()), d->salt,
                      cost.opslimit, size_t(cost.memlimitKiB) * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    memcpy(key, d->key, V2_KEY_LEN);
    derived.push_back(std::move(d));
    return true;
}

// Layout: magic at 0, opslimit at 4, memlimit at 8, salt at 12, nonce at 28, ciphertext at 52,
// then a 16-byte tag. 100 bytes of plain data become 168. An empty result means failure, and empty
// input is refused as well.
QByteArray Password::seal(const QByteArray& plain) {
    if (plain.isEmpty() || !sodiumReady() || plain.size() > INT_MAX - V2_OVERHEAD)
        return QByteArray();
    // Salt and cost are chosen at the first seal and kept, so many seals with one Password pay for
    // a single derivation. The nonce must differ under the same key and is therefore drawn on each
    // call.
    if (sealSalt.isEmpty()) {
        sealSalt = randomBytes(V2_SALT_LEN, fixedRandom.salt);
        sealCost = fixedRandom.cost.opslimit != 0 ? fixedRandom.cost : defaultCost();
    }
    uchar key[V2_KEY_LEN];
    if (!keyFor(reinterpret_cast<const uchar*>(sealSalt.constData()), sealCost, key))
        return QByteArray();
    const QByteArray nonce = randomBytes(V2_NONCE_LEN, fixedRandom.nonce);
    QByteArray out;
    out.reserve(V2_OVERHEAD + plain.size());
    out.append(V2_MAGIC);
    putLE(&out, sealCost.opslimit);
    putLE(&out, sealCost.memlimitKiB);
    out.append(sealSalt);
    out.append(nonce);
    const int at = out.size();
    out.resize(at + plain.size() + V2_TAG_LEN);
    // Taken after the resize, which may move the buffer.
    auto* base = reinterpret_cast<uchar*>(out.data());
    unsigned long long written = 0;
    // The header goes in as additional data: the tag covers it, so a changed cost makes open fail.
    // A changed salt or nonce fails too, as it leads to another key or stream.
    const int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(
        base + at, &written, reinterpret_cast<const uchar*>(plain.constData()),
        quint64(plain.size()), base, V2_HEADER_LEN, nullptr, base + V2_HEADER_LEN + V2_SALT_LEN,
        key);
    sodium_memzero(key, sizeof key);
    if (rc != 0 || written != quint64(plain.size() + V2_TAG_LEN))
        return QByteArray();
    return out;
}

QString Password::sealText(const QString& text) {
    // Empty text stays empty without a prefix, so an empty result for non-empty text means
    // failure.
    if (text.isEmpty())
        return text;
    QByteArray bytes = text.toUtf8();
    const QByteArray sealed = seal(bytes);
    wipe(&bytes);
    if (sealed.isEmpty())
        return QString();
    return V2_PREFIX + QString::fromLatin1(sealed.toBase64());
}

bool Password::open(const QByteArray& data, QByteArray* plain) {
    plain->clear();
    // The length check comes first, so that the fixed offsets read below lie inside the data and
    // the plain size can't go negative.
    if (data.size() < V2_OVERHEAD || !isV2(data))
        return false;
    const auto* base = reinterpret_cast<const uchar*>(data.constData());
    const Cost cost{getLE(base + 4), getLE(base + 8)};
    // The cost comes from the data itself and has to be checked before keyFor spends the memory
    // and time it asks for.
    if (!readableCost(cost))
        return false;
    uchar key[V2_KEY_LEN];
    if (!keyFor(base + V2_HEADER_LEN, cost, key))
        return false;
    const int at = V2_HEADER_LEN + V2_SALT_LEN + V2_NONCE_LEN;
    // For 168 bytes this is 168 - 52 - 16 = 100.
    plain->resize(data.size() - at - V2_TAG_LEN);
    unsigned long long written = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<uchar*>(plain->data()), &written, nullptr, base + at,
        quint64(data.size() - at), base, V2_HEADER_LEN, base + V2_HEADER_LEN + V2_SALT_LEN, key);
    sodium_memzero(key, sizeof key);
    // The tag did not match, through a wrong password or changed data; the caller gets an empty
    // buffer.
    if (rc != 0) {
        wipe(plain);
        return false;
    }
    return true;
}

// Data without the magic is read as version 1. ok must not be null here, since the version 2 path
// writes to it directly.
QByteArray Password::decrypt(const QByteArray& data, bool* ok) {
    if (!isV2(data))
        return decryptAES(v1Key(utf8), v1Iv(utf8), data, ok);
    QByteArray plain;
    *ok = open(data, &plain);
    return plain;
}

QString Password::decryptText(const QString& text, bool* ok) {
    if (!isV2Text(text))
        return decryptTextV1(v1Key(utf8), v1Iv(utf8), text, ok);
    *ok = false;
    // Characters outside Latin-1 turn into '?', which the strict Base64 decoder rejects.
    const QByteArray b64 = text.mid(V2_PREFIX.size()).toLatin1();
    const auto decoded =
        QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    // Exactly the Base64 a writer makes: padded, one line, nothing after it.
    if (!decoded || decoded.decoded.toBase64() != b64)
        return QString();
    QByteArray plain;
    if (!open(decoded.decoded, &plain))
        return QString();
    QString result;
    *ok = decodeUtf8(plain, &result);
    // Cleared whether or not the bytes were valid UTF-8.
    wipe(&plain);
    return *ok ? result : QString();
}

// ---- version 1 ----

QByteArray pad(const QByteArray& data) {
    // The outer remainder turns 16 into 0 for whole blocks. Five bytes give r = 11: one 0x80 and
    // ten zeros.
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

// Drops trailing zeros and one 0x80 before them: 41 80 00 00 becomes 41. Without that marker the
// data comes back whole, zeros included, so 41 00 00 is unchanged.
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
    // out stays empty if run refuses the key, the IV or the size, so an empty result for non-empty
    // data means failure.
    QByteArray out;
    run(true, key, iv, pad(data), &out);
    return out;
}

// ok may be null. It turns false when run fails, for example on 17 bytes, and says nothing about
// whether the key was right.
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
    return decryptTextV1(keyOf(key), ivOf(key), text, ok);
}

namespace {

// ok may be null. It is true for empty text, and otherwise only when the bytes decode as strict
// UTF-8 without a zero byte, which a wrong key rarely produces.
QString decryptTextV1(const QByteArray& key, const QByteArray& iv, const QString& text, bool* ok) {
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
    // Calls run rather than decryptAES because the bytes before unpad are needed again below.
    if (!run(false, key, iv, decoded.decoded, &raw)) {
        if (ok)
            *ok = false;
        return QString();
    }
    const QByteArray plain = unpad(raw);
    QString result;
    bool good = !plain.contains('\0') && decodeUtf8(plain, &result);
    // Older writers left whole blocks unpadded; when such a text ended in a 0x80 byte (the last
    // byte of many CJK characters) the removal cut it. The unpadded bytes then are the text.
    QString whole;
    // One byte less and no zero in raw means that unpad removed a lone 0x80. For a 16-byte text
    // ending in E4 B8 80, plain has 15 bytes and fails as cut, while raw decodes.
    if (!good && raw.size() == plain.size() + 1 && !raw.contains('\0') && decodeUtf8(raw, &whole)) {
        result = whole;
        good = true;
    }
    if (ok)
        *ok = good;
    if (!good) {
        // Even a failure returns the readable part up to the first zero byte, with bad bytes
        // replaced, so callers must go by ok and not by an empty result.
        const int zero = plain.indexOf('\0');
        return QString::fromUtf8(zero < 0 ? plain : plain.left(zero));
    }
    return result;
}

} // namespace

} // namespace ut::cipher
