/*
 * Writes and reads .vy containers and compares them byte by byte with payloads put together by
 * hand. A container is a big-endian size and a zlib stream; inside are an identifier, a flag, the
 * image count, the image lengths, the image bytes and the text. Tests of the writer take their
 * images from a temporary home filled once in initTestCase, while tests of the reader often feed
 * it handmade payloads through readPayload or whole files through read. Before each test or data
 * row init empties the preview folder and the log, because refusals are judged by an unchanged
 * home and by one matching log line.
 */
#include "content/vy.h"
#include "core/cfg.h"
#include "core/log.h"
#include "testenv.h"
#include "util/cipher.h"
#include "util/ut.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QtTest>

#include <sys/stat.h>
#include <zlib.h>

namespace {

// 32 lower-case hex digits, the form the reader accepts as an identifier. Handmade payloads start
// with it, while the item read from them carries an identifier of its own.
const QString ID = QStringLiteral("0123456789abcdef0123456789abcdef");

// Big-endian, as the container stores its size, flag, count and lengths: 258 becomes 00 00 01 02.
// Each cast to char keeps the lowest eight bits of the shifted value.
QByteArray be(quint32 v) {
    QByteArray b(4, '\0');
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

// Returns the encoded file, not pixels. Width and height matter to the callers, because the names
// given to unpacked images carry them, as in 0.4.3.png for 4x3.
QByteArray png(int w, int h, QRgb color) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    img.setPixel(0, 0, qRgb(1, 2, 3));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Makes the parent folders first, which is how the 2021 folder comes into being. A failed QVERIFY
// marks the test as failed but returns from this helper only, so the caller runs on.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A container (as qCompress writes it) of head, then `mebibytes` MiB of "A", then tail, made in a
// moment: after a full flush the compressor starts afresh, so every MiB of "A" compresses to the
// same bytes, which are repeated; the stream's checksum is combined from the parts'.
QByteArray repeatedText(const QByteArray& head, int mebibytes, const QByteArray& tail) {
    const QByteArray mib(1 << 20, 'A');
    z_stream z{};
    // Z_RLE looks for runs of one repeated byte, which is all a block of "A" consists of, and so
    // saves the usual match search.
    deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_RLE);
    // Feeds one piece into the shared stream, so the calls must come in the order of the data. A
    // completely filled buffer may mean that more output is waiting; deflate is then called again
    // with the same flush value until room is left over.
    auto squeeze = [&z](const QByteArray& in, int flush) {
        QByteArray out;
        char buf[1 << 16];
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, int(sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
        return out;
    };
    // Widened before the shift, since an int would overflow from 2048 MiB on.
    const qint64 size = head.size() + (qint64(mebibytes) << 20) + tail.size();
    QByteArray file = be(quint32(size)) + squeeze(head, Z_FULL_FLUSH);
    // Compressed once and appended as often as needed. The compressor itself therefore sees head,
    // a single MiB and tail, whatever the count is.
    const QByteArray block = squeeze(mib, Z_FULL_FLUSH);
    for (int i = 0; i < mebibytes; ++i)
        file += block;
    // Needed for an empty tail too: Z_FINISH writes the closing block and the checksum.
    file += squeeze(tail, Z_FINISH);
    deflateEnd(&z);
    // The inner call with a null pointer returns the start value of Adler-32, from which the sum
    // of any part has to begin.
    auto adler = [](const QByteArray& b) {
        return adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(b.constData()),
                       uInt(b.size()));
    };
    // adler32_combine joins the sums of two neighbouring parts and needs the length of the second,
    // so the parts are added in stream order: head, each MiB, tail.
    uLong sum = adler(head);
    const uLong ofMib = adler(mib);
    for (int i = 0; i < mebibytes; ++i)
        sum = adler32_combine(sum, ofMib, mib.size());
    sum = adler32_combine(sum, adler(tail), tail.size());
    // The last four bytes are the compressor's own checksum, which covers one MiB instead of all
    // of them. Inflating would fail on it, so the combined sum takes its place.
    file.chop(4);
    return file + be(quint32(sum));
}

// Every file under `root` with its size, the log left out.
QStringList snapshot(const QString& root) {
    QStringList files;
    // Folders and hidden entries are listed as well, so an empty preview folder or a hidden
    // temporary file left by a refused read shows up as a difference.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // A refusal writes to the log, which would make two snapshots differ when nothing else has
        // changed.
        if (it.fileName() != QLatin1String("log.txt"))
            files << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    // QDirIterator promises no order, and the lists are compared as they stand.
    files.sort();
    return files;
}

} // namespace

