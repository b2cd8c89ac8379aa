// VESPERLY_TEST_SERIAL: drives the real app on an X server of its own.
// The collections screen: folders made, renamed, reordered and deleted; paging; deleting an item;
// selecting a row's text. The app binary runs on Xvfb with a temporary home and is driven as a user
// drives it (tests/support/uiapp.h); what its lists hold and say is checked in process by the Qt
// Quick tests (tests/qml).
#include "uiapp.h"

#include <QDateTime>
#include <QThread>
#include <QtTest>

class TestCollections final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void folders();
    void pagingWithMore();
    void deleteAsksFirst();
    void rowTextIsSelectable();
};

void TestCollections::initTestCase() {
    XServer x;
    QVERIFY2(x.isRunning(), "Xvfb did not start");
}

void TestCollections::folders() {
    UiApp ui;
    QVERIFY(ui.start());
    auto folder = [&](const QString& name) {
        return ui.one(QStringLiteral("select i from col where name=?"), {name});
    };
    auto folders = [&] { return ui.one(QStringLiteral("select count(*) from col")).toInt(); };
    const int before = folders();
    ui.focus();

    // Add.
    ui.keys({QStringLiteral("ctrl+shift+n")});
    QThread::msleep(300);
    ui.type(QStringLiteral("Travel"));
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return folder(QStringLiteral("Travel")).isValid(); }));
    QCOMPARE(folders(), before + 1);

    // A name that is taken is refused.
    ui.keys({QStringLiteral("ctrl+shift+n")});
    QThread::msleep(300);
    ui.type(QStringLiteral("Default"));
    ui.keys({QStringLiteral("Return")});
    // The message goes by itself; the prompt stays for another name.
    QThread::msleep(2000);
    ui.keys({QStringLiteral("Escape")});
    QCOMPARE(folders(), before + 1);

    // So is a name longer than 30 characters, as it is when renaming.
    ui.keys({QStringLiteral("ctrl+shift+n")});
    QThread::msleep(300);
    ui.type(QString(31, QLatin1Char('w')));
    ui.keys({QStringLiteral("Return")});
    // The message goes by itself; nothing is stored meanwhile.
    QVERIFY(!waitFor([&] { return folders() != before + 1; }, 2000));
    ui.keys({QStringLiteral("Escape")});
    QCOMPARE(folders(), before + 1);

    // Rename the third row (Default, resources, Travel) through its menu.
    const int travelRow = before;
    ui.menuEntry(ui.folderRow(travelRow), 0);
    ui.keys({QStringLiteral("ctrl+a")});
    ui.type(QStringLiteral("Trips"));
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return folder(QStringLiteral("Trips")).isValid(); }));
    QVERIFY(!folder(QStringLiteral("Travel")).isValid());

    // Renaming it to another folder's name is refused.
    ui.menuEntry(ui.folderRow(travelRow), 0);
    ui.keys({QStringLiteral("ctrl+a")});
    ui.type(QStringLiteral("resources"));
    ui.keys({QStringLiteral("Return")});
    QThread::msleep(2000);
    ui.keys({QStringLiteral("Escape")});
    QVERIFY(folder(QStringLiteral("Trips")).isValid());
    QCOMPARE(ui.one(QStringLiteral("select count(*) from col where name='resources'")).toInt(), 1);

    // Reorder: mark Alpha (the last row) and stroke on Trips: Alpha takes Trips' place.
    ui.keys({QStringLiteral("ctrl+shift+n")});
    QThread::msleep(300);
    ui.type(QStringLiteral("Alpha"));
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return folder(QStringLiteral("Alpha")).isValid(); }));
    const int tripsI = folder(QStringLiteral("Trips")).toInt();
    const int alphaI = folder(QStringLiteral("Alpha")).toInt();
    ui.stroke(travelRow + 1, 1);
    ui.stroke(travelRow, 1);
    QVERIFY(waitFor([&] { return folder(QStringLiteral("Alpha")).toInt() == tripsI; }));
    QCOMPARE(folder(QStringLiteral("Trips")).toInt(), alphaI);
    // The default folder never moves.
    ui.stroke(0, 1);
    ui.stroke(1, 1);
    QThread::msleep(800);
    QCOMPARE(folder(QStringLiteral("Default")).toInt(), 0);
    ui.stroke(1, 1); // takes the mark off again

    // Move the top item of the default folder into Trips with a right stroke; Trips can then not
    // be deleted.
    const QVariant top = ui.one(QStringLiteral("select max(id) from pk where cid=1"));
    QVERIFY(top.toInt() > 0);
    ui.moveTo(ui.folderRow(0));
    ui.button(QStringLiteral("click"), 1);
    QThread::msleep(500);
    ui.keys({QStringLiteral("Home")});
    const QVariant tripsId = ui.one(QStringLiteral("select id from col where name='Trips'"));
    ui.stroke(travelRow + 1, 3); // Trips sits one row lower since the reorder
    QVERIFY(waitFor(
        [&] { return ui.one(QStringLiteral("select cid from pk where id=?"), {top}) == tripsId; }));

    auto deleteRow = [&](int row) {
        ui.menuEntry(ui.folderRow(row), 1);
        QThread::msleep(200);
    };
    // Refused with a message (checked by the Qt Quick tests) that goes by itself.
    deleteRow(travelRow + 1);
    QThread::msleep(2000);
    deleteRow(0);
    QThread::msleep(2000);
    QCOMPARE(folders(), before + 2);
    // Alpha is empty: it goes.
    deleteRow(travelRow);
    QVERIFY(waitFor([&] { return !folder(QStringLiteral("Alpha")).isValid(); }));
    QCOMPARE(folders(), before + 1);
}

