// VESPERLY_TEST_SERIAL: owns the clipboard of an X server of its own.
// The clipboard functions against other programs on a real X server (Xvfb), through xclip.
#include "util/cpb.h"
#include "xserver.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QX11Info>
#include <QtTest>

namespace {

XServer* xserver = nullptr;

QImage testImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 7 % 256, y * 13 % 256, (x + y) % 256, 255));
    }
    return img;
}

// What a click or key press in the window does: this process learns the server's time.
void userActs() {
    QX11Info::setAppTime(QX11Info::getTimestamp());
}

} // namespace

class TstCpb : public QObject {
    Q_OBJECT
private slots:
    void textFromAnotherProgram_data() {
        QTest::addColumn<QString>("put");
        QTest::addColumn<QString>("got");
        QTest::newRow("plain") << "hello"
                               << "hello";
        QTest::newRow("trimmed") << "  padded line \n\n"
                                 << "padded line";
        QTest::newRow("inner line ends kept") << "a\nb\r\nc"
                                              << "a\nb\r\nc";
        QTest::newRow("non-latin") << "中文 ünïcode ✓"
                                   << "中文 ünïcode ✓";
        QTest::newRow("only blanks") << " \t \n "
                                     << "";
    }
    void textFromAnotherProgram() {
        QFETCH(QString, put);
        QFETCH(QString, got);
        QVERIFY(xserver->clipText(put));
        QTRY_COMPARE(ut::cpb::getText(), got);
        QVERIFY(ut::cpb::getImage().isNull());
    }

    void imageFromAnotherProgram() {
        QTemporaryDir dir;
        const QString file = dir.filePath("pic.png");
        const QImage src = testImage(37, 21);
        QVERIFY(src.save(file, "PNG"));
        QVERIFY(xserver->clipFile(file, "image/png"));
        QImage img;
        QTRY_VERIFY(!(img = ut::cpb::getImage()).isNull());
        QCOMPARE(img.size(), src.size());
        QCOMPARE(img.convertToFormat(QImage::Format_ARGB32), src);
        QCOMPARE(ut::cpb::getText(), QString());
    }

    void otherProgramsReadWhatWePut() {
        userActs();
        ut::cpb::setText("picked ✓");
        QCOMPARE(QString::fromUtf8(xserver->readClip()), QString("picked ✓"));

        const QImage src = testImage(12, 34);
        ut::cpb::setImage(src);
        const QImage back = QImage::fromData(xserver->readClip("image/png"), "PNG");
        QCOMPARE(back.convertToFormat(QImage::Format_ARGB32), src);

        ut::cpb::clear();
        QCOMPARE(xserver->readClip(), QByteArray());
        QCOMPARE(xserver->readClip("image/png"), QByteArray());
        QCOMPARE(ut::cpb::getText(), QString());
        QVERIFY(ut::cpb::getImage().isNull());
    }

    // Emptying as of a moment leaves alone what another program copied after it: a pick that
    // ends late must not wipe the next copy.
    void clearAsOfKeepsLaterCopies() {
        userActs();
        const unsigned long before = ut::cpb::eventTime();
        QVERIFY(before != 0);
        QThread::msleep(5); // the copy comes later on the server's clock
        QVERIFY(xserver->clipText("copied later"));
        QVERIFY(!ut::cpb::clearAsOf(before));
        QCOMPARE(QString::fromUtf8(xserver->readClip()), QString("copied later"));

        userActs();
        QVERIFY(ut::cpb::clearAsOf(ut::cpb::eventTime()));
        QCOMPARE(xserver->readClip(), QByteArray());
        QVERIFY(xserver->clipText("copied again"));
        QVERIFY(ut::cpb::clearAsOf(0)); // now
        QCOMPARE(xserver->readClip(), QByteArray());
    }

    // The selection (middle-click paste) is another thing: it is never read or changed.
    void selectionIsLeftAlone() {
        QVERIFY(xserver->run("xclip", {"-selection", "primary", "-i"}, "selected") == 0);
        userActs();
        ut::cpb::clear();
        QCOMPARE(ut::cpb::getText(), QString());
        ut::cpb::setText("clip");
        QByteArray primary;
        QCOMPARE(xserver->run("xclip", {"-selection", "primary", "-o"}, {}, &primary), 0);
        QCOMPARE(primary, QByteArray("selected"));
    }
};

VESPERLY_X11_TEST_MAIN(TstCpb)

#include "tst_cpb.moc"
