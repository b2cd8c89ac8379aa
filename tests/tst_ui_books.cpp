// VESPERLY_TEST_SERIAL: drives the real app on an X server of its own.
// The books screen with a real clippings file.
// The app binary runs on Xvfb with a temporary home and is driven as a user drives it
// (tests/support/uiapp.h); what its lists hold and say is checked in process by the Qt Quick
// tests (tests/qml).
#include "uiapp.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

class TestBooks final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void booksAndNotes();
};

void TestBooks::initTestCase() {
    XServer x;
    QVERIFY2(x.isRunning(), "Xvfb did not start");
}

// The books screen with a real clippings file: imported through the import dialog, browsed,
// searched, sorted, edited, and imported again by itself when the file grows.
void TestBooks::booksAndNotes() {
    UiApp ui;
    QVERIFY(ui.start());
    QVERIFY(ui.showBooks());
    const QString clips = ui.home.path() + QStringLiteral("/My Clippings.txt");
    QVERIFY(
        QFile::copy(QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/zh-location-bom.txt"), clips));

    const QPoint imp = ui.origin() + QPoint(35, 640 - 10 - 30 - 8 - 15);
    ui.moveTo(imp);
    ui.button(QStringLiteral("click"), 1);
    QVERIFY(waitFor([&] { return ui.activeWindow() != ui.win; }, 15000));
    QThread::msleep(1500);
    QVERIFY(ui.x.clipText(clips));
    ui.keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")});
    QThread::msleep(300);
    // Off the import button, whose hover shows the last imported path in the title.
    ui.moveTo(ui.origin() + QPoint(600, 300));
    ui.keys({QStringLiteral("Return")});
    QStringList titles;
    const bool imported = waitFor(
        [&] {
            titles << ui.title();
            return titles.last().startsWith(QLatin1String("Imported"));
        },
        20000);
    titles.removeDuplicates();
    QVERIFY2(imported, qPrintable(titles.join(QLatin1Char('|'))));
    QVERIFY(ui.one(QStringLiteral("select count(*) from note")).toInt() > 300);
    ui.focus();

    // The newest book is current, its notes in book order.
    auto book = [&](int offset) {
        QSqlQuery q(ui.db());
        q.prepare(QStringLiteral("select id, name, author from work order by time desc limit 1 "
                                 "offset ?"));
        q.addBindValue(offset);
        q.exec();
        q.next();
        return QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    };
    auto firstNote = [&](const QString& wid, const QString& order) {
        return ui
            .one(QStringLiteral("select cont from note where wid=? and del=0 order by ") + order +
                     QStringLiteral(" limit 1"),
                 {wid})
            .toString();
    };
    const QStringList first = book(0);
    const QString byPos = QStringLiteral("pos0 asc, time asc");
    const QString byTime = QStringLiteral("time desc");
    QString seen;
    QVERIFY2(waitFor([&] { return (seen = ui.copyCurrent()) == firstNote(first[0], byPos); }),
             qPrintable(seen + QStringLiteral(" / ") + firstNote(first[0], byPos)));

    // "a " and a word of an author lists that author's books.
    const QStringList second = book(1);
    QVERIFY(second[2] != first[2]);
    ui.keys({QStringLiteral("ctrl+f")});
    // Two letters of the author that the first book's author lacks.
    QString word;
    for (int i = 0; word.isEmpty() && i + 2 <= second[2].size(); ++i) {
        const QString w = second[2].mid(i, 2);
        if (w[0].isLetter() && w[1].isLetter() && !first[2].contains(w))
            word = w;
    }
    QVERIFY(!word.isEmpty());
    QVERIFY(ui.x.clipText(QStringLiteral("a ") + word));
    ui.keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v"), QStringLiteral("Return")});
    QString found;
    QVERIFY(waitFor([&] {
        found = ui.copyCurrent();
        return found != firstNote(first[0], byPos) &&
               ui.one(QStringLiteral("select w.author from note n join work w on w.id=n.wid "
                                     "where n.cont=?"),
                      {found})
                   .toString()
                   .contains(word);
    }));
    // With the search cleared, every book is listed again and the one found stays current.
    const QString wid =
        ui.one(QStringLiteral("select wid from note where cont=?"), {found}).toString();
    ui.keys({QStringLiteral("ctrl+f"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace"),
             QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return ui.copyCurrent() == firstNote(wid, byPos); }));
    ui.keys({QStringLiteral("shift+k")});
    QVERIFY(waitFor([&] { return ui.copyCurrent() == firstNote(first[0], byPos); }));

    // "p" becomes "t": newest first. The layout button switches to the compact rows. Both are
    // kept for the next start.
    // The sort button sits at the top right of the notes, the layout button under it.
    auto clickAt = [&](int x, int y) {
        ui.x.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), ui.win,
                      QString::number(x), QString::number(y), QStringLiteral("click"),
                      QStringLiteral("1")});
        QThread::msleep(300);
    };
    auto env = [&](const QString& k) {
        return ui.one(QStringLiteral("select v from env where k=?"), {k}).toString();
    };
    // Each click toggles and is stored at once; on Xvfb the first click after the import
    // dialog can be lost, so click until the stored value says it arrived.
    auto toggle = [&](int y, const QString& key, const QString& want) {
        for (int i = 0; i < 3 && env(key) != want; ++i) {
            clickAt(ui.width() - 12, y);
            waitFor([&] { return env(key) == want; }, 1500);
        }
        return env(key) == want;
    };
    QVERIFY(toggle(12, QStringLiteral("LAST_SORT"), QStringLiteral("t")));
    QVERIFY(toggle(36, QStringLiteral("LAST_VIEW_TYPE"), QStringLiteral("1")));
    ui.focus();
    QVERIFY2(waitFor([&] { return (seen = ui.copyCurrent()) == firstNote(first[0], byTime); }),
             qPrintable(seen + QStringLiteral(" / ") + firstNote(first[0], byTime)));
    ui.stop();
    ui.db().close();
    QVERIFY(ui.start());
    QVERIFY(ui.showBooks());
    QVERIFY(waitFor([&] { return ui.copyCurrent() == firstNote(first[0], byTime); }));
    QCOMPARE(env(QStringLiteral("LAST_VIEW_TYPE")), QStringLiteral("1"));

    // Delete and Return remove the current note; its book counts one less.
    auto live = [&] {
        return ui.one(QStringLiteral("select count(*) from note where wid=? and del=0"), {first[0]})
            .toInt();
    };
    const int before = live();
    const QString gone = firstNote(first[0], byTime);
    ui.keys({QStringLiteral("Delete")});
    QThread::msleep(400);
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] { return live() == before - 1; }));
    QVERIFY(waitFor([&] {
        const QString c = ui.copyCurrent();
        return c != gone && c == firstNote(first[0], byTime);
    }));

    // A clipping appended to the imported file shows by itself within the check interval.
    QThread::msleep(1100);
    {
        QFile f(clips);
        QVERIFY(f.open(QIODevice::Append));
        f.write((first[1] + QStringLiteral(" (") + first[2] +
                 QStringLiteral(")\n- 您在位置 #900-901的标注 | 添加于 2025年1月2日星期四 "
                                "下午3:04:05\n\n后来追加的一条标注。\n==========\n"))
                    .toUtf8());
    }
    QVERIFY2(
        waitFor(
            [&] {
                ui.keys({QStringLiteral("Home")});
                return (seen = ui.copyCurrent()) == QStringLiteral("后来追加的一条标注。");
            },
            20000),
        qPrintable(seen + QStringLiteral(" stored ") +
                   ui.one(QStringLiteral("select count(*) from note where cont like '%后来追加%'"))
                       .toString()));

    // Ctrl+Shift+N adds a book with its date.
    ui.keys({QStringLiteral("ctrl+shift+n")});
    QThread::msleep(400);
    ui.type(QStringLiteral("Walden"));
    ui.keys({QStringLiteral("Tab")});
    ui.type(QStringLiteral("Thoreau"));
    ui.keys({QStringLiteral("Tab")});
    ui.type(QStringLiteral("2021/04/02"));
    ui.keys({QStringLiteral("Return")});
    QVERIFY(waitFor([&] {
        return ui.one(QStringLiteral("select time from work where name='Walden' and "
                                     "author='Thoreau'"))
                   .toLongLong() == QDateTime(QDate(2021, 4, 2), QTime(0, 0)).toSecsSinceEpoch();
    }));
}

VESPERLY_UI_TEST_MAIN(TestBooks)

#include "tst_ui_books.moc"
