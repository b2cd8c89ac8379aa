// Picked images on disk: names that carry the size, no overwriting, nothing left on failure.
#include "content/global.h"
#include "features/pick.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The seed goes into blue unchanged, so seeds 0 to 59 give 60 different fills; seed 59 gives red
// 1829 % 256 = 37 and blue 59.
QImage testImage(int w, int h, int seed = 0) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(qRgba(seed * 31 % 256, 200, seed % 256, 255));
    // An almost transparent pixel with small colour values: losing alpha, or a detour through
    // premultiplied colours, would change it and fail the full image comparison.
    img.setPixel(0, 0, qRgba(1, 2, 3, 4));
    return img;
}

} // namespace

class TstPickImage : public QObject {
    Q_OBJECT
private slots:
    void savedUnderYearWithSize() {
        QTemporaryDir dir;
        QString error;
        const QImage img = testImage(640, 480);
        const QString name = savePickedImage(img, dir.path(), &error);
        QVERIFY2(!name.isEmpty(), qPrintable(error));
        const QString year = QString::number(QDate::currentDate().year());
        // The year and ten more digits make a 14-digit stamp, followed by three digits, the width
        // and the height.
        QVERIFY2(QRegularExpression("^" + year + "/" + year + R"(\d{10}\.\d{3}\.640\.480\.png$)")
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));
        const QString file = dir.path() + "/" + name;
        // QImage comparison also looks at the format, and the PNG reader chooses its own, so
        // convert before comparing.
        QCOMPARE(QImage(file).convertToFormat(QImage::Format_ARGB32), img);
        QCOMPARE(fileMode(file), 0600);
    }

    // Many picks of one size in a row fall into the same millisecond: each keeps its own file,
    // and every name still gives the display size.
    void sameMillisecondNeverOverwrites() {
        QTemporaryDir dir;
        QSet<QString> names;
        for (int i = 0; i < 60; ++i) {
            QString error;
            const QString name = savePickedImage(testImage(30, 20, i), dir.path(), &error);
            QVERIFY2(!name.isEmpty(), qPrintable(error));
            names.insert(name);
            // Pixel (5, 5) shows the seed's fill; (0, 0) is the same for every seed and would not
            // reveal a swapped file.
            QCOMPARE(QImage(dir.path() + "/" + name).pixel(5, 5), testImage(30, 20, i).pixel(5, 5));
            // Width is entry 1 and height entry 2; value() gives an empty variant for a short
            // list, so the comparison fails instead of crashing.
            const QList<QVariant> size = calWinHeight(name, 2000);
            QCOMPARE(size.value(1).toDouble(), 30.0);
            QCOMPARE(size.value(2).toDouble(), 20.0);
        }
        QCOMPARE(names.size(), 60);
        const QString year = QString::number(QDate::currentDate().year());
        QCOMPARE(QDir(dir.path() + "/" + year).entryList(QDir::Files).size(), 60);
        // Proves that at least one name had to give way to an earlier one; without this a slow run
        // could pass without testing a collision.
        QVERIFY(std::any_of(names.begin(), names.end(),
                            [](const QString& n) { return n.contains("_1.30.20.png"); }));
    }

    void failureLeavesNothing_data() {
        QTest::addColumn<QString>("blocker"); // a file where a folder should be
        QTest::addColumn<bool>("nullImage");
        QTest::newRow("image folder is a file") << "imgs" << false;
        QTest::newRow("year folder is a file")
            << "imgs/" + QString::number(QDate::currentDate().year()) << false;
        QTest::newRow("no image data") << "" << true;
    }
    void failureLeavesNothing() {
        QFETCH(QString, blocker);
        QFETCH(bool, nullImage);
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + "/imgs");
        if (!blocker.isEmpty()) {
            // For "imgs" the folder made just above must go before a file can take its name.
            QDir(dir.path() + "/" + blocker).removeRecursively();
            ut::file::writeText(dir.path() + "/" + blocker, "x", ut::PERM_DATA);
        }
        QString error;
        const QString name =
            savePickedImage(nullImage ? QImage() : testImage(8, 8), dir.path() + "/imgs", &error);
        QCOMPARE(name, QString());
        QVERIFY(!error.isEmpty());
        // Listing a missing folder gives an empty list, so this holds whether or not the year
        // folder was created.
        const QStringList left =
            QDir(dir.path() + "/imgs/" + QString::number(QDate::currentDate().year()))
                .entryList(QDir::Files);
        QCOMPARE(left, QStringList());
    }
};

QTEST_GUILESS_MAIN(TstPickImage)
#include "tst_pick_image.moc"
