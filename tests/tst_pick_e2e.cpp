// VESPERLY_TEST_SERIAL: runs the app on an X server of its own and presses its hotkey.
// The real app binary on Xvfb: copy with xclip, press with xdotool, read the database file.
#include "notificationsink.h"
#include "testenv.h"
#include "util/ut.h"
#include "xserver.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

struct Item {
    uint id = 0;
    QString cont;
    QString img;
};

QList<Item> items(const QString& dbFile) {
    QList<Item> out;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "reader");
        d.setDatabaseName(dbFile);
        d.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (d.open()) {
            QSqlQuery q(d);
            q.exec("select id, cont, img from pk order by id");
            while (q.next())
                out.append({q.value(0).toUInt(), q.value(1).toString(), q.value(2).toString()});
        }
    }
    QSqlDatabase::removeDatabase("reader");
    return out;
}

// One colour per press, so every picked file can be traced back to its press.
QImage pressImage(int i) {
    QImage img(48, 32, QImage::Format_RGB32);
    img.fill(qRgb(i, 255 - i, (i * 37) % 256));
    return img;
}

} // namespace

class TstPickE2E : public QObject {
    Q_OBJECT
    std::unique_ptr<XServer> x;
    std::unique_ptr<NotificationSink> sink;
    std::unique_ptr<TestHome> home;
    std::unique_ptr<AppProcess> proc;
    QTemporaryDir files;

    QString dbFile() const { return home->baseDir() + "/vesperly.data"; }
    QString logFile() const { return home->path() + "/vesperly/log.txt"; }
    QString imgDir() const { return home->baseDir() + "/imgs"; }
    void press() { QCOMPARE(x->xdotool({"key", "ctrl+alt+x"}), 0); }
    // Waits until the database holds `count` items (the app keeps running meanwhile).
    bool waitForItems(int count, int timeoutMs = 20000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (items(dbFile()).size() >= count)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

private slots:
    void initTestCase() {
        x = std::make_unique<XServer>();
        QVERIFY(x->isRunning());
        sink = std::make_unique<NotificationSink>(); // the app inherits the private bus
        QVERIFY(sink->isRunning());
        home = std::make_unique<TestHome>();
        home->writeCfg("log.level=debug");
        proc = std::make_unique<AppProcess>(*home, QStringList(), x->display());
        QVERIFY(proc->waitForLog(logFile(), "vesperly started"));
        QVERIFY(proc->waitForLog(logFile(), "global hotkey Ctrl+Alt+X registered"));
        // A first pick queues behind the database's start-up (and its first-run items).
        QVERIFY(x->clipText("warm-up"));
        press();
        QTRY_COMPARE(sink->notes().size(), 1);
    }

    void cleanupTestCase() {
        if (proc)
            QCOMPARE(proc->terminate(), 0);
    }

    void init() { sink->clear(); }

    void text() {
        const int before = items(dbFile()).size();
        QVERIFY(x->clipText("picked from the desktop ✓"));
        press();
        QVERIFY(waitForItems(before + 1));
        const Item it = items(dbFile()).last();
        QCOMPARE(it.cont, QString("picked from the desktop ✓"));
        QCOMPARE(it.img, QString());
        QTRY_COMPARE(sink->notes().size(), 1);
        QCOMPARE(sink->notes()[0].title, QString("Pick Success"));
        QCOMPARE(sink->notes()[0].body, QString("Text, 25 characters"));
        QCOMPARE(x->readClip(), QByteArray());
    }

    void pngImage() {
        const QString png = files.filePath("shot.png");
        QImage src(321, 123, QImage::Format_RGB32);
        src.fill(qRgb(10, 120, 230));
        QVERIFY(src.save(png));
        const int before = items(dbFile()).size();
        QVERIFY(x->clipFile(png, "image/png"));
        press();
        QVERIFY(waitForItems(before + 1));
        const Item it = items(dbFile()).last();
        QCOMPARE(it.cont, QString());
        const QString year = QString::number(QDate::currentDate().year());
        QVERIFY2(QRegularExpression("^" + year + R"(/\d{14}\.\d{3}\.321\.123\.png$)")
                     .match(it.img)
                     .hasMatch(),
                 qPrintable(it.img));
        const QImage saved(imgDir() + "/" + it.img);
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), src);
        QCOMPARE(ut::file::toByteArray(imgDir() + "/" + it.img), ut::file::toByteArray(png));
        QTRY_COMPARE(sink->notes().size(), 1);
        QCOMPARE(sink->notes()[0].body, QString("Image, 321 × 123"));
        QCOMPARE(QString::fromUtf8(x->readClip()), "!(" + it.img + ")");
    }

    void capsLockOn() {
        QCOMPARE(x->xdotool({"key", "Caps_Lock"}), 0);
        const int before = items(dbFile()).size();
        QVERIFY(x->clipText("caps lock is on"));
        press();
        const bool picked = waitForItems(before + 1);
        QCOMPARE(x->xdotool({"key", "Caps_Lock"}), 0);
        QVERIFY(picked);
        QCOMPARE(items(dbFile()).last().cont, QString("caps lock is on"));
    }

    // Copy, press, copy, press ... without waiting for the picks: every press gets its own item,
    // in press order, each with its own image file.
    void hundredPresses() {
        QStringList pngs;
        for (int i = 0; i < 100; ++i) {
            pngs << files.filePath(QString("press%1.png").arg(i));
            QVERIFY(pressImage(i).save(pngs.last()));
        }
        const int before = items(dbFile()).size();
        const QString seen = "pk cont len 0 img [48x32]";
        for (int i = 0; i < 100; ++i) {
            QVERIFY(x->clipFile(pngs[i], "image/png"));
            press();
            // The clipboard has no history: the next copy may only come once the app has seen
            // this press (as a person is slower than that anyway). The picks themselves queue.
            if (!proc->waitForLog(logFile(), seen, i + 1)) {
                const QStringList lines = ut::file::readFile(logFile()).split("\n");
                qWarning("%s", qPrintable(lines.mid(lines.size() - 40).join("\n")));
                QFAIL(qPrintable(QString("press %1 was not seen").arg(i)));
            }
        }
        QVERIFY(waitForItems(before + 100, 60000));
        const QList<Item> all = items(dbFile()).mid(before);
        QCOMPARE(all.size(), 100);
        QSet<QString> names;
        for (int i = 0; i < 100; ++i) {
            QVERIFY2(
                all[i].img.endsWith(".48.32.png"),
                qPrintable(
                    QString("press %1: img [%2] text [%3]").arg(i).arg(all[i].img, all[i].cont)));
            const QImage saved(imgDir() + "/" + all[i].img);
            QVERIFY2(!saved.isNull(), qPrintable(all[i].img));
            QCOMPARE(saved.pixel(0, 0), pressImage(i).pixel(0, 0));
            names.insert(all[i].img);
        }
        QCOMPARE(names.size(), 100);
        QTRY_COMPARE_WITH_TIMEOUT(sink->notes().size(), 100, 20000);
    }

    // Without an X display (a Wayland session without XWayland) the app runs without the
    // hotkey and says so once.
    void noX11Display() {
        TestHome other;
        other.writeCfg("log.level=debug");
        AppProcess offscreen(other); // the offscreen platform
        const QString log = other.path() + "/vesperly/log.txt";
        QVERIFY(offscreen.waitForLog(log, "vesperly started"));
        QCOMPARE(countInFile(log, "global hotkeys need an X11 display"), 1);
        QCOMPARE(offscreen.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TstPickE2E)
#include "tst_pick_e2e.moc"