void TestCollections::pagingWithMore() {
    UiApp ui;
    QVERIFY(ui.start());
    ui.stop();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(ui.exec(QStringLiteral("begin")));
    QVERIFY(ui.exec(QStringLiteral("delete from pk where cid=1")));
    for (int n = 1; n <= 120; ++n)
        QVERIFY(ui.exec(
            QStringLiteral("insert into pk(id, cid, cont, time) values(%1, 1, 'item %2', %3)")
                .arg(1000 + n)
                .arg(n)
                .arg(now - (120 - n) * 60)));
    QVERIFY(ui.exec(QStringLiteral("commit")));
    ui.db().close();
    QVERIFY(ui.start());
    ui.focus();
    // The first page: the last row is the 50th.
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("End")});
        return ui.copyCurrent() == QLatin1String("item 71");
    }));

    // Past the last row the next page comes; pressing on while it is on its way asks once.
    ui.x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
                  QStringLiteral("j"), QStringLiteral("j"), QStringLiteral("j")});
    // One page came, not two: the last row is the 100th.
    QThread::msleep(800);
    ui.keys({QStringLiteral("End")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("item 21"));
    ui.keys({QStringLiteral("j")});
    QVERIFY(waitFor([&] {
        ui.keys({QStringLiteral("End")});
        return ui.copyCurrent() == QLatin1String("item 1");
    }));
    // Past the very end nothing more comes, and nothing doubles.
    ui.keys({QStringLiteral("j"), QStringLiteral("j")});
    QThread::msleep(800);
    ui.keys({QStringLiteral("End")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("item 1"));
    ui.keys({QStringLiteral("k")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("item 2"));
    ui.keys({QStringLiteral("Home")});
    QCOMPARE(ui.copyCurrent(), QStringLiteral("item 120"));
}

// Delete asks first: Escape keeps the item, Return deletes it.
void TestCollections::deleteAsksFirst() {
    UiApp ui;
    QVERIFY(ui.start());
    ui.focus();
    ui.keys({QStringLiteral("Home")});
    const QString top = ui.copyCurrent();
    QVERIFY(!top.isEmpty());
    const int n = ui.one(QStringLiteral("select count(*) from pk")).toInt();
    ui.keys({QStringLiteral("Delete")});
    QThread::msleep(400);
    ui.keys({QStringLiteral("Escape")});
    QThread::msleep(600);
    QCOMPARE(ui.one(QStringLiteral("select count(*) from pk")).toInt(), n);
    ui.keys({QStringLiteral("Delete")});
    QThread::msleep(400);
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor(
        [&] { return ui.one(QStringLiteral("select count(*) from pk")).toInt() == n - 1; }));
    QCOMPARE(rowsWith(ui, top), 0);
}

// The text of a row takes the mouse: a double click selects a word, Ctrl+C copies it, and the
// list's keys still work afterwards.
void TestCollections::rowTextIsSelectable() {
    UiApp ui;
    QVERIFY(ui.start());
    ui.focus();
    ui.keys({QStringLiteral("ctrl+n")});
    QThread::msleep(400);
    ui.type(QStringLiteral("selectable words here"));
    ui.keys({QStringLiteral("ctrl+w")});
    QVERIFY(waitFor([&] { return rowsWith(ui, QStringLiteral("selectable words here")) == 1; }));
    QThread::msleep(500);
    // The first word of the top row's text, under its date.
    ui.moveTo(ui.origin() + QPoint(70 + ui.colWidth() + 10 + 30, 60));
    ui.x.xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                  QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    QThread::msleep(300);
    QCOMPARE(ui.copyCurrent(QStringLiteral("ctrl+c")), QStringLiteral("selectable"));
    QCOMPARE(ui.copyCurrent(), QStringLiteral("selectable words here"));
}

VESPERLY_UI_TEST_MAIN(TestCollections)

#include "tst_ui_collections.moc"
