#include "util/cipher.h"

#include <QCryptographicHash>
#include <QtTest>

#include <sodium.h>

using namespace ut::cipher;

namespace {
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

const QString KAT_PASSWORD = QStringLiteral("pässwörd 密码");
const QByteArray KAT_SALT = hex("101112131415161718191a1b1c1d1e1f");
const QByteArray KAT_NONCE = hex("a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7");
const QByteArray KAT_PLAIN = QStringLiteral("Geheimnis 秘密").toUtf8();
// Made once by a separate C program on libsodium 1.0.18 (crypto_pwhash at opslimit 2 and
// 67108864 bytes, then crypto_aead_xchacha20poly1305_ietf_encrypt with the header as associated
// data), from the password, salt, nonce and text above.
const QByteArray KAT_SEALED =
    hex("56594332020000000000010010111213"
        "1415161718191a1b1c1d1e1fa0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7"
        "2b9cf9e2d5268bffce78c7d8ef8cf05b6c66f01d0aa3ba0895b819cbfb27ec63");

// The layout written straight from docs/cipher.md with libsodium's own calls, apart from the
// production code: the header, Argon2id over the UTF-8 password, XChaCha20-Poly1305 with the
// header as associated data.
QByteArray referenceSeal(const QString& password, const QByteArray& salt, const QByteArray& nonce,
                         quint32 ops, quint32 memKiB, const QByteArray& plain) {
    const QByteArray pw = password.toUtf8();
    unsigned char key[32];
    if (crypto_pwhash(key, sizeof key, pw.constData(), pw.size(),
                      reinterpret_cast<const unsigned char*>(salt.constData()), ops,
                      size_t(memKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return QByteArray();
    QByteArray header("VYC2");
    for (quint32 v : {ops, memKiB})
        for (int i = 0; i < 4; ++i)
            header.append(char((v >> (8 * i)) & 0xff));
    QByteArray c(plain.size() + 16, '\0');
    unsigned long long len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(c.data()), &len,
        reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(),
        reinterpret_cast<const unsigned char*>(header.constData()), header.size(), nullptr,
        reinterpret_cast<const unsigned char*>(nonce.constData()), key);
    return header + salt + nonce + c;
}

// The plaintext of a layout by libsodium's own calls, or a null array when it does not open.
QByteArray referenceOpen(const QString& password, const QByteArray& sealed) {
    const QByteArray pw = password.toUtf8();
    const auto* b = reinterpret_cast<const unsigned char*>(sealed.constData());
    const quint32 ops = b[4] | (b[5] << 8) | (b[6] << 16) | (quint32(b[7]) << 24);
    const quint32 mem = b[8] | (b[9] << 8) | (b[10] << 16) | (quint32(b[11]) << 24);
    unsigned char key[32];
    if (crypto_pwhash(key, sizeof key, pw.constData(), pw.size(), b + 12, ops, size_t(mem) * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return QByteArray();
    QByteArray m(sealed.size() - 68, '\0');
    unsigned long long len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(m.data()), &len,
                                                   nullptr, b + 52, sealed.size() - 52, b, 12,
                                                   b + 28, key) != 0)
        return QByteArray();
    return m;
}
} // namespace

class TstCipher : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testing::fixRandom(QByteArray(), QByteArray()); }

    // A fixed password, salt and nonce give the bytes of the separate program and of the
    // reference calls, at the default cost; and the text form is "vy2:" + their Base64.
    void v2KnownAnswer() {
        QCOMPARE(defaultCost().opslimit, 2u);
        QCOMPARE(defaultCost().memlimitKiB, 65536u);
        testing::fixRandom(KAT_SALT, KAT_NONCE);
        Password pw(KAT_PASSWORD);
        const QByteArray sealed = pw.seal(KAT_PLAIN);
        QCOMPARE(sealed.toHex(), KAT_SEALED.toHex());
        QCOMPARE(referenceSeal(KAT_PASSWORD, KAT_SALT, KAT_NONCE, 2, 65536, KAT_PLAIN).toHex(),
                 KAT_SEALED.toHex());
        const QString text = pw.sealText(QString::fromUtf8(KAT_PLAIN));
        QCOMPARE(text, QStringLiteral("vy2:") + QString::fromLatin1(KAT_SEALED.toBase64()));
        QCOMPARE(referenceOpen(KAT_PASSWORD, sealed), KAT_PLAIN);
    }

