// VESPERLY_TEST_SERIAL: presses keys and owns the clipboard of an X server of its own.
// Picking inside one process: the real hotkey on Xvfb, the real clipboard through xclip, the
// real database in a temporary home and notifications on a private session bus.
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "core/startup.h"
#include "features/pick.h"
#include "notificationsink.h"
#include "platform/desktop.h"
#include "platform/globalhotkey.h"
#include "store/sqlite_manager.h"
#include "testenv.h"
#include "util/ut.h"
#include "xserver.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QX11Info>
#include <QtTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <atomic>

namespace {

// Runs complete picks and checks each place they leave a trace: the clipboard, the pk table, the
// image folder, the log, the notifications and the calls made on the window. main() owns the X
// server, the notification sink and the home, and sets these pointers before any case runs. A case
// fills the clipboard, presses the hotkey or calls app->pk(), waits for a sign that the work is
// done, and then reads the database over a connection of its own. init() resets what Window and
// the sink recorded, but stored items, log lines and the hotkey carry over, so cases compare
// counts from before and after.
XServer* xserver = nullptr;
NotificationSink* sink = nullptr;
TestHome* home = nullptr;

QString year() {
    return QString::number(QDate::currentDate().year());
}

// The seed changes just the red channel, modulo 256; the image is one opaque colour. ARGB32 is
// also the format that saved images are converted to before they are compared.
QImage testImage(int w, int h, int seed = 0) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(qRgba(seed % 256, 90, 200, 255));
    return img;
}

// Returns the path so that the call can stand directly inside clipFile().
QString writePng(const QString& path, const QImage& img) {
    img.save(path, "PNG");
    return path;
}

struct Item {
    uint id = 0;
    uint cid = 0;
    QString cont;
    QString img;
};

// The items as the database file holds them, read through a connection of our own.
QList<Item> items() {
    QList<Item> out;
    {
        // The inner block ends the life of the connection object and its query before
        // removeDatabase(); Qt warns that a connection is still in use if either is alive at that
        // point.
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "reader");
        d.setDatabaseName(cfg.db_file);
        // Read-only, so looking at the file cannot create or change it. If it cannot be opened,
        // the list stays empty.
        d.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (d.open()) {
            QSqlQuery q(d);
            // Ordering by id puts the newest row last, which the cases rely on when they take
            // last().
            q.exec("select id, cid, cont, img from pk order by id");
            while (q.next())
                out.append({q.value(0).toUInt(), q.value(1).toUInt(), q.value(2).toString(),
                            q.value(3).toString()});
        }
    }
    QSqlDatabase::removeDatabase("reader");
    return out;
}

// Changes the database behind the application's back. A trigger made here is part of the database
// file, so it acts on the application's own connection too. The result is true only if both
// opening and executing worked.
bool sql(const QString& statement) {
    bool ok = false;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "writer");
        d.setDatabaseName(cfg.db_file);
        ok = d.open() && QSqlQuery(d).exec(statement);
    }
    QSqlDatabase::removeDatabase("writer");
    return ok;
}

// Returns 0 if the database cannot be opened or has no collection. The connection name is the one
// items() uses; both remove it before they return, so the two do not clash.
uint firstCollection() {
    uint id = 0;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "reader");
        d.setDatabaseName(cfg.db_file);
        if (d.open()) {
            QSqlQuery q(d);
            q.exec("select id from col order by i limit 1");
            if (q.next())
                id = q.value(0).toUInt();
        }
    }
    QSqlDatabase::removeDatabase("reader");
    return id;
}

// Stands in for the window: the functions a pick calls on it.
class Window final : public QObject {
    Q_OBJECT
public:
    // The answer startPK() gives. init() sets it back to true, and busyWindowStillStores() turns
    // it off to play a window that refuses.
    bool accept = true;
    int started = 0;
    QList<QVariantList> finished;
    QList<QPair<uint, QString>> stats;

