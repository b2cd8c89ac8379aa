// VESPERLY_TEST_SERIAL: runs the app on X servers of its own, with and without a tray host.
// The real app binary on Xvfb with Debian's trayer as the X11 tray: the icon, its menu, closing
// into the tray, picking while hidden, the hand-off of a second start, and quitting.
#include "notificationsink.h"
#include "testenv.h"
#include "xserver.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

struct Win {
    quint32 id = 0;
    int x = 0, y = 0, w = 0, h = 0;
    [[nodiscard]] bool isNull() const { return id == 0; }
};

// QProcess::waitForFinished is false for a process that has already ended.
bool ended(QProcess& p, int timeoutMs = 15000) {
    return p.state() == QProcess::NotRunning || p.waitForFinished(timeoutMs);
}

const QString kNotice = QStringLiteral("Vesperly is still running");

} // namespace

class TstTray : public QObject {
    Q_OBJECT
    std::unique_ptr<XServer> x;
    std::unique_ptr<NotificationSink> sink;
    std::unique_ptr<TestHome> home;
    std::unique_ptr<AppProcess> proc;
    QProcess trayer;

    QString logFile(const TestHome& h) const { return h.path() + "/vesperly/log.txt"; }
    QString dbFile() const { return home->baseDir() + "/vesperly.data"; }

    // The mapped windows of a process, with their geometry.
    static QList<Win> windows(const XServer& server, qint64 pid) {
        QByteArray out;
        server.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}, {}, &out,
                   5000);
        QList<Win> list;
        for (const QByteArray& line : out.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            QByteArray geo;
            server.run("xdotool", {"getwindowgeometry", "--shell", QString::fromLatin1(line)}, {},
                       &geo, 5000);
            Win w;
            w.id = line.trimmed().toUInt();
            const QRegularExpression re("(\\w+)=(-?\\d+)");
            for (auto it = re.globalMatch(QString::fromLatin1(geo)); it.hasNext();) {
                const auto m = it.next();
                const int v = m.captured(2).toInt();
                if (m.captured(1) == "X")
                    w.x = v;
                else if (m.captured(1) == "Y")
                    w.y = v;
                else if (m.captured(1) == "WIDTH")
                    w.w = v;
                else if (m.captured(1) == "HEIGHT")
                    w.h = v;
            }
            list << w;
        }
        return list;
    }
    // The main window is the big one, the tray icon the small square in trayer's panel at the
    // top, the menu whatever else is shown.
    static Win mainWindow(const XServer& server, qint64 pid) {
        for (const Win& w : windows(server, pid))
            if (w.w >= 300 && w.h >= 300)
                return w;
        return {};
    }
    Win trayIcon() const {
        for (const Win& w : windows(*x, proc->proc().processId()))
            if (w.w <= 64 && w.h <= 64 && w.y < 40 && w.w > 4)
                return w;
        return {};
    }
    Win menu() const {
        for (const Win& w : windows(*x, proc->proc().processId()))
            if (w.w > 64 && w.w < 300 && w.h > 64)
                return w;
        return {};
    }
    bool mainShown() const { return !mainWindow(*x, proc->proc().processId()).isNull(); }
    int notices() const {
        int n = 0;
        for (const auto& note : sink->notes())
            n += note.title == kNotice;
        return n;
    }

    // What a window manager sends when the user closes a window: WM_DELETE_WINDOW. True once the
    // server has passed it on: a request still unread when its client hangs up is dropped with
    // the client, so the connection stays until a reply shows the server has read that far.
    static bool sendClose(const XServer& server, quint32 win) {
        xcb_connection_t* c = xcb_connect(server.display().toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        auto atom = [c](const char* name) {
            std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, qstrlen(name), name), nullptr),
                &std::free);
            return r ? r->atom : xcb_atom_t(0);
        };
        xcb_client_message_event_t ev = {};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = win;
        ev.type = atom("WM_PROTOCOLS");
        ev.data.data32[0] = atom("WM_DELETE_WINDOW");
        ev.data.data32[1] = XCB_CURRENT_TIME;
        const xcb_void_cookie_t sent = xcb_send_event_checked(c, 0, win, XCB_EVENT_MASK_NO_EVENT,
                                                              reinterpret_cast<const char*>(&ev));
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(c, sent),
                                                                         &std::free);
        xcb_disconnect(c);
        return !error;
    }
    void closeMain() {
        const Win w = mainWindow(*x, proc->proc().processId());
        QVERIFY(!w.isNull());
        QVERIFY(sendClose(*x, w.id));
        QVERIFY(waitFor([this] { return !mainShown(); }));
    }
    void clickAt(int px, int py, int button) {
        QCOMPARE(x->xdotool({"mousemove", QString::number(px), QString::number(py), "click",
                             QString::number(button)}),
                 0);
    }
    // Opens the icon's menu and clicks its entry `row` (0 = first) or, with row -1, its last.
    void menuEntry(int row) {
        const Win icon = trayIcon();
        QVERIFY(!icon.isNull());
        clickAt(icon.x + icon.w / 2, icon.y + icon.h / 2, 3);
        Win m;
        QVERIFY(waitFor([&] { return !(m = menu()).isNull(); }));
        // Four entries and a separator; an entry is a little over 20 pixels high.
        clickAt(m.x + m.w / 2, row < 0 ? m.y + m.h - 12 : m.y + 12 + row * 25, 1);
    }
    int items() const {
        const QStringList rows = queryRows(dbFile(), "select count(*) from pk");
        return rows.isEmpty() ? -1 : rows.first().toInt();
    }

