/*
 * Checks AES-256-CBC encryption, its 0x80-and-zeros padding and the Base64 text layer on top by
 * comparing results with fixed vectors and by round trips. Qt Test runs each private slot as a
 * test, and a slot whose name ends in _data fills the table that the slot of the same name reads
 * row by row through QFETCH. Byte-level tests come first, and the text tests build on the same
 * padding rules. No state is shared between tests, so their order does not matter.
 */
#include "util/cipher.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace ut::cipher;

namespace {
// QByteArray::fromHex skips characters that are not hex digits, so a typo in a vector shortens the
// result instead of raising an error.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}
} // namespace

class TstCipher : public QObject {
    Q_OBJECT
private slots:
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