    Q_INVOKABLE QVariant startPK() {
        ++started;
        return accept;
    }
    // Keeps the four arguments in call order, so a case can compare a whole call at once, such as
    // {0, -1, -1, 0} after a pick.
    Q_INVOKABLE void onFinished(const QVariant& type, const QVariant& i, const QVariant& total,
                                const QVariant& param) {
        finished.append({type, i, total, param});
    }
    // Converts on arrival, so the cases compare a plain number and string whatever types the
    // caller wrapped.
    Q_INVOKABLE void setStat(const QVariant& code, const QVariant& text) {
        stats.append({code.toUInt(), text.toString()});
    }
};

// Everything queued on the database worker so far has run (the GUI thread keeps serving it).
bool workerIdle() {
    // Atomic because the queued job sets it while this thread reads it.
    std::atomic<bool> done{false};
    DB_Async.exe([&done] { done = true; });
    QElapsedTimer t;
    t.start();
    // Events are processed while waiting, since blocking here would stall work that the worker
    // hands to this thread. After ten seconds the result is false, and the calling case fails
    // instead of hanging.
    while (!done && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done;
}

} // namespace

class TstPick : public QObject {
    Q_OBJECT
    Window window;
    // Counts over the whole log, which grows across cases, so a caller usually takes the count
    // first and expects one more.
    int logLines(const QString& text) { return countInFile(cfg.log_file, text); }
    // Returns once xdotool has ended, not once the pick is done; the case still has to wait for
    // the result.
    void press(const QString& keys = "ctrl+alt+x") { QCOMPARE(xserver->xdotool({"key", keys}), 0); }

private slots:
    void initTestCase() {
        QVERIFY(xserver->isRunning());
        QVERIFY(sink->isRunning());
        // The window is in place before App is built and the hotkey is registered, so calls made
        // on it from then on have a receiver.
        setRootObject(&window);
        app = new App();
        app->setGlobalHotkey(0);
        QVERIFY(hk_pk && hk_pk->isRegistered());
        // Lets the jobs queued during start-up finish, so that they cannot change the item counts
        // the first case takes.
        QVERIFY(workerIdle());
    }

    void init() {
        window.finished.clear();
        window.stats.clear();
        window.started = 0;
        window.accept = true;
        // Most cases expect a pick to change the clipboard, so the setting that
        // keepClipboardAfterPick() turns on is switched off here.
        cfg.keep_clipboard = false;
        // Notifications of the previous case may still be on their way: one sent now over the
        // same connection arrives after them.
        desktop.notification("drain", "");
        QTRY_VERIFY(!sink->notes().isEmpty() && sink->notes().last().title == "drain");
        // Removes the drain note as well, so the cases can expect exactly one notification.
        sink->clear();
    }