private slots:
    void initTestCase() {
        x = std::make_unique<XServer>();
        QVERIFY(x->isRunning());
        sink = std::make_unique<NotificationSink>();
        QVERIFY(sink->isRunning());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x->display());
        trayer.setProcessEnvironment(env);
        trayer.setStandardOutputFile(QProcess::nullDevice());
        trayer.setStandardErrorFile(QProcess::nullDevice());
        trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                "--height", "24", "--SetDockType", "false"});
        QVERIFY2(trayer.waitForStarted(5000), "trayer (Debian package trayer) is needed");
        QVERIFY(waitFor([this] {
            QByteArray out;
            x->run("xdotool", {"search", "--name", "^panel$"}, {}, &out, 5000);
            return !out.trimmed().isEmpty();
        }));

        home = std::make_unique<TestHome>();
        home->writeCfg("log.level=debug");
        proc = std::make_unique<AppProcess>(*home, QStringList(), x->display());
        QVERIFY(proc->waitForLog(logFile(*home), "vesperly started"));
        QVERIFY(proc->waitForLog(logFile(*home), "global hotkey Ctrl+Alt+X registered"));
        QVERIFY(proc->waitForLog(logFile(*home), "tray icon shown"));
        QVERIFY(waitFor([this] { return mainShown(); }));
        // The icon sits in trayer's panel.
        QVERIFY(waitFor([this] { return !trayIcon().isNull(); }));
    }

    void cleanupTestCase() {
        if (proc)
            proc->terminate();
        trayer.terminate();
        trayer.waitForFinished(5000);
    }

    // Closing hides the window; the program and its hotkey keep running, and a notification
    // says so, once.
    void closeHidesAndHotkeyPicks() {
        closeMain();
        QVERIFY(proc->waitForLog(logFile(*home), "window hidden to the tray"));
        QCOMPARE(proc->proc().state(), QProcess::Running);
        QTRY_COMPARE(notices(), 1);

        // The first-run items are there once the database has opened.
        QVERIFY(waitFor([this] { return items() > 0; }));
        const int before = items();
        QVERIFY(x->clipText("picked while hidden"));
        QCOMPARE(x->xdotool({"key", "ctrl+alt+x"}), 0);
        QVERIFY(waitFor([&] { return items() == before + 1; }));
        QCOMPARE(queryRows(dbFile(), "select cont from pk order by id desc limit 1"),
                 QStringList{"picked while hidden"});
        QCOMPARE(proc->proc().state(), QProcess::Running);
    }

    // Pick now in the menu picks the clipboard as the hotkey does.
    void menuPickNow() {
        const int before = items();
        QVERIFY(x->clipText("picked from the menu"));
        menuEntry(1);
        QVERIFY(waitFor([&] { return items() == before + 1; }));
        QCOMPARE(queryRows(dbFile(), "select cont from pk order by id desc limit 1"),
                 QStringList{"picked from the menu"});
    }

    void menuShowBringsWindowBack() {
        QVERIFY(!mainShown());
        menuEntry(0);
        QVERIFY(waitFor([this] { return mainShown(); }));
    }

    // A second start hands over to the running program, which shows its hidden window; the
    // notice is not repeated.
    void secondStartShowsHiddenWindow() {
        closeMain();
        AppProcess second(*home, QStringList(), x->display());
        QVERIFY(ended(second.proc()));
        QCOMPARE(second.proc().exitCode(), 0);
        QVERIFY(waitFor([this] { return mainShown(); }));
        QCOMPARE(proc->proc().state(), QProcess::Running);
        QTest::qWait(500);
        QCOMPARE(notices(), 1);
    }

    // Quit in the menu runs the normal shutdown: the process ends with 0 and leaves no
    // temporary directory behind.
    void menuQuitShutsDown() {
        closeMain();
        menuEntry(-1);
        QVERIFY(ended(proc->proc()));
        QCOMPARE(proc->proc().exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc->proc().exitCode(), 0);
        QCOMPARE(countInFile(logFile(*home), "close app"), 1);
        QVERIFY(!QDir(home->baseDir() + "/tmp").exists());
    }

    // Started at login ("--hidden"), the window stays hidden while the icon is up; a click on
    // the icon shows it; Ctrl+Q quits.
    void hiddenStartWaitsInTray() {
        proc = std::make_unique<AppProcess>(*home, QStringList{"--hidden"}, x->display());
        QVERIFY(proc->waitForLog(logFile(*home), "vesperly started", 2));
        QVERIFY(waitFor([this] { return !trayIcon().isNull(); }));
        QTest::qWait(500);
        QVERIFY(!mainShown());
        const Win icon = trayIcon();
        clickAt(icon.x + icon.w / 2, icon.y + icon.h / 2, 1);
        QVERIFY(waitFor([this] { return mainShown(); }));
        // Ctrl+Q in the window quits with the normal shutdown. The program may be gone before
        // xdotool has released the keys, which it then reports as a failure: the end of the
        // program is what counts.
        const Win w = mainWindow(*x, proc->proc().processId());
        QVERIFY(!w.isNull());
        QCOMPARE(x->xdotool({"windowfocus", "--sync", QString::number(w.id)}), 0);
        x->xdotool({"key", "--window", QString::number(w.id), "ctrl+q"});
        QVERIFY(ended(proc->proc()));
        QCOMPARE(proc->proc().exitCode(), 0);
        QCOMPARE(countInFile(logFile(*home), "close app"), 2);
        proc.reset();
    }

    // Started at login without a tray host, the window comes up once the wait for a tray is
    // over: the program is never out of reach.
    void withoutTrayHiddenStartShows() {
        XServer bare;
        QVERIFY(bare.isRunning());
        TestHome other;
        other.writeCfg("log.level=debug");
        AppProcess app(other, QStringList{"--hidden"}, bare.display());
        QVERIFY(app.waitForLog(logFile(other), "vesperly started"));
        QVERIFY(mainWindow(bare, app.proc().processId()).isNull());
        QVERIFY(waitFor([&] { return !mainWindow(bare, app.proc().processId()).isNull(); }, 20000));
        QCOMPARE(countInFile(logFile(other), "no system tray: showing the window"), 1);
        QCOMPARE(app.terminate(), 0);
    }

    // Without a tray host, closing the window ends the program as it always has.
    void withoutTrayCloseQuits() {
        XServer bare;
        QVERIFY(bare.isRunning());
        TestHome other;
        other.writeCfg("log.level=debug");
        AppProcess app(other, QStringList(), bare.display());
        QVERIFY(app.waitForLog(logFile(other), "vesperly started"));
        Win w;
        QVERIFY(waitFor([&] { return !(w = mainWindow(bare, app.proc().processId())).isNull(); }));
        QCOMPARE(countInFile(logFile(other), "tray icon shown"), 0);
        QVERIFY(sendClose(bare, w.id));
        QVERIFY(ended(app.proc()));
        // Closing right after the first frames: the render thread is still at work.
        QCOMPARE(app.proc().exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.proc().exitCode(), 0);
        QCOMPARE(countInFile(logFile(other), "close app"), 1);
    }
};

QTEST_GUILESS_MAIN(TstTray)
#include "tst_tray.moc"