    // The other way round: what the reference calls seal (any salt, nonce and a stored cost
    // other than the default) the production code opens, as bytes and as text.
    void v2OpensReferenceBytes() {
        const QByteArray salt = QByteArray::fromHex("00ff00ff00ff00ff00ff00ff00ff00ff");
        const QByteArray nonce(24, '\x5a');
        const QByteArray plain = QStringLiteral("drüben 那边\nzweite Zeile").toUtf8();
        const QByteArray sealed = referenceSeal(KAT_PASSWORD, salt, nonce, 3, 8192, plain);
        Password pw(KAT_PASSWORD);
        bool ok = false;
        QCOMPARE(pw.decrypt(sealed, &ok), plain);
        QVERIFY(ok);
        QCOMPARE(
            pw.decryptText(QStringLiteral("vy2:") + QString::fromLatin1(sealed.toBase64()), &ok),
            QString::fromUtf8(plain));
        QVERIFY(ok);
        QCOMPARE(referenceOpen(KAT_PASSWORD, KAT_SEALED), KAT_PLAIN);
        QCOMPARE(pw.decrypt(KAT_SEALED, &ok), KAT_PLAIN);
    }

    // Fresh salt and nonce every time: the same text under the same password never gives the
    // same bytes, and one object's seals share the salt (one derivation) but not the nonce.
    void v2EncryptionsDiffer() {
        testing::fixRandom(QByteArray(), QByteArray(), Cost{1, 8});
        const QString t = QStringLiteral("meeting at noon");
        Password a(QStringLiteral("pw"));
        Password b(QStringLiteral("pw"));
        const QByteArray x = QByteArray::fromBase64(a.sealText(t).mid(4).toLatin1());
        const QByteArray y = QByteArray::fromBase64(b.sealText(t).mid(4).toLatin1());
        const QByteArray z = a.seal(t.toUtf8());
        QVERIFY(x.mid(12, 16) != y.mid(12, 16));
        QVERIFY(x.mid(28) != y.mid(28));
        QCOMPARE(z.mid(12, 16), x.mid(12, 16));
        QVERIFY(z.mid(28, 24) != x.mid(28, 24));
        QCOMPARE(x.size(), V2_OVERHEAD + t.size());
        QCOMPARE(a.seal(QByteArray()), QByteArray());
        QCOMPARE(a.sealText(QString()), QString());
    }

    // A stored cost beyond what is read is refused without deriving anything.
    void v2RefusesCostsBeyondLimits_data() {
        QTest::addColumn<quint32>("ops");
        QTest::addColumn<quint32>("memKiB");
        QTest::newRow("opslimit 0") << 0u << 8u;
        QTest::newRow("opslimit 17") << 17u << 8u;
        QTest::newRow("memlimit 4 KiB") << 1u << 4u;
        QTest::newRow("memlimit 2 GiB") << 1u << (2u << 20);
    }
    void v2RefusesCostsBeyondLimits() {
        QFETCH(quint32, ops);
        QFETCH(quint32, memKiB);
        QByteArray sealed = referenceSeal(KAT_PASSWORD, KAT_SALT, KAT_NONCE, 1, 8, KAT_PLAIN);
        for (int i = 0; i < 4; ++i) {
            sealed[4 + i] = char((ops >> (8 * i)) & 0xff);
            sealed[8 + i] = char((memKiB >> (8 * i)) & 0xff);
        }
        Password pw(KAT_PASSWORD);
        bool ok = true;
        QVERIFY(pw.decrypt(sealed, &ok).isEmpty());
        QVERIFY(!ok);
    }

    // Version 1 through the same object: the old bytes open as before, and sealV1 writes them.
    void v1ThroughPassword() {
        Password pw(KAT_PASSWORD);
        const QByteArray old = encryptAES(KAT_PASSWORD, KAT_PLAIN);
        bool ok = false;
        QCOMPARE(pw.decrypt(old, &ok), KAT_PLAIN);
        QVERIFY(ok);
        QCOMPARE(pw.sealV1(KAT_PLAIN), old);
        const QString oldText = encryptTextAES(KAT_PASSWORD, QString::fromUtf8(KAT_PLAIN));
        QCOMPARE(pw.sealTextV1(QString::fromUtf8(KAT_PLAIN)), oldText);
        QCOMPARE(pw.decryptText(oldText, &ok), QString::fromUtf8(KAT_PLAIN));
        QVERIFY(ok);
    }

