// VESPERLY_TEST_SERIAL: drives the real app on an X server of its own.
// Tags: made in the panel, put on and taken off items, refused past six, searched.
// The app binary runs on Xvfb with a temporary home and is driven as a user drives it
// (tests/support/uiapp.h); what its lists hold and say is checked in process by the Qt Quick
// tests (tests/qml).
#include "uiapp.h"

#include <QDateTime>
#include <QThread>
#include <QtTest>

class TestTags final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tags();
};

void TestTags::initTestCase() {
    XServer x;
    QVERIFY2(x.isRunning(), "Xvfb did not start");
}

// Three items, newest first: 503 with tag t1, 502 with six tags t1..t6, 501 with none.
void TestTags::tags() {
    UiApp ui;
    QVERIFY(ui.start());
    ui.stop();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(ui.exec(QStringLiteral("delete from pk")));
    QVERIFY(ui.exec(QStringLiteral("delete from tag")));
    QVERIFY(ui.exec(QStringLiteral("insert into tag(id, tag) values (1, 't1'), (2, 't2'), "
                                   "(3, 't3'), (4, 't4'), (5, 't5'), (6, 't6')")));
    QVERIFY(ui.exec(QStringLiteral("insert into pk(id, cid, cont, time, tags) values"
                                   "(501, 1, 'no tags', %1, ''),"
                                   "(502, 1, 'six tags', %2, '#1#2#3#4#5#6#'),"
                                   "(503, 1, 'one tag', %3, '#1#')")
                        .arg(now - 300)
                        .arg(now - 200)
                        .arg(now - 100)));
    ui.db().close();
    QVERIFY(ui.start());
    ui.focus();
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("Home")});
        return ui.copyCurrent() == QLatin1String("one tag");
    }));
    auto tagsOf = [&](int id) {
        return ui.one(QStringLiteral("select tags from pk where id=?"), {id}).toString();
    };

    // Return in the panel's field makes the tag, Ctrl+Return puts it on the current item.
    ui.keys({QStringLiteral("ctrl+t")});
    QThread::msleep(500);
    ui.type(QStringLiteral("red"));
    ui.keys({QStringLiteral("Return")});
    int red = 0;
    QVERIFY(waitFor([&] {
        red = ui.one(QStringLiteral("select id from tag where tag='red'")).toInt();
        return red > 0;
    }));
    const QString withRed = QStringLiteral("#1#%1#").arg(red);
    QThread::msleep(300);
    ui.type(QStringLiteral("red"));
    ui.keys({QStringLiteral("ctrl+Return")});
    QVERIFY(waitFor([&] { return tagsOf(503) == withRed; }));
    ui.keys({QStringLiteral("Escape"), QStringLiteral("space")});
    QVERIFY(ui.shows(QStringLiteral("one tag")));

    // Dragging a tag off the detail view's line takes it from this item only: t1 is the
    // rightmost pill, under the one line of text.
    const QRect g = ui.geometry(ui.win);
    const QPoint pill = g.topLeft() + QPoint(g.width() - 10 - 15, 10 + 26 + 15 + 12);
    ui.moveTo(pill);
    ui.button(QStringLiteral("mousedown"), 1);
    QThread::msleep(1200);
    for (int d = 20; d <= 240; d += 20)
        ui.moveTo(pill - QPoint(d, 0));
    ui.button(QStringLiteral("mouseup"), 1);
    QVERIFY(waitFor([&] { return tagsOf(503) == QStringLiteral("#%1#").arg(red); }));
    QCOMPARE(tagsOf(502), QStringLiteral("#1#2#3#4#5#6#"));
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(300);

    // A seventh tag is refused with the message.
    ui.focus();
    ui.keys({QStringLiteral("j")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("six tags"));
    ui.keys({QStringLiteral("ctrl+t")});
    QThread::msleep(500);
    // The field still holds what was typed last.
    ui.keys({QStringLiteral("ctrl+a")});
    ui.type(QStringLiteral("red"));
    ui.keys({QStringLiteral("ctrl+Return")});
    QVERIFY(!waitFor([&] { return tagsOf(502) != QLatin1String("#1#2#3#4#5#6#"); }, 2000));

    // A click on the pill in the panel (the only one while "red" is typed) searches for it,
    // once the message has gone: the list then ends with the one item that has it.
    const int pageW = g.width() - 70;
    const int panelX = 70 + pageW - (pageW / 4 + 20);
    ui.moveTo(g.topLeft() + QPoint(panelX + 8 + 15, 8 + 15));
    ui.button(QStringLiteral("click"), 1);
    QThread::msleep(500);
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(500);
    ui.focus();
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("End")});
        return ui.copyCurrent() == QLatin1String("one tag");
    }));
}

VESPERLY_UI_TEST_MAIN(TestTags)

#include "tst_ui_tags.moc"
