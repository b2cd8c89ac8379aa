/*
 * Checks the ut helpers against fixed results: the text forms of lists and maps, big-endian
 * numbers and byte order marks, file access, image conversion and time stamps. The tests share no
 * state, and those that touch the disk work in a QTemporaryDir of their own. The file test is one
 * sequence over one folder, so its later count and rename rest on the files written in its earlier
 * steps.
 */
#include "testenv.h"
#include "util/ut.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstUt : public QObject {
    Q_OBJECT
private slots:
    void listToStr_data() {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("text");
        QTest::newRow("two") << QStringList{"a", "b"} << "[a,b]";
        // An empty list gives empty text, not a pair of brackets.
        QTest::newRow("empty") << QStringList{} << "";
    }
    void listToStr() {
        QFETCH(QStringList, list);
        QFETCH(QString, text);
        QCOMPARE(ut::str::listToStr(list), text);
    }

    void mapToStr() {
        // QMap iterates in key order, so b comes out second although it is put in first. The
        // overload for variants leaves out the blanks around the equals sign and puts quotes
        // around strings.
        QMap<QString, QString> s{{"b", "2"}, {"a", "1"}};
        QCOMPARE(ut::str::mapToStr(s), QStringLiteral("[a = 1, b = 2]"));
        QMap<QString, QVariant> v{{"n", 3u}, {"t", "x"}};
        QCOMPARE(ut::str::mapToStr(v), QStringLiteral("[n=3, t=\"x\"]"));
    }

    void removePrefix() {
        QCOMPARE(ut::str::removePrefix("file:///tmp/a.vy", "file://"), QStringLiteral("/tmp/a.vy"));
        QCOMPARE(ut::str::removePrefix("/tmp/a.vy", "file://"), QStringLiteral("/tmp/a.vy"));
    }

    void bytes() {
        QByteArray b;
        // 258 is 0x0102, and the high byte comes first: 00 00 01 02.
        ut::byte::writeUInt(&b, 258);
        QCOMPARE(b, QByteArray::fromHex("00000102"));
        ut::byte::writeUInt(&b, 0xFFFFFFFFu);
        QCOMPARE(b.right(4), QByteArray::fromHex("ffffffff"));
        // Both marks go, the one at the front and the one between the letters.
        QCOMPARE(ut::byte::removeBom(QByteArray::fromHex("efbbbf41efbbbf42")), QByteArray("AB"));
        QCOMPARE(ut::byte::removeBom("plain"), QByteArray("plain"));
    }

    void files() {
        QTemporaryDir dir;
        const QString crlf = dir.filePath("crlf.txt");
        // An empty result means the data was written; a write that fails returns text, as with the
        // missing folder below.
        QCOMPARE(ut::file::writeData(crlf, "\xEF\xBB\xBFone\r\ntwo\r\n\r\nthree", ut::PERM_DATA),
                 QString());
        QCOMPARE(ut::file::readFile(crlf), QStringLiteral("one\ntwo\n\nthree"));
        QCOMPARE(ut::file::allLines(crlf), (QStringList{"one", "two", "", "three"}));
        QCOMPARE(fileMode(crlf), 0600);

        const QString missing = dir.filePath("no/such/dir/x.txt");
        QVERIFY(!ut::file::writeData(missing, "x", ut::PERM_DATA).isEmpty());
        QVERIFY(!ut::file::exists(missing));
        QVERIFY(!ut::file::exists(dir.filePath("no")));
        // A missing file reads as a null string, so a caller can tell it from text by isNull.
        QVERIFY(ut::file::readFile(missing).isNull());
        QVERIFY(ut::file::allLines(missing).isEmpty());
        QVERIFY(ut::file::toByteArray(missing).isEmpty());

        // Written whole: the old file is replaced by a new one, never truncated in place.
        const QString whole = dir.filePath("whole.txt");
        QFile reader(whole);
        ut::file::writeText(whole, "old", ut::PERM_DATA);
        // The open handle stays on the old file. A write that truncated in place would let this
        // reader see the new bytes, since it reads nothing before the write.
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QCOMPARE(ut::file::writeData(whole, "new text", ut::PERM_DATA), QString());
        QCOMPARE(reader.readAll(), QByteArray("old"));
        QCOMPARE(ut::file::toByteArray(whole), QByteArray("new text"));
        QCOMPARE(fileMode(whole), 0600);
        QVERIFY(!ut::file::writeData(missing, "x", ut::PERM_DATA).isEmpty());
        // These are crlf.txt and whole.txt: neither the replacing write nor the refused one leaves
        // another listed file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);

        // rename never replaces an existing file
        const QString other = dir.filePath("other.txt");
        ut::file::writeText(other, "keep", ut::PERM_DATA);
        ut::file::rename(crlf, other);
        QCOMPARE(ut::file::readFile(other), QStringLiteral("keep"));
        ut::file::rm(other);
        QVERIFY(!ut::file::exists(other));
    }

    void images() {
        QTemporaryDir dir;
        QImage img(3, 2, QImage::Format_ARGB32);
        img.fill(Qt::red);
        const QString bmp = dir.filePath("a.bmp");
        QVERIFY(img.save(bmp));
        const QByteArray png = ut::img::toByteArray(bmp, "PNG");
        QVERIFY(png.startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(png).size(), QSize(3, 2));
        ut::file::writeText(dir.filePath("bad.png"), "not an image", ut::PERM_DATA);
        QVERIFY(ut::img::toByteArray(dir.filePath("bad.png"), "PNG").isEmpty());
    }

    void times() {
        const QString t = ut::time::getCurrentTimeStr();
        // Fourteen digits of date and time, a dot and three digits of milliseconds make 18.
        QCOMPARE(t.size(), 18);
        QVERIFY(QRegularExpression("^\\d{14}\\.\\d{3}$").match(t).hasMatch());
        QCOMPARE(ut::time::getYearStr(), t.left(4));
        // The two clock readings may fall on either side of a second's edge, hence the tolerance
        // of one.
        QVERIFY(qAbs(qint64(ut::time::getTime()) - QDateTime::currentSecsSinceEpoch()) <= 1);
    }
};

QTEST_GUILESS_MAIN(TstUt)
#include "tst_ut.moc"