    // NIST SP 800-38A, F.2.5 CBC-AES256.Encrypt: whole blocks whose last byte is neither 0x80 nor
    // 0x00 get no padding, so the output is the published ciphertext.
    void nistCbcAes256() {
        const QByteArray key =
            hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
        const QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
        const QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172a"
                                     "ae2d8a571e03ac9c9eb76fac45af8e51"
                                     "30c81c46a35ce411e5fbc1191a0a52ef"
                                     "f69f2445df4f9b17ad2b417be66c3710");
        const QByteArray cipher = hex("f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                                      "9cfc4e967edb808d679f777bc6702c7d"
                                      "39f23369a9d9bacfa530e26304231461"
                                      "b2eb05e2c39be9fcda6c19078c6a9d1b");
        QCOMPARE(encryptAES(key, iv, plain).toHex(), cipher.toHex());
        bool ok = false;
        QCOMPARE(decryptAES(key, iv, cipher, &ok).toHex(), plain.toHex());
        QVERIFY(ok);
        // A 16-byte key is refused with an empty result, not used as AES-128. The plaintext must
        // be non-empty here, since empty input gives empty output too.
        QVERIFY(encryptAES(key.left(16), iv, plain).isEmpty());
    }

    // Key = SHA-256 and IV = MD5 of the password's UTF-8 bytes.
    void passwordDerivesKeyAndIv() {
        // The password has characters outside Latin-1, so deriving the key from any encoding but
        // UTF-8 would change the result.
        const QString pwd = QStringLiteral("pässwörd 密码");
        const QByteArray data("some bytes of an image");
        // SHA-256 gives the 32 bytes of the key and MD5 the 16 bytes of the IV, one AES block.
        const QByteArray want =
            encryptAES(QCryptographicHash::hash(pwd.toUtf8(), QCryptographicHash::Sha256),
                       QCryptographicHash::hash(pwd.toUtf8(), QCryptographicHash::Md5), data);
        QCOMPARE(encryptAES(pwd, data).toHex(), want.toHex());
        QCOMPARE(decryptAES(pwd, want), data);
    }

    void padding_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("padded");
        QTest::newRow("short") << QByteArray("abc") << QByteArray("abc\x80") + QByteArray(12, 0);
        QTest::newRow("15 bytes") << QByteArray(15, 'a') << QByteArray(15, 'a') + "\x80";
        QTest::newRow("whole block") << QByteArray(16, 'a') << QByteArray(16, 'a');
        // Left unpadded, this block would lose its own last byte, because unpad would take the
        // 0x80 for the marker. The extra block makes it 32 bytes: 15 + 1 data, 1 marker, 15 zeros.
        QTest::newRow("block ending 0x80")
            << QByteArray(15, 'a') + "\x80" << QByteArray(15, 'a') + "\x80\x80" + QByteArray(15, 0);
        QTest::newRow("block ending 0x00")
            << QByteArray(15, 'a') + QByteArray(1, 0)
            << QByteArray(15, 'a') + QByteArray(1, 0) + "\x80" + QByteArray(15, 0);
        QTest::newRow("all zero block")
            << QByteArray(16, 0) << QByteArray(16, 0) + "\x80" + QByteArray(15, 0);
        // The data's own zeros survive because removal ends at the marker: 2 letters, 2 zeros, 1
        // marker and 11 zeros fill 16 bytes.
        QTest::newRow("trailing zeros in short data")
            << QByteArray("ab") + QByteArray(2, 0)
            << QByteArray("ab") + QByteArray(2, 0) + "\x80" + QByteArray(11, 0);
    }
    void padding() {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, padded);
        QCOMPARE(pad(plain).toHex(), padded.toHex());
        QCOMPARE(unpad(padded).toHex(), plain.toHex());
        const QByteArray c = encryptAES(QStringLiteral("k"), plain);
        // Equal sizes show that the cipher adds no padding of its own on top of pad().
        QCOMPARE(c.size(), padded.size());
        QCOMPARE(decryptAES(QStringLiteral("k"), c).toHex(), plain.toHex());
    }

    // What the removal does with data it did not pad: only-zero data and data without a 0x80
    // before its zero tail stay as they are.
    void unpadLeavesForeignData() {
        QCOMPARE(unpad(QByteArray(16, 0)), QByteArray(16, 0));
        QCOMPARE(unpad(QByteArray("ab") + QByteArray(3, 0)), QByteArray("ab") + QByteArray(3, 0));
        QCOMPARE(unpad(QByteArray()), QByteArray());
    }

    void textSizes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cipherBytes");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("1 byte") << QStringLiteral("a") << 16;
        QTest::newRow("16 bytes") << QStringLiteral("0123456789abcdef") << 16;
        QTest::newRow("17 bytes") << QStringLiteral("0123456789abcdefg") << 32;
        // 13 + 3 bytes; the last byte of "一" is 0x80.
        QTest::newRow("16 bytes ending in 0x80") << QStringLiteral("abcdefghijklm一") << 32;
        // This is exactly 32 bytes in UTF-8 and ends in "o", so no padding block follows.
        QTest::newRow("non-ASCII") << QStringLiteral("中文 ünïcödé 😀\nline two") << 32;
        // U+FEFF takes 3 bytes, giving 6 before padding, and must still be there after decryption.
        QTest::newRow("byte-order mark first") << QStringLiteral("\uFEFFbom") << 16;
    }
    void textSizes() {
        QFETCH(QString, text);
        QFETCH(int, cipherBytes);
        const QString pwd = QStringLiteral("secret");
        const QString c = encryptTextAES(pwd, text);
        QCOMPARE(QByteArray::fromBase64(c.toLatin1()).size(), cipherBytes);
        // Base64 turns each started group of 3 bytes into 4 characters: 16 bytes give 18 / 3 * 4 =
        // 24, and 32 give 44.
        QCOMPARE(c.size(), (cipherBytes + 2) / 3 * 4);
        QVERIFY(!c.contains(QLatin1Char('\n')));
        bool ok = false;
        QCOMPARE(decryptTextAES(pwd, c, &ok), text);
        QVERIFY(ok);
        // The same password and text always give the same ciphertext.
        QCOMPARE(encryptTextAES(pwd, text), c);
    }

    void sameTextOtherPassword() {
        const QString t = QStringLiteral("meeting at noon");
        QVERIFY(encryptTextAES(QStringLiteral("a"), t) != encryptTextAES(QStringLiteral("b"), t));
    }

    // A 16-byte text ending in 0x80 written by an older writer carried no padding block; its
    // last byte must not be cut when it is read here.
    void unpaddedBlockOfOlderWriter() {
        const QString pwd = QStringLiteral("secret");
        const QString text = QStringLiteral("abcdefghijklm一");
        // In CBC the first block of the padded ciphertext is the whole unpadded ciphertext.
        const QByteArray old = encryptAES(pwd, text.toUtf8()).left(16);
        bool ok = false;
        // "一" is E4 B8 80 in UTF-8. Plain unpad() would strip the final 80, as in the "15 bytes"
        // row, and leave a broken character.
        QCOMPARE(decryptTextAES(pwd, QString::fromLatin1(old.toBase64()), &ok), text);
        QVERIFY(ok);
    }

    void resultsThatCannotBeRight_data() {
        QTest::addColumn<QString>("cipherText");
        const QString pwd = QStringLiteral("right");
        // Key and IV depend on the password alone, so the garbage from the wrong key is the same
        // on every run and so is the verdict.
        QTest::newRow("wrong password")
            << encryptTextAES(pwd, QStringLiteral("a fairly long text that spans blocks"));
        QTest::newRow("not Base64") << QStringLiteral("@@not base64@@");
        QTest::newRow("not whole blocks") << QString::fromLatin1(QByteArray(10, 'x').toBase64());
        // Encrypted with the password the test decrypts with, so only the zero byte in the text
        // can cause the refusal. The explicit length 5 keeps the bytes after \0.
        QTest::newRow("zero byte inside") << QString::fromLatin1(
            encryptAES(QStringLiteral("wrong"), QByteArray("ab\0cd", 5)).toBase64());
    }
    void resultsThatCannotBeRight() {
        QFETCH(QString, cipherText);
        // Starts as true so that a call that never writes the flag fails the test; tests that
        // expect success start from false.
        bool ok = true;
        (void)decryptTextAES(QStringLiteral("wrong"), cipherText, &ok);
        QVERIFY(!ok);
    }

    void emptyStaysEmpty() {
        QCOMPARE(encryptAES(QStringLiteral("k"), QByteArray()), QByteArray());
        QCOMPARE(decryptAES(QStringLiteral("k"), QByteArray()), QByteArray());
        QCOMPARE(encryptTextAES(QStringLiteral("k"), QString()), QString());
        bool ok = false;
        // The flag tells a valid empty text from a failure, which the empty result alone cannot.
        QCOMPARE(decryptTextAES(QStringLiteral("k"), QString(), &ok), QString());
        QVERIFY(ok);
    }

    void decryptRefusesPartialBlocks() {
        bool ok = true;
        // 17 bytes are one block plus one byte; the whole input is refused rather than its first
        // block decrypted.
        QVERIFY(decryptAES(QStringLiteral("k"), QByteArray(17, 'x'), &ok).isEmpty());
        QVERIFY(!ok);
    }
};

QTEST_GUILESS_MAIN(TstCipher)
#include "tst_cipher.moc"
