// VESPERLY_TEST_SERIAL: drives the real app on an X server of its own.
// The detail view and the picture viewer: stepping, links and zoom.
// The app binary runs on Xvfb with a temporary home and is driven as a user drives it
// (tests/support/uiapp.h); what its lists hold and say is checked in process by the Qt Quick
// tests (tests/qml).
#include "uiapp.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QThread>
#include <QtTest>

class TestViewer final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void detailAndViewer();
};

void TestViewer::initTestCase() {
    XServer x;
    QVERIFY2(x.isRunning(), "Xvfb did not start");
}

// Three items, newest first: 303 with a 400x300 picture, 302 with a link to 301 and no
// picture, 301 with a 640x360 picture.
void TestViewer::detailAndViewer() {
    UiApp ui;
    QVERIFY(ui.start());
    ui.stop();
    const QString imgs = ui.home.baseDir() + QStringLiteral("/imgs/2024");
    QVERIFY(QDir().mkpath(imgs));
    const QString big = QStringLiteral("2024/20240101120000.000.640.360.png");
    const QString small = QStringLiteral("2024/20240101120001.000.400.300.png");
    QImage a(640, 360, QImage::Format_RGB32);
    a.fill(Qt::darkBlue);
    QVERIFY(a.save(ui.home.baseDir() + QStringLiteral("/imgs/") + big));
    QImage b(400, 300, QImage::Format_RGB32);
    b.fill(Qt::darkGreen);
    QVERIFY(b.save(ui.home.baseDir() + QStringLiteral("/imgs/") + small));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(ui.exec(QStringLiteral("delete from pk")));
    QVERIFY(ui.exec(QStringLiteral("insert into pk(id, cid, cont, img, time) values"
                                   "(301, 1, 'first with a picture', '%1', %3),"
                                   "(302, 1, '![301:see the first one] and more', '', %4),"
                                   "(303, 1, 'third with a picture', '%2', %5)")
                        .arg(big, small)
                        .arg(now - 300)
                        .arg(now - 200)
                        .arg(now - 100)));
    ui.db().close();
    QVERIFY(ui.start());
    ui.focus();
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("Home")});
        return ui.copyCurrent() == QLatin1String("third with a picture");
    }));

    // Space shows the item; Ctrl+J and Ctrl+K step, and the list follows. The link of 302 shows
    // its title.
    const QString third = QStringLiteral("third with a picture");
    const QString second = QStringLiteral("see the first one and more");
    const QString first = QStringLiteral("first with a picture");
    ui.keys({QStringLiteral("space")});
    QVERIFY(ui.shows(third));
    ui.keys({QStringLiteral("ctrl+j")});
    QVERIFY(ui.shows(second));
    ui.keys({QStringLiteral("ctrl+j")});
    QVERIFY(ui.shows(first));
    ui.keys({QStringLiteral("ctrl+k")});
    QVERIFY(ui.shows(second));
    // The link names item 301; Left comes back.
    QThread::msleep(300);
    ui.moveTo(ui.origin() + QPoint(70 + 10 + 10 + 30, 10 + 10));
    ui.button(QStringLiteral("click"), 1);
    QVERIFY(ui.shows(first));
    // Return shows its picture; once the picture closes, the keys work the detail view again.
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return !ui.otherWindow().isEmpty(); }));
    QThread::msleep(300);
    ui.keys({QStringLiteral("Escape")});
    QVERIFY(waitFor([&] { return ui.otherWindow().isEmpty(); }, 3000));
    QThread::msleep(300);
    ui.keys({QStringLiteral("Left")});
    QVERIFY(ui.shows(second));
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(300);
    QCOMPARE(ui.copyCurrent(), QStringLiteral("![301:see the first one] and more"));

    // Return shows the pictures on a dark surface that covers the window.
    ui.keys({QStringLiteral("Home"), QStringLiteral("Return")});
    QString viewer;
    QVERIFY(waitFor([&] { return !(viewer = ui.otherWindow()).isEmpty(); }));
    QVERIFY(waitFor([&] { return ui.geometry(viewer) == ui.geometry(ui.win); }));
    // The picture as the screen shows it: the box of its colour in a capture of the viewer.
    QImage shot;
    auto size = [&](const QColor& colour) {
        const QString png = ui.home.path() + QStringLiteral("/viewer.png");
        if (ui.x.run(QStringLiteral("import"), {QStringLiteral("-window"), viewer, png}) != 0 ||
            !shot.load(png))
            return QSize();
        QRect box;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                        qAbs(c.blue() - colour.blue()) <
                    24)
                    box |= QRect(x, y, 1, 1);
            }
        return box.size();
    };
    auto near = [](const QSize& a, const QSize& b) {
        return qAbs(a.width() - b.width()) <= 2 && qAbs(a.height() - b.height()) <= 2;
    };
    const QColor green(Qt::darkGreen), blue(Qt::darkBlue);
    QVERIFY(waitFor([&] { return near(size(green), QSize(400, 300)); }));
    QVERIFY(qGray(shot.pixel(5, 5)) < 40);
    ui.x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), viewer});
    ui.keys({QStringLiteral("equal"), QStringLiteral("equal")});
    QVERIFY(waitFor([&] { return near(size(green), QSize(576, 432)); }, 3000));
    const QStringList less = QVector<QString>(14, QStringLiteral("minus")).toList();
    ui.keys(less);
    QVERIFY(waitFor([&] { return near(size(green), QSize(200, 150)); }, 3000));
    ui.keys({QStringLiteral("0")});
    QVERIFY(waitFor([&] { return near(size(green), QSize(400, 300)); }, 3000));
    // J passes over the item without pictures to the next one that has them.
    ui.keys({QStringLiteral("j")});
    QVERIFY(waitFor([&] { return near(size(blue), QSize(640, 360)); }, 3000));
    ui.x.clipText(QStringLiteral("-"));
    ui.keys({QStringLiteral("ctrl+alt+c")});
    QVERIFY(waitFor([&] { return ui.x.readClip() == QStringLiteral("!(%1)").arg(big).toUtf8(); },
                    3000));
    ui.keys({QStringLiteral("Escape")});
    QVERIFY(waitFor([&] { return ui.otherWindow().isEmpty(); }, 3000));
    // The keyboard is the window's again.
    QVERIFY(waitFor([&] {
        QByteArray out;
        ui.x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, {}, &out);
        return QString::fromLatin1(out).trimmed() == ui.win;
    }));
    QCOMPARE(ui.copyCurrent(), QStringLiteral("first with a picture"));
}

VESPERLY_UI_TEST_MAIN(TestViewer)

#include "tst_ui_viewer.moc"