class TstVY : public QObject {
    Q_OBJECT

    TestHome home;
    // The encoded images, 4x3, 5x2 and 7x1. No two share a size, so an unpacked name tells which
    // image it holds: 1.7.1.png is c at position 1.
    QByteArray a, b, c;

    QString logFile() const { return home.path() + QStringLiteral("/log.txt"); }
    QString tmpImgs() const { return cfg.img_dir + QStringLiteral("/tmp"); }

private slots:
    void initTestCase() {
        home.enter();
        QDir().mkpath(cfg.img_dir);
        QDir().mkpath(cfg.file_dir);
        logger.init(logFile());
        a = png(4, 3, qRgb(200, 0, 0));
        b = png(5, 2, qRgb(0, 200, 0));
        c = png(7, 1, qRgb(0, 0, 200));
        writeFile(cfg.img_dir + QStringLiteral("/2021/a.png"), a);
        writeFile(cfg.img_dir + QStringLiteral("/2021/b.png"), b);
        writeFile(cfg.img_dir + QStringLiteral("/2021/c.png"), c);
        // Its short name is also the end of new names such as 0.5.2.png, which the row about a
        // later name relies on.
        writeFile(cfg.img_dir + QStringLiteral("/2.png"), c);
        // A real image beside the image folder, which no text may pack.
        writeFile(cfg.img_dir + QStringLiteral("/../secret.png"), c);
    }

    // Runs before each data row as well. Without it, log lines of an earlier row would be counted
    // again, and images unpacked earlier would appear in folder listings.
    void init() {
        QDir(tmpImgs()).removeRecursively();
        QFile::remove(logFile());
        logger.init(logFile());
    }

