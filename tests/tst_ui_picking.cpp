// VESPERLY_TEST_SERIAL: drives the real app on an X server of its own.
// Picking: the hotkey, files dropped on the window and the hotkey set in the settings, as the first
// folder shows them. The app binary runs on Xvfb with a temporary home and is driven as a user
// drives it (tests/support/uiapp.h); what its lists hold and say is checked in process by the Qt
// Quick tests (tests/qml).
#include "uiapp.h"
#include "util/ut.h"

#include <QDir>
#include <QImage>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

class TestPicking final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void newHomeListsFirstRunData();
    void hotkeyPickIsTheNewTopRow();
    void droppedImage();
    void settingsHotkey();
};

void TestPicking::initTestCase() {
    XServer x;
    QVERIFY2(x.isRunning(), "Xvfb did not start");
}

// A new home's first-run data is stored after the first frame, and the collections screen then
// lists it; the next start finds it there and stores nothing again.
void TestPicking::newHomeListsFirstRunData() {
    UiApp ui;
    QVERIFY(ui.start());
    QCOMPARE(ui.one(QStringLiteral("select name from col where i=0")).toString(),
             QStringLiteral("Default"));
    QStringList seeded;
    QSqlQuery q(ui.db());
    QVERIFY(q.exec(QStringLiteral("select cont from pk where cid=1")));
    while (q.next())
        seeded << q.value(0).toString();
    QVERIFY(!seeded.isEmpty());
    ui.focus();
    ui.keys({QStringLiteral("Home")});
    const QString shown = ui.copyCurrent();
    QVERIFY2(seeded.contains(shown), qPrintable(shown));

    const QVariant items = ui.one(QStringLiteral("select count(*) from pk"));
    const QVariant folders = ui.one(QStringLiteral("select count(*) from col"));
    ui.stop();
    QVERIFY(ui.start());
    QCOMPARE(ui.one(QStringLiteral("select count(*) from pk")), items);
    QCOMPARE(ui.one(QStringLiteral("select count(*) from col")), folders);
}

void TestPicking::hotkeyPickIsTheNewTopRow() {
    UiApp ui;
    QVERIFY(ui.start());
    auto inDefault = [&] {
        return ui.one(QStringLiteral("select count(*) from pk where cid=1")).toInt();
    };
    const int n = inDefault();

    QVERIFY(ui.x.clipText(QStringLiteral("first pick")));
    ui.keys({QStringLiteral("ctrl+alt+x")});
    QVERIFY(waitFor([&] { return inDefault() == n + 1; }));
    QVERIFY(waitFor([&] { return ui.title() == QLatin1String("Imported1/1"); }, 3000));
    // The status line clears itself within three seconds.
    QVERIFY(waitFor([&] { return ui.idleTitle(); }, 4500));

    QVERIFY(ui.x.clipText(QStringLiteral("second pick")));
    ui.keys({QStringLiteral("ctrl+alt+x")});
    QVERIFY(waitFor([&] { return inDefault() == n + 2; }));

    // Both picks are on top of the list, newest first.
    ui.focus();
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("Home")});
        return ui.copyCurrent() == QLatin1String("second pick");
    }));
    ui.keys({QStringLiteral("j")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("first pick"));
}

void TestPicking::droppedImage() {
    UiApp ui;
    QVERIFY(ui.start());
    // A folder and a file name with a blank and Chinese letters arrive percent-encoded.
    const QString dir = ui.home.path() + QStringLiteral("/拖放 目录");
    QVERIFY(QDir().mkpath(dir));
    const QString png = dir + QStringLiteral("/我的 图片 100%.png");
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QVERIFY(img.save(png));

    QVERIFY(ui.drop({png}));

    QVERIFY(waitFor([&] {
        return ui.one(QStringLiteral("select count(*) from pk where img like '%.64.48.png'"))
                   .toInt() == 1;
    }));
    QVERIFY(waitFor([&] { return ui.title() == QLatin1String("Imported1/1"); }, 3000));
    const QString stored =
        ui.one(QStringLiteral("select img from pk where img like '%.64.48.png'")).toString();
    QVERIFY2(stored.endsWith(QLatin1String(".64.48.png")), qPrintable(stored));

    ui.focus();
    ui.keys({QStringLiteral("Home")});
    QCOMPARE(ui.copyCurrent(QStringLiteral("ctrl+alt+c")), QStringLiteral("!(%1)").arg(stored));
}

// A new hotkey set in the settings picks at once and the old one no longer does; pressing only
// Ctrl+Alt in the field changes nothing and picking keeps working.
void TestPicking::settingsHotkey() {
    UiApp ui;
    QVERIFY(ui.start());
    const int h = 640;
    const QString cfgFile = ui.home.path() + QStringLiteral("/vesperly.cfg");
    auto openHotkeyField = [&] {
        ui.focus();
        ui.moveTo(ui.origin() + QPoint(35, h - 25));
        ui.button(QStringLiteral("click"), 1);
        QThread::msleep(600);
        // The settings open on the data folder; Tab goes to the sync folder, the editor, then
        // to the hotkey.
        ui.keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")});
        QThread::msleep(200);
    };
    auto count = [&] { return ui.one(QStringLiteral("select count(*) from pk")).toInt(); };
    openHotkeyField();
    ui.keys({QStringLiteral("ctrl+alt+k")});
    ui.keys({QStringLiteral("Escape")});
    QVERIFY(waitFor(
        [&] {
            return ut::file::readFile(cfgFile).contains(QStringLiteral("hot_key_pk=Ctrl+Alt+K"));
        },
        5000));
    int n = count();
    QVERIFY(ui.x.clipText(QStringLiteral("by the old key")));
    ui.keys({QStringLiteral("ctrl+alt+x")});
    QThread::msleep(1500);
    QCOMPARE(count(), n);
    QVERIFY(ui.x.clipText(QStringLiteral("by the new key")));
    ui.keys({QStringLiteral("ctrl+alt+k")});
    QVERIFY(waitFor([&] { return count() == n + 1; }));

    openHotkeyField();
    ui.x.xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt")});
    QThread::msleep(200);
    ui.x.xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt")});
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(800);
    QVERIFY(ut::file::readFile(cfgFile).contains(QStringLiteral("hot_key_pk=Ctrl+Alt+K")));
    n = count();
    QVERIFY(ui.x.clipText(QStringLiteral("still picking")));
    ui.keys({QStringLiteral("ctrl+alt+k")});
    QVERIFY(waitFor([&] { return count() == n + 1; }));
}

VESPERLY_UI_TEST_MAIN(TestPicking)

#include "tst_ui_picking.moc"