    void pickWithHotkey_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("imageSize"); // empty: no image
        QTest::addColumn<QString>("body");
        QTest::newRow("text only") << "hello pick" << QSize() << "Text, 10 characters";
        // Counted after trimming: "two", the line break inside and "lines" make 3 + 1 + 5 = 9
        // characters.
        QTest::newRow("trimmed text") << "  two\nlines \n" << QSize() << "Text, 9 characters";
        QTest::newRow("image only") << "" << QSize(64, 48) << "Image, 64 × 48";
        QTest::newRow("text and image")
            << "both" << QSize(3, 5) << "Text, 4 characters\nImage, 3 × 5";
        QTest::newRow("one character") << "x" << QSize() << "Text, 1 character";
    }
    void pickWithHotkey() {
        QFETCH(QString, text);
        QFETCH(QSize, imageSize);
        QFETCH(QString, body);
        // A default QSize is invalid and counts as empty, which gives a null image; the code below
        // uses that to tell the kinds of row apart.
        const QImage img =
            imageSize.isEmpty() ? QImage() : testImage(imageSize.width(), imageSize.height(), 7);
        QTemporaryDir tmp;
        if (!text.isEmpty() && !img.isNull()) {
            // xclip offers one type; a program offering both is what a browser does.
            auto* mime = new QMimeData;
            mime->setText(text);
            mime->setImageData(img);
            // X ignores a claim on the clipboard dated before its last change of owner. Taking the
            // server's current time makes this claim newer than the one xclip made in an earlier
            // row.
            QX11Info::setAppTime(QX11Info::getTimestamp());
            // The clipboard takes ownership of the mime data, so it is not deleted here.
            QGuiApplication::clipboard()->setMimeData(mime);
        } else if (!img.isNull()) {
            // Offering the file itself as image/png gives known bytes, which the stored file is
            // compared with further down.
            QVERIFY(xserver->clipFile(writePng(tmp.filePath("c.png"), img), "image/png"));
        } else {
            QVERIFY(xserver->clipText(text));
        }
        const int before = items().size();
        press();
        QTRY_COMPARE(window.finished.size(), 1);
        QCOMPARE(window.finished[0], (QVariantList{0u, -1, -1, 0}));
        QCOMPARE(window.started, 1);

        const QList<Item> all = items();
        QCOMPARE(all.size(), before + 1);
        const Item it = all.last();
        QCOMPARE(it.cont, text.trimmed());
        QCOMPARE(it.cid, firstCollection());
        // Besides checking the count, this wait makes the clipboard checks below valid: the
        // notification is sent after the clipboard step.
        QTRY_COMPARE(sink->notes().size(), 1);
        QCOMPARE(sink->notes()[0].title, QString("Pick Success"));
        QCOMPARE(sink->notes()[0].body, body);
        if (img.isNull()) {
            QCOMPARE(it.img, QString());
            QCOMPARE(xserver->readClip(), QByteArray()); // emptied
        } else {
            // The name is the year folder, 14 digits, 3 digits, width and height, for example
            // 2024/20240101120000.000.64.48.png for the 64 by 48 row.
            QVERIFY2(QRegularExpression("^" + year() + "/\\d{14}\\.\\d{3}\\." +
                                        QString("%1.%2").arg(img.width()).arg(img.height()) +
                                        "\\.png$")
                         .match(it.img)
                         .hasMatch(),
                     qPrintable(it.img));
            // A loaded PNG may come back in another pixel format, and images of different formats
            // do not compare equal even with the same colours.
            QCOMPARE(QImage(cfg.img_dir + "/" + it.img).convertToFormat(QImage::Format_ARGB32),
                     img);
            // PNG data from the clipboard is kept as it came.
            if (text.isEmpty())
                QCOMPARE(ut::file::toByteArray(cfg.img_dir + "/" + it.img),
                         ut::file::toByteArray(tmp.filePath("c.png")));
            // After a pick with an image, the clipboard holds a text reference to the stored file,
            // also when text was picked along with it.
            QCOMPARE(QString::fromUtf8(xserver->readClip()), "!(" + it.img + ")");
        }
    }

    // With "Keep the clipboard after a pick" on, a pick leaves the clipboard as it was.
    void keepClipboardAfterPick() {
        QVERIFY(writeCfg("keep_clipboard", "1"));
        // The setting has to apply in memory at once, not just in the file.
        QVERIFY(cfg.keep_clipboard);
        QVERIFY(xserver->clipText("kept text"));
        const int before = items().size();
        press();
        QTRY_COMPARE(window.finished.size(), 1);
        QCOMPARE(items().size(), before + 1);
        // The notification comes after the clipboard step.
        QTRY_COMPARE(sink->notes().size(), 1);
        QCOMPARE(xserver->readClip(), QByteArray("kept text"));
    }

    void nothingToPick() {
        QVERIFY(xserver->clipText(" \n\t "));
        const int before = items().size();
        const int seen = logLines("pk cont len 0 img [0x0]");
        press();
        // onFinished() is not called for an empty pick, so the log line is the sign that the key
        // press was handled.
        QTRY_COMPARE(logLines("pk cont len 0 img [0x0]"), seen + 1);
        // Had an insert been queued by mistake, it would be in the table by now, which makes the
        // unchanged count meaningful.
        QVERIFY(workerIdle());
        QCOMPARE(items().size(), before);
        QCOMPARE(window.started, 0);
        QCOMPARE(window.finished.size(), 0);
        QCOMPARE(sink->notes().size(), 0);
        // The window says why nothing came.
        QTRY_COMPARE(window.stats.size(), 1);
        QCOMPARE(window.stats[0].first, 1u);
        QVERIFY2(window.stats[0].second.contains("nothing was picked"),
                 qPrintable(window.stats[0].second));
        // Left as it was.
        QCOMPARE(xserver->readClip(), QByteArray(" \n\t "));
    }

    void busyWindowStillStores() {
        // Refusing startPK() does not stop the pick: the item is stored and onFinished() still
        // comes, but the log has a failure line. The 15 in it is the length of "while importing".
        window.accept = false;
        QVERIFY(xserver->clipText("while importing"));
        const int errors = logLines("pk failure cont len 15 img [0*0]");
        press();
        QTRY_COMPARE(window.finished.size(), 1);
        QCOMPARE(items().last().cont, QString("while importing"));
        QTRY_COMPARE(logLines("pk failure cont len 15 img [0*0]"), errors + 1);
    }

    void newHotkeyTakesOverAtOnce() {
        app->setCfg("hot_key_pk", "Ctrl+Shift+K");
        // Checked right after setCfg(), without waiting: the new combination is registered by the
        // time the call returns.
        QVERIFY(hk_pk && hk_pk->isRegistered());
        QCOMPARE(cfg.hot_key_pk, QString("Ctrl+Shift+K"));
        QVERIFY(ut::file::readFile(cfg.cfg_file).contains("hot_key_pk=Ctrl+Shift+K"));
        QVERIFY(xserver->clipText("rebound"));
        const int before = items().size();
        // The old combination is pressed first, so if it still worked its pick would come in
        // before the new one. One finished call could hide that, hence the worker wait and the
        // item count below.
        press("ctrl+alt+x"); // the old one: nothing
        press("ctrl+shift+k");
        QTRY_COMPARE(window.finished.size(), 1);
        QVERIFY(workerIdle());
        QCOMPARE(items().size(), before + 1);
        QCOMPARE(items().last().cont, QString("rebound"));

        // Going back also restores the combination that press() sends by default, which the later
        // cases depend on.
        app->setCfg("hot_key_pk", "Ctrl+Alt+X");
        QVERIFY(xserver->clipText("back"));
        press("ctrl+shift+k");
        press("ctrl+alt+x");
        // Two, because both picks belong to the same case and init() has not run in between.
        QTRY_COMPARE(window.finished.size(), 2);
        QVERIFY(workerIdle());
        QCOMPARE(items().size(), before + 2);
        QCOMPARE(items().last().cont, QString("back"));
    }

    // A combination that cannot be registered (incomplete, or held by another program) leaves
    // the old one picking and stored, and the status line says so.
    void unusableHotkeyKeepsTheOldOne_data() {
        QTest::addColumn<QString>("combo");
        QTest::newRow("incomplete") << "Ctrl+Alt+";
        QTest::newRow("held elsewhere") << "Ctrl+Alt+J";
    }
    void unusableHotkeyKeepsTheOldOne() {
        QFETCH(QString, combo);
        // Another X client holds Ctrl+Alt+J (every lock state) for the whole case.
        xcb_connection_t* other = xcb_connect(qPrintable(xserver->display()), nullptr);
        QVERIFY(other && !xcb_connection_has_error(other));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(other);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, XK_j);
        // The list of key codes ends with a zero, so a non-zero first entry means the key exists
        // on this keyboard.
        QVERIFY(codes && codes[0]);
        // A grab matches the modifiers exactly, so Caps Lock and Mod2 (usually Num Lock) need
        // their own grabs: neither, either one, or both.
        for (int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2),
                          int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)})
            xcb_grab_key(other, 0, root, quint16(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | locks),
                         codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::free(codes);
        xcb_key_symbols_free(syms);
        // Grab requests are only buffered and sent without a reply. Waiting for the answer to this
        // unrelated question sends them and proves the server has handled them before the
        // application tries the same key.
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        app->setCfg("hot_key_pk", combo);
        QVERIFY(hk_pk && hk_pk->isRegistered());
        QCOMPARE(cfg.hot_key_pk, QString("Ctrl+Alt+X"));
        // Split into lines so that the stored value has to match to its end; a plain search would
        // also accept a longer combination starting the same way.
        QVERIFY(ut::file::readFile(cfg.cfg_file).split('\n').contains("hot_key_pk=Ctrl+Alt+X"));
        QCOMPARE(window.stats.size(), 1);
        QVERIFY2(window.stats[0].second.contains("Ctrl+Alt+X"), qPrintable(window.stats[0].second));
        QVERIFY(xserver->clipText("still picks"));
        const int before = items().size();
        press("ctrl+alt+x");
        QTRY_COMPARE(window.finished.size(), 1);
        QVERIFY(workerIdle());
        QCOMPARE(items().size(), before + 1);
        // Closing the connection also releases its grabs, so the key is free again for the next
        // row.
        xcb_disconnect(other);
    }

    // A picked image that cannot be written is a failure: no item points at a missing file, the
    // text (if any) is kept, the clipboard keeps what was copied.
    void imageThatCannotBeSaved_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("image only") << "";
        QTest::newRow("with text") << "caption";
    }
    void imageThatCannotBeSaved() {
        QFETCH(QString, text);
        const QString yearDir = cfg.img_dir + "/" + year();
        const QDir keep(yearDir);
        const QString moved = cfg.img_dir + "/kept";
        // The year folder exists only if an image was stored before. If so, it is moved aside with
        // its contents instead of being deleted.
        QVERIFY(!keep.exists() || QDir().rename(yearDir, moved));
        // A plain file under the folder's name makes it impossible to create the folder or to
        // write an image below it.
        ut::file::writeText(yearDir, "a file where the year folder should be", ut::PERM_DATA);

        const QImage img = testImage(20, 10);
        QTemporaryDir tmp;
        if (text.isEmpty()) {
            QVERIFY(xserver->clipFile(writePng(tmp.filePath("c.png"), img), "image/png"));
        } else {
            auto* mime = new QMimeData;
            mime->setText(text);
            mime->setImageData(img);
            QX11Info::setAppTime(QX11Info::getTimestamp());
            QGuiApplication::clipboard()->setMimeData(mime);
        }
        const int before = items().size();
        press();
        QTRY_COMPARE(window.finished.size(), 1);
        QTRY_COMPARE(sink->notes().size(), 1);
        QCOMPARE(sink->notes()[0].title, QString("Pick Failure"));
        QVERIFY2(sink->notes()[0].body.contains("Image, 20 × 10, not saved"),
                 qPrintable(sink->notes()[0].body));
        const QList<Item> all = items();
        // Without text there is nothing left to store, so no row is added; with text, a row is
        // added whose image field is empty.
        if (text.isEmpty()) {
            QCOMPARE(all.size(), before);
            QVERIFY(!xserver->readClip("image/png").isEmpty());
        } else {
            QCOMPARE(all.size(), before + 1);
            QCOMPARE(all.last().cont, text);
            QCOMPARE(all.last().img, QString());
            QVERIFY(sink->notes()[0].body.startsWith("Text, 7 characters\n"));
            QCOMPARE(QString::fromUtf8(xserver->readClip()), text);
        }
        QVERIFY(logLines("pk image not saved") > 0);

        // The blocking file has to go before the folder can get its name back. Later cases store
        // images there again and list its files.
        QFile::remove(yearDir);
        if (QDir(moved).exists())
            QDir().rename(moved, yearDir);
    }

    // A database that refuses the row: no item, no image file left behind, the clipboard
    // keeps what was copied, and the notification says so.
    void storeRefusesTheItem() {
        // The trigger stops every insert into pk with the message "full", the text that the
        // notification is expected to quote below.
        const QString refuse =
            "create trigger refuse before insert on pk begin select raise(abort, 'full'); end";
        QVERIFY(sql(refuse));
        const QImage img = testImage(11, 9);
        QTemporaryDir tmp;
        QVERIFY(xserver->clipFile(writePng(tmp.filePath("c.png"), img), "image/png"));
        // Taken before the key press: if the image is written before the row is refused, its file
        // must be gone again for the two lists to match.
        const QStringList filesBefore = QDir(cfg.img_dir + "/" + year()).entryList(QDir::Files);
        const int before = items().size();
        press();
        QTRY_COMPARE(window.finished.size(), 1);
        QTRY_COMPARE(sink->notes().size(), 1);
        // Dropped as soon as the pick is over and before the remaining checks, because a failing
        // check returns at once and would leave the trigger blocking later inserts.
        QVERIFY(sql("drop trigger refuse"));
        QCOMPARE(sink->notes()[0].title, QString("Pick Failure"));
        QVERIFY(sink->notes()[0].body.startsWith("The item could not be stored (full"));
        QCOMPARE(items().size(), before);
        QCOMPARE(QDir(cfg.img_dir + "/" + year()).entryList(QDir::Files), filesBefore);
        QVERIFY(!xserver->readClip("image/png").isEmpty());
    }

    void pickFromFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format"); // empty: not an image
        QTest::addColumn<bool>("asUrl");
        QTest::newRow("png path") << "a.png"
                                  << "PNG" << false;
        QTest::newRow("file url") << "b.png"
                                  << "PNG" << true;
        QTest::newRow("url of a name with a blank") << "c d.png"
                                                    << "PNG" << true;
        QTest::newRow("jpeg") << "e.jpg"
                              << "JPEG" << false;
        QTest::newRow("bmp") << "f.bmp"
                             << "BMP" << false;
        QTest::newRow("not an image") << "g.png"
                                      << "" << false;
        // A format of "-" means that no file is made at all, while an empty format makes a text
        // file under an image name.
        QTest::newRow("missing file") << "missing.png"
                                      << "-" << false;
    }
    void pickFromFile() {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(bool, asUrl);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(name);
        const QImage img = testImage(33, 22, 5);
        if (format.isEmpty())
            ut::file::writeText(path, "not a picture", ut::PERM_DATA);
        else if (format != "-")
            QVERIFY(img.save(path, format.toLatin1()));
        QVERIFY(xserver->clipText("copied before"));
        const int before = items().size();
        // No key press or mouse event gives Qt a recent X time here, and the clipboard was last
        // claimed by xclip. With the current time set, the application's own claim after the pick
        // is accepted.
        QX11Info::setAppTime(QX11Info::getTimestamp()); // the drop
        app->pk(asUrl ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) : path);
        QTRY_COMPARE(window.finished.size(), 1);
        // A file that cannot be read ends with this same call, so it says that the pick is over
        // and not that it worked; the item count and the status message tell the two apart.
        QCOMPARE(window.finished[0], (QVariantList{0u, -1, -1, 0}));
        QVERIFY(workerIdle());
        const QList<Item> all = items();
        if (format.isEmpty() || format == "-") {
            QCOMPARE(all.size(), before);
            QCOMPARE(window.stats.size(), 1);
            QCOMPARE(window.stats[0].first, 1u);
            QVERIFY(window.stats[0].second.contains(path));
            QCOMPARE(QString::fromUtf8(xserver->readClip()), QString("copied before"));
            return;
        }
        QCOMPARE(all.size(), before + 1);
        QCOMPARE(all.last().cont, QString());
        // JPEG and BMP files also end up under a .png name, with 33 and 22 from the image itself.
        QVERIFY(all.last().img.endsWith(".33.22.png"));
        const QImage saved(cfg.img_dir + "/" + all.last().img);
        // Only the size is compared, since JPEG does not keep the exact colours.
        QCOMPARE(saved.size(), img.size());
        QTRY_COMPARE(QString::fromUtf8(xserver->readClip()), "!(" + all.last().img + ")");
    }
};

int main(int argc, char* argv[]) {
    XServer x;
    // The display has to be chosen before QGuiApplication is built, because Qt connects to the X
    // server in that constructor. The server is declared first, so it is also destroyed last,
    // after Qt has disconnected.
    if (!x.useForQt())
        return 1;
    xserver = &x;
    QGuiApplication a(argc, argv);
    NotificationSink s;
    sink = &s;
    TestHome h;
    home = &h;
    // Written before the worker and App start, since several cases count lines in the log.
    h.writeCfg("log.level=debug");
    h.enter();
    startDbWorker();
    TstPick t;
    const int r = QTest::qExec(&t, argc, argv);
    // Stops the worker while the home and its database still exist; both outlive this call because
    // they are destroyed when main() returns.
    stopDbWorker();
    return r;
}

#include "tst_pick.moc"