    // The file is qCompress level 9 of a payload built here by hand from the layout: identifier,
    // flag, count, main length (0 when there is no main image), the other lengths, the bytes,
    // the rewritten text.
    void writesPayload_data() {
        QTest::addColumn<QString>("mainImg");
        QTest::addColumn<QString>("cont");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<bool>("mainStored");
        QTest::addColumn<QStringList>("stored"); // names under img_dir, "" when missing
        QTest::addColumn<QString>("wantText");   // %1 is the identifier

        QTest::newRow("no images") << ""
                                   << "plain text 中文 ✓"
                                   << "" << false << QStringList{} << "plain text 中文 ✓";
        QTest::newRow("main only") << "2021/a.png"
                                   << "x"
                                   << "" << true << QStringList{"2021/a.png"} << "x";
        // The image is stored once, and the reference points to the main image's position 0.
        QTest::newRow("main also referenced")
            << "2021/a.png"
            << "see !(2021/a.png)"
            << "" << true << QStringList{"2021/a.png"} << "see !(tmp/%1/0.4.3.png)";
        // Without a main image the references are numbered from 0 in the order of the text.
        QTest::newRow("two references without main")
            << ""
            << "!(2021/b.png)\n!(2021/c.png)"
            << "" << false << QStringList{"2021/b.png", "2021/c.png"}
            << "!(tmp/%1/0.5.2.png)\n!(tmp/%1/1.7.1.png)";
        // A main image that cannot be found takes no position, so the first reference gets number
        // 0.
        QTest::newRow("main image missing on disk")
            << "2021/none.png"
            << "!(2021/b.png)"
            << "" << false << QStringList{"2021/b.png"} << "!(tmp/%1/0.5.2.png)";
        // A missing reference, unlike a missing main image, keeps its position with length 0 and
        // the size 0.0; the next image is therefore number 1.
        QTest::newRow("missing reference") << ""
                                           << "!(2021/none.png)\n!(2021/b.png)"
                                           << "" << false << QStringList{"", "2021/b.png"}
                                           << "!(tmp/%1/0.0.0.png)\n!(tmp/%1/1.5.2.png)";
        // Each image is stored once however often it is named: b keeps number 1 in both places,
        // and a is the main image, number 0.
        QTest::newRow("repeated references")
            << "2021/a.png"
            << "!(2021/b.png)\n!(2021/b.png)\n!(2021/a.png)"
            << "" << true << QStringList{"2021/a.png", "2021/b.png"}
            << "!(tmp/%1/1.5.2.png)\n!(tmp/%1/1.5.2.png)\n!(tmp/%1/0.4.3.png)";
        // A new name that holds a later name must not be rewritten again.
        QTest::newRow("new name holding a later name")
            << ""
            << "!(2021/b.png)\n!(2.png)"
            << "" << false << QStringList{"2021/b.png", "2.png"}
            << "!(tmp/%1/0.5.2.png)\n!(tmp/%1/1.7.1.png)";
        // The file does exist beside the image folder, yet it is treated like a missing one: an
        // empty position and no bytes.
        QTest::newRow("reference leading out of the image folder")
            << ""
            << "!(../secret.png)"
            << "" << false << QStringList{""} << "!(tmp/%1/0.0.0.png)";
        // The writer is not given the password. It merely selects VYContent::Encrypted, and the
        // text goes into the file as it was passed in.
        QTest::newRow("password sets the flag")
            << "2021/a.png"
            << "Q2lwaGVydGV4dA=="
            << "k" << true << QStringList{"2021/a.png"} << "Q2lwaGVydGV4dA==";
    }
    void writesPayload() {
        QFETCH(QString, mainImg);
        QFETCH(QString, cont);
        QFETCH(QString, pwd);
        QFETCH(bool, mainStored);
        QFETCH(QStringList, stored);
        QFETCH(QString, wantText);

        // cont is also an output: the writer replaces the image names in it, which the last
        // comparison of this test checks.
        const QString path =
            vy.createVYFile(QStringLiteral("stem"), mainImg, cont,
                            pwd.isEmpty() ? VYContent::Plain : VYContent::Encrypted);
        QVERIFY(QRegularExpression(QStringLiteral("/stem_\\d{14}\\.\\d{3}\\.vy$"))
                    .match(path)
                    .hasMatch());
        QCOMPARE(QFileInfo(path).path(), cfg.file_dir);
        QCOMPARE(fileMode(path), 0600);
        const QByteArray file = ut::file::toByteArray(path);
        // qCompress: big-endian size, then a zlib stream at the best compression.
        QCOMPARE(file.mid(4, 2).toHex(), QByteArray("78da"));
        const QByteArray payload = qUncompress(file);
        QCOMPARE(file.left(4), be(quint32(payload.size())));

        // The identifier cannot be known beforehand, so it is taken from the payload, checked for
        // its form and then used to build the expected bytes.
        const QByteArray id = payload.left(32);
        QVERIFY2(isVYIdentifier(QString::fromLatin1(id)), id.constData());
        QByteArray want = id + be(pwd.isEmpty() ? 0 : 1) + be(quint32(stored.size()));
        // The main length is written even when there is no main image, and this zero is not part
        // of the count. Two references without a main image give count 2 and three lengths: 0, b,
        // c.
        if (!mainStored)
            want += be(0);
        QByteArray bytes;
        // All lengths come before the first image byte, so the bytes are gathered apart and added
        // after the loop.
        for (const QString& s : stored) {
            const QByteArray d = s.isEmpty()
                                     ? QByteArray()
                                     : ut::file::toByteArray(cfg.img_dir + QLatin1Char('/') + s);
            want += be(quint32(d.size()));
            bytes += d;
        }
        const QString text =
            QString(wantText).replace(QStringLiteral("%1"), QString::fromLatin1(id));
        want += bytes + text.toUtf8();
        QCOMPARE(payload.toHex(), want.toHex());
        QCOMPARE(cont, text);
    }

    void roundTrip() {
        // The positions are a 0, b 1, the missing image 2 and c 3; the last reference leads back
        // to a at 0.
        QString cont = QStringLiteral("Über 中文 😀\n!(2021/b.png)\n!(2021/none.png)\n"
                                      "!(2021/c.png)\n`!(2021/a.png)");
        const QString path =
            vy.createVYFile(QStringLiteral("rt"), "2021/a.png", cont, VYContent::Plain);
        VYItem item;
        QCOMPARE(vy.read(path, QString(), &item), VYStatus::Ok);
        const QString dir = tmpImgs() + QLatin1Char('/') + item.uuid;
        QVERIFY(isVYIdentifier(item.uuid));
        QCOMPARE(item.file, path);
        QCOMPARE(item.jm, 0u);
        // The writer names the file's identifier; the preview's folder is its own.
        QCOMPARE(item.cont, QString(cont).replace(QRegularExpression("tmp/[0-9a-f]{32}/"),
                                                  "tmp/" + item.uuid + '/'));
        // The main image's path starts with a slash and is appended to cfg.img_dir as it is; the
        // references in the text have no leading slash.
        QCOMPARE(item.img, QStringLiteral("/tmp/%1/0.4.3.png").arg(item.uuid));
        QVERIFY(item.cont.startsWith(
            QStringLiteral("Über 中文 😀\n!(tmp/%1/1.5.2.png)").arg(item.uuid)));
        // Names are rewritten wherever they stand, so an escaped reference still resolves.
        QVERIFY(item.cont.endsWith(QStringLiteral("`!(tmp/%1/0.4.3.png)").arg(item.uuid)));
        // Position 2 has no file, because the missing image carried no bytes.
        QCOMPARE(QDir(dir).entryList(QDir::Files),
                 (QStringList{"0.4.3.png", "1.5.2.png", "3.7.1.png"}));
        QCOMPARE(ut::file::toByteArray(dir + "/0.4.3.png"), a);
        QCOMPARE(ut::file::toByteArray(dir + "/1.5.2.png"), b);
        QCOMPARE(ut::file::toByteArray(dir + "/3.7.1.png"), c);

        // Opening it again reuses the images and never rewrites them.
        writeFile(dir + "/1.5.2.png", "kept");
        VYItem again;
        QCOMPARE(vy.read(path, QString(), &again), VYStatus::Ok);
        // The references contain the folder's identifier, so equal texts mean that the second read
        // arrived at the same folder.
        QCOMPARE(again.cont, item.cont);
        QCOMPARE(ut::file::toByteArray(dir + "/1.5.2.png"), QByteArray("kept"));
    }

    // An encrypted item travels as ciphertext; a password opens it, a wrong one is refused.
    void encryptedRoundTrip() {
        const QString pwd = QStringLiteral("pässword");
        const QString text = QStringLiteral("geheim 秘密 !(2021/b.png)");
        // An encrypted item has its image on disk as ciphertext, and the writer packs those bytes
        // unchanged.
        const QByteArray big = png(40, 30, qRgb(9, 9, 9));
        writeFile(cfg.img_dir + QStringLiteral("/2021/enc.png"), ut::cipher::encryptAES(pwd, big));
        QString cont = ut::cipher::encryptTextAES(pwd, text);
        const QString cipherText = cont;
        const QString path =
            vy.createVYFile(QStringLiteral("enc"), "2021/enc.png", cont, VYContent::Encrypted);
        // The image name lies inside the ciphertext, so the writer finds nothing to rewrite.
        QCOMPARE(cont, cipherText);

        // A refused password must leave nothing behind, neither a preview folder nor a
        // half-written image.
        const QStringList before = snapshot(home.path());
        VYItem wrong;
        QCOMPARE(vy.read(path, QStringLiteral("wrong"), &wrong), VYStatus::WrongPassword);
        QCOMPARE(snapshot(home.path()), before);

        // Reading without a password succeeds and leaves the item locked: jm stays 1 and text and
        // image remain ciphertext. No size can be read from such an image, hence 0.0.0.png.
        VYItem locked;
        QCOMPARE(vy.read(path, QString(), &locked), VYStatus::Ok);
        QCOMPARE(locked.jm, 1u);
        QCOMPARE(locked.cont, cipherText);
        QCOMPARE(locked.img, QStringLiteral("/tmp/%1/0.0.0.png").arg(locked.uuid));
        // This needs encryptAES to return the same bytes for the same password and data on each
        // call.
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + locked.img), ut::cipher::encryptAES(pwd, big));

        VYItem open;
        QCOMPARE(vy.read(path, pwd, &open), VYStatus::Ok);
        // With the right password the flag is cleared, and the decrypted image shows its size of
        // 40x30 in its name.
        QCOMPARE(open.jm, 0u);
        QCOMPARE(open.cont, text);
        QCOMPARE(open.img, QStringLiteral("/tmp/%1/0.40.30.png").arg(open.uuid));
        QCOMPARE(ut::file::toByteArray(cfg.img_dir + open.img), big);
        QCOMPARE(fileMode(cfg.img_dir + open.img), 0600);
    }

    // Only a main image is decrypted: without one, image 0 is a plain referenced image.
    void decryptsOnlyTheMainImage() {
        const QString pwd = QStringLiteral("k");
        const QByteArray text =
            ut::cipher::encryptTextAES(pwd, QStringLiteral("!(tmp/%1/0.5.2.png)").arg(ID))
                .toLatin1();
        // Flag 1, one image and main length 0, followed by the length and plain bytes of b. The
        // text is encrypted, the image is not, so trying to decrypt image 0 would spoil it.
        const QByteArray payload =
            ID.toLatin1() + be(1) + be(1) + be(0) + be(quint32(b.size())) + b + text;
        VYItem item;
        QCOMPARE(vy.readPayload(payload, "p", pwd, &item), VYStatus::Ok);
        QCOMPARE(item.img, QString());
        // The identifier is replaced after decryption, since the reference cannot be seen before.
        QCOMPARE(item.cont, QStringLiteral("!(tmp/%1/0.5.2.png)").arg(item.uuid));
        QCOMPARE(ut::file::toByteArray(tmpImgs() + QLatin1Char('/') + item.uuid + "/0.5.2.png"), b);
    }

    void textDetails_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("cont");
        const QByteArray head = ID.toLatin1();
        // The length 7 is given because a plain literal would end at the zero byte, and the bytes
        // after it would not get into the payload.
        QTest::newRow("zero byte ends the text")
            << head + be(0) + be(0) + be(0) + QByteArray("abc\0def", 7) << ""
            << "abc";
        QTest::newRow("a plain file ignores a password")
            << head + be(0) + be(0) + be(0) + QByteArray("plain") << "pw"
            << "plain";
        // The payload is the bare header, 32 + 3 * 4 = 44 bytes, and reads as an item with empty
        // text.
        QTest::newRow("identifier ended by a zero byte is cut")
            << head + be(0) + be(0) + be(0) << ""
            << "";
    }
    void textDetails() {
        QFETCH(QByteArray, payload);
        QFETCH(QString, pwd);
        QFETCH(QString, cont);
        VYItem item;
        QCOMPARE(vy.readPayload(payload, "p", pwd, &item), VYStatus::Ok);
        QCOMPARE(item.cont, cont);
        QVERIFY(isVYIdentifier(item.uuid));
        QCOMPARE(item.jm, 0u);
    }

    // 10000 images are the most a file may announce; the refusals below start at 10001. Images of
    // length 0 are accepted and leave no files.
    void limitsAccepted() {
        QByteArray payload = ID.toLatin1() + be(0) + be(10000) + be(0);
        for (int i = 0; i < 10000; ++i)
            payload += be(0);
        payload += "t";
        VYItem item;
        QCOMPARE(vy.readPayload(payload, "p", QString(), &item), VYStatus::Ok);
        QCOMPARE(item.cont, QStringLiteral("t"));
        QVERIFY(QDir(tmpImgs() + QLatin1Char('/') + item.uuid).entryList(QDir::Files).isEmpty());
    }

    // Truncated or lying payloads are refused before anything is read past the end or written.
    void refusesPayload_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("logLine");
        const QByteArray id = ID.toLatin1();
        QByteArray many = id + be(0) + be(10001) + be(0);
        for (int i = 0; i < 10001; ++i)
            many += be(0);
        QTest::newRow("4 bytes") << QByteArray("abcd") << "openFile file error len 4";
        // 32 + 4 + 4 = 40 bytes, four short of a whole header.
        QTest::newRow("header cut") << id + be(0) + be(0) << "openFile file error len 40";
        // The dots fill the 32 characters exactly, so only the check of the form stops them from
        // being used as a folder name.
        QTest::newRow("dot-dot identifier")
            << QByteArray("../../../../../../../../../../x/") + be(0) + be(1) + be(3) + "abc"
            << "openFile file error uuid";
        QTest::newRow("upper-case identifier")
            << ID.toUpper().toLatin1() + be(0) + be(0) + be(0) << "openFile file error uuid";
        QTest::newRow("short identifier")
            << id.left(31) + '\0' + be(0) + be(0) + be(0) << "openFile file error uuid";
        QTest::newRow("10001 images") << many << "openFile file error imgCount 10001";
        // One more than the limit for a single image is refused for the length itself; the next
        // row stays at the limit and fails because the payload has just 44 bytes.
        QTest::newRow("main 2^30+1") << id + be(0) + be(1) + be((1u << 30) + 1)
                                     << "openFile file error mainImgLen 1073741825";
        QTest::newRow("main 2^30 past the end")
            << id + be(0) + be(1) + be(1u << 30)
            << "openFile file error imgLen 1073741824 data len 44";
        QTest::newRow("other 2^30+1") << id + be(0) + be(1) + be(0) + be((1u << 30) + 1)
                                      << "openFile file error imgLen 1073741825";
        QTest::newRow("other 2^30 past the end")
            << id + be(0) + be(1) + be(0) + be(1u << 30)
            << "openFile file error imgLen 1073741824 data len 48";
        QTest::newRow("main image without count") << id + be(0) + be(0) + be(5) + "abcde"
                                                  << "openFile file error imgCount 0";
        // The count is allowed, but 9000 lengths would need 36000 bytes and the payload ends at
        // 52.
        QTest::newRow("huge count, lengths cut") << id + be(0) + be(9000) + be(0) + be(0) + be(0)
                                                 << "openFile file error imgCount 9000 data len 52";
        // The header takes 48 bytes and the images claim 20, which makes 68, while the payload has
        // 63.
        QTest::newRow("lengths past the end")
            << id + be(0) + be(2) + be(10) + be(10) + QByteArray(15, 'x')
            << "openFile file error imgLen 20 data len 63";
        // Each length is at the limit, but their sum of 3221225472 does not fit a signed 32-bit
        // number. The log line shows that it is added up without wrapping.
        QTest::newRow("three maximal lengths")
            << id + be(0) + be(3) + be(1u << 30) + be(1u << 30) + be(1u << 30)
            << "openFile file error imgLen 3221225472 data len 52";
    }
    void refusesPayload() {
        QFETCH(QByteArray, payload);
        QFETCH(QString, logLine);
        // Taken before the read, so that a file or folder made ahead of the refusal is noticed.
        const QStringList before = snapshot(home.path());
        VYItem item;
        QCOMPARE(vy.readPayload(payload, "p", QStringLiteral("pw"), &item), VYStatus::BadFile);
        QCOMPARE(snapshot(home.path()), before);
        QVERIFY2(countInFile(logFile(), logLine) == 1,
                 qPrintable(ut::file::toByteArray(logFile())));
        // The caller's item must not be half filled when the payload is refused.
        QVERIFY(item.uuid.isEmpty());
    }

    void refusesContainer_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("empty") << QByteArray() << "openFile error";
        QTest::newRow("not zlib") << QByteArray("\x00\x00\x00\x10garbage-garbage", 19)
                                  << "openFile error";
        // mid(4) drops the true size, and one of 4 GiB is put before a stream of a few bytes.
        // Deflate cannot expand data much beyond a thousand times, so the claim is impossible.
        QTest::newRow("declared size beyond any deflate stream")
            << be(0xFFFFFFFFu) + qCompress(QByteArray("x")).mid(4) << "openFile error";
        // The payload is a valid header of 44 bytes, so the declared 60 is the one thing wrong
        // with it.
        QTest::newRow("declared size that lies")
            << be(60) + qCompress(ID.toLatin1() + QByteArray(12, 0)).mid(4) << "openFile error";
        QTest::newRow("dot-dot identifier in a file")
            << qCompress(QByteArray("../../../../../../../../../../x/") + be(0) + be(1) + be(3) +
                             "abc",
                         9)
            << "openFile file error uuid";
        // The count is reported as unsigned; read as a signed number it would be -1 and slip under
        // an upper limit.
        QTest::newRow("huge count in a file")
            << qCompress(ID.toLatin1() + be(0) + be(0xFFFFFFFFu) + be(0), 9)
            << "openFile file error imgCount 4294967295";
        QTest::newRow("lengths past the end in a file")
            << qCompress(ID.toLatin1() + be(0) + be(1) + be(1000) + "short", 9)
            << "openFile file error imgLen 1000 data len 49";
        QTest::newRow("payload of 4 bytes")
            << qCompress(QByteArray("abcd"), 9) << "openFile file error len 4";
        // What one file may carry is decided before it is inflated.
        const QByteArray noImages = ID.toLatin1() + be(0) + be(0) + be(0);
        // 1145 MiB are 1200619520 bytes, refused for the payload as a whole; the next row passes
        // that limit and exceeds the one for text, 67108864 bytes, by a single byte.
        QTest::newRow("1.2e9 bytes of text in 1.2 MB")
            << repeatedText(noImages, 1145, QByteArray()) << "openFile file error payload len";
        QTest::newRow("text of 64 MiB and 1 byte")
            << repeatedText(noImages, 64, "A") << "openFile file error text len 67108865";
    }
    // A file made with the same helper, within the limits, reads: the refusals above are the
    // limits', not the helper's.
    void repeatedTextReads() {
        const QString path = home.path() + QStringLiteral("/long.vy");
        writeFile(path, repeatedText(ID.toLatin1() + be(0) + be(0) + be(0), 2, "end"));
        VYItem item;
        QCOMPARE(vy.read(path, QString(), &item), VYStatus::Ok);
        // Two MiB of "A" and the three letters of the tail. Inflating also compares the checksum,
        // so this confirms the combined one.
        QCOMPARE(item.cont.size(), (2 << 20) + 3);
        QVERIFY(item.cont.endsWith(QStringLiteral("AAend")));
    }
    void refusesContainer() {
        QFETCH(QByteArray, file);
        QFETCH(QString, logLine);
        const QString path = home.path() + QStringLiteral("/bad.vy");
        writeFile(path, file);
        // Taken after bad.vy is written, so the test's own file is in both lists.
        const QStringList before = snapshot(home.path());
        VYItem item;
        QCOMPARE(vy.read(path, QString(), &item), VYStatus::BadFile);
        QCOMPARE(snapshot(home.path()), before);
        QCOMPARE(countInFile(logFile(), logLine), 1);
        // A file that does not exist gives the same status. This comes after the count, so a log
        // line of its own cannot disturb it.
        QCOMPARE(vy.read(home.path() + QStringLiteral("/none.vy"), QString(), &item),
                 VYStatus::BadFile);
    }
};

QTEST_GUILESS_MAIN(TstVY)
#include "tst_vy.moc"
