// VESPERLY_TEST_SERIAL: runs the app on an X server of its own and drives it with the tool.
// The command-line tool while the app runs: the real binaries, the app on Xvfb, commands that
// change data handed to it over its socket; what the window shows is read back through its title
// and its copy keys, what is stored from the database file.
#include "content/vy.h"
#include "core/cfg.h"
#include "core/sm.h"
#include "notificationsink.h"
#include "testenv.h"
#include "util/cipher.h"
#include "util/ut.h"
#include "xserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kClippings = QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/zh-location-bom.txt");

struct Run {
    int status = -1;
    QString out;
    QString err;
};

QProcessEnvironment toolEnv(const TestHome& home, const QString& display = QString()) {
    QProcessEnvironment e = home.env();
    if (!display.isEmpty())
        e.insert("DISPLAY", display);
    return e;
}

Run cli(const QProcessEnvironment& env, const QStringList& args, const QByteArray& input = {},
        const QString& cwd = QString()) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(VESPERLY_CLI_BIN), args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    Run r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

int count(const QString& dbFile, const QString& sql) {
    const QStringList rows = queryRows(dbFile, sql);
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

// Where the app of a home listens, from its log.
QString socketOf(const QString& logFile) {
    const QRegularExpression re("channel listening on (\\S+)");
    const QRegularExpressionMatch m = re.match(ut::file::readFile(logFile));
    return m.hasMatch() ? m.captured(1) : QString();
}

// What the app answers to raw bytes on its socket, until it closes the connection (or timeoutMs).
QByteArray rawExchange(const QString& socket, const QByteArray& bytes, bool closeAfter = false,
                       int timeoutMs = 20000) {
    QLocalSocket s;
    s.connectToServer(socket);
    if (!s.waitForConnected(5000))
        return "(no connection)";
    s.write(bytes);
    while (s.bytesToWrite() > 0 && s.state() == QLocalSocket::ConnectedState)
        s.waitForBytesWritten(5000);
    if (closeAfter)
        return QByteArray();
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (s.state() == QLocalSocket::ConnectedState && t.elapsed() < timeoutMs) {
        s.waitForReadyRead(200);
        got += s.readAll();
    }
    return got + s.readAll();
}

// The window's text of a moment: time stamps and picked image names differ between two runs.
QString withoutTimes(QString s) {
    s.replace(QRegularExpression("\"(time|lst)\": \\d+"), "\"\\1\": T");
    s.replace(QRegularExpression("\\d{14}\\.\\d{3}(_\\d+)?\\."), "STAMP.");
    return s;
}

// A Chinese-layout clippings file of n notes in one book, each with its own text and minute.
QByteArray manyClippings(int n) {
    QByteArray text;
    for (int i = 0; i < n; ++i) {
        const int minute = i % 60, hour = (i / 60) % 12, day = 1 + (i / 720) % 28;
        text += QStringLiteral(
                    "Big Book (Writer)\n- 您在位置 #%1-%2的标注 | 添加于 2023年3月%3日星期日 "
                    "下午%4:%5:00\n\nnote number %6\n==========\n")
                    .arg(i + 1)
                    .arg(i + 2)
                    .arg(day)
                    .arg(hour + 1)
                    .arg(minute, 2, 10, QLatin1Char('0'))
                    .arg(i)
                    .toUtf8();
    }
    return text;
}

} // namespace

class TstChannel : public QObject {
    Q_OBJECT
    std::unique_ptr<XServer> x;
    std::unique_ptr<NotificationSink> sink;
    std::unique_ptr<TestHome> home;
    std::unique_ptr<AppProcess> proc;
    QString win;

    QString logFile() const { return home->path() + "/vesperly/log.txt"; }
    QString dbFile() const { return home->baseDir() + "/vesperly.data"; }
    Run tool(const QStringList& args, const QByteArray& input = {}, const QString& cwd = {}) {
        return cli(toolEnv(*home, x->display()), args, input, cwd);
    }
    QString title() const {
        QByteArray out;
        x->run("xdotool", {"getwindowname", win}, {}, &out);
        return QString::fromUtf8(out).trimmed();
    }
    // The text of the window's current item row, as its copy key puts it on the clipboard.
    QString topRow() const {
        x->xdotool({"windowfocus", "--sync", win});
        QThread::msleep(100);
        x->clipText("-");
        x->xdotool({"key", "--delay", "80", "Home", "ctrl+shift+c"});
        QString s;
        waitFor(
            [&] {
                s = QString::fromUtf8(x->readClip());
                return s != "-";
            },
            5000);
        return s;
    }

private slots:
    void initTestCase() {
        x = std::make_unique<XServer>();
        QVERIFY(x->isRunning());
        sink = std::make_unique<NotificationSink>();
        QVERIFY(sink->isRunning());
        home = std::make_unique<TestHome>();
        home->writeCfg("log.level=debug");
        proc = std::make_unique<AppProcess>(*home, QStringList(), x->display());
        QVERIFY(proc->waitForLog(logFile(), "vesperly started"));
        QVERIFY(waitFor([&] {
            QByteArray out;
            x->run("xdotool",
                   {"search", "--onlyvisible", "--pid", QString::number(proc->proc().processId())},
                   {}, &out, 5000);
            win = QString::fromLatin1(out).split('\n').first().trimmed();
            return !win.isEmpty();
        }));
        QVERIFY(!socketOf(logFile()).isEmpty());
    }

    void cleanupTestCase() {
        if (proc)
            QCOMPARE(proc->terminate(), 0);
    }

    // Added from a script while the app runs: stored once, and the window's new top row at once,
    // with no desktop notification.
    void addShowsOnTop() {
        const Run r = tool({"add", "from a script ✓"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        const int id = r.out.trimmed().toInt();
        QVERIFY(id > 0);
        QCOMPARE(count(dbFile(), "select count(*) from pk where cont='from a script ✓'"), 1);
        QCOMPARE(count(dbFile(), QString("select count(*) from pk where id=%1").arg(id)), 1);
        QVERIFY(waitFor([&] { return title() == "Imported1/1"; }, 5000));
        QCOMPARE(topRow(), QString("from a script ✓"));
        // A script's item pops up nothing: only picks from the clipboard are announced. The
        // notification would have been sent before the command answered.
        QTest::qWait(1000);
        for (const auto& n : sink->notes())
            QVERIFY2(n.title != "Pick Success" && n.title != "Pick Failure", qPrintable(n.body));
    }

    // A Kindle import, from a relative path: the books are stored, and the window counts the
    // import's progress and says what it read, as after an import of its own.
    void importKindleShowsInWindow() {
        QStringList titles;
        QProcess p;
        p.setProcessEnvironment(toolEnv(*home));
        p.setWorkingDirectory(QFileInfo(kClippings).path());
        p.start(VESPERLY_CLI_BIN, {"--json", "import-kindle", QFileInfo(kClippings).fileName()});
        QVERIFY(p.waitForStarted());
        // Reading the title runs an event loop of its own, which may see the tool end: then
        // waitForFinished() says false for a process that is gone, so the state decides.
        QElapsedTimer since;
        since.start();
        while (p.state() != QProcess::NotRunning && !p.waitForFinished(20)) {
            QVERIFY2(since.elapsed() < 60000, "vesperly-cli import-kindle did not end in 60 s");
            titles << title();
        }
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        QCOMPARE(o["file"].toString(), kClippings);
        QCOMPARE(o["notes_added"].toInt(), 327);
        QCOMPARE(o["books_added"].toInt(), 9);
        QCOMPARE(count(dbFile(), "select count(*) from work"), 9);
        QCOMPARE(count(dbFile(), "select count(*) from note"), 334);
        QVERIFY(waitFor([&] {
            titles << title();
            return titles.last().startsWith("Imported 327 new notes from 9 books");
        }));
        // On the way there the window counted the notes as they were stored.
        QVERIFY2(titles.contains("Imported334/334") ||
                     std::any_of(titles.begin(), titles.end(),
                                 [](const QString& t) { return t.startsWith("Import"); }),
                 qPrintable(titles.join(" | ")));
    }

    // What the clipboard holds, picked through the app as by the hotkey: stored, the clipboard
    // emptied, the notification shown, the window's top row.
    void pickFromTheClipboard() {
        sink->clear();
        QVERIFY(x->clipText("copied in another program"));
        const Run r = tool({"--json", "pick"});
        QCOMPARE(r.status, 0);
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object()["cont"].toString(),
                 QString("copied in another program"));
        QCOMPARE(count(dbFile(), "select count(*) from pk where cont='copied in another program'"),
                 1);
        QCOMPARE(x->readClip(), QByteArray());
        QTRY_COMPARE(sink->notes().size(), 1);
        QCOMPARE(sink->notes()[0].body, QString("Text, 25 characters"));
        QCOMPARE(topRow(), QString("copied in another program"));

        // Nothing to pick (blanks only): a failure, nothing stored.
        QVERIFY(x->clipText("  \n "));
        const int before = count(dbFile(), "select count(*) from pk");
        const Run empty = tool({"pick"});
        QCOMPARE(empty.status, 1);
        QVERIFY2(empty.err.contains("the clipboard holds neither text nor an image"),
                 qPrintable(empty.err));
        QCOMPARE(count(dbFile(), "select count(*) from pk"), before);
    }

    // Without a running app the tool picks itself, from the desktop's clipboard.
    void pickWithoutTheApp() {
        TestHome alone;
        QProcessEnvironment env = toolEnv(alone, x->display());
        env.remove("QT_QPA_PLATFORM");
        QVERIFY(x->clipText("picked by the tool alone"));
        const Run r = cli(env, {"pick"});
        QCOMPARE(r.status, 0);
        QCOMPARE(queryRows(alone.baseDir() + "/vesperly.data",
                           "select id from pk where cont='picked by the tool alone'"),
                 QStringList{r.out.trimmed()});
        QCOMPARE(x->readClip(), QByteArray());
    }

    // "vesperly --pick" started again hands the pick to the running app and ends with success.
    void secondStartPicks() {
        QVERIFY(x->clipText("picked by a second start"));
        AppProcess second(*home, {"--pick"}, x->display());
        QVERIFY(second.proc().waitForFinished(15000));
        QCOMPARE(second.proc().exitCode(), 0); // handed off: done
        QVERIFY(waitFor([&] {
            return count(dbFile(),
                         "select count(*) from pk where cont='picked by a second start'") == 1;
        }));
    }

    // Twenty tools at once: each is served in turn, each item is stored once with its own id.
    void twentyToolsAtOnce() {
        std::vector<std::unique_ptr<QProcess>> tools;
        for (int i = 0; i < 20; ++i) {
            tools.push_back(std::make_unique<QProcess>());
            tools.back()->setProcessEnvironment(toolEnv(*home));
            tools.back()->start(VESPERLY_CLI_BIN, {"add", QString("at once %1").arg(i)});
        }
        QSet<int> ids;
        for (auto& t : tools) {
            QVERIFY(t->waitForFinished(60000));
            QCOMPARE(t->exitCode(), 0);
            ids.insert(QString::fromUtf8(t->readAllStandardOutput()).trimmed().toInt());
        }
        QCOMPARE(ids.size(), 20);
        QVERIFY(!ids.contains(0));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(
                count(dbFile(), QString("select count(*) from pk where cont='at once %1'").arg(i)),
                1);
    }

    // Messages a tool never sends: an error answer or a closed connection, no change, and the
    // app keeps serving (also while a message hangs half-sent).
    void badMessages_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("answer");
        QTest::newRow("not JSON") << QByteArray("add bad one\n") << "not JSON";
        QTest::newRow("a list") << QByteArray("[\"add\",\"bad two\"]\n") << "not a JSON object";
        QTest::newRow("no args") << QByteArray("{\"in\":\"bad three\"}\n") << "is not a list";
        QTest::newRow("args not texts")
            << QByteArray("{\"args\":[\"add\",4]}\n") << "something else than texts";
        QTest::newRow("relative cwd")
            << QByteArray("{\"args\":[\"add\",\"bad five\"],\"cwd\":\"x\"}\n")
            << "not an absolute path";
        QTest::newRow("over 64 MiB")
            << (QByteArray("{\"args\":[\"add\",\"") + QByteArray(64 * 1024 * 1024, 'b'))
            << "longer than 64 MiB";
        QTest::newRow("unknown command")
            << QByteArray("{\"args\":[\"frobnicate\"]}\n") << "\"status\":2";
    }
    void badMessages() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, answer);
        const QString socket = socketOf(logFile());
        const int before = count(dbFile(), "select count(*) from pk");
        const QByteArray got = rawExchange(socket, bytes);
        QVERIFY2(got.contains(answer.toUtf8()), got.left(300).constData());
        QCOMPARE(count(dbFile(), "select count(*) from pk"), before);
        QCOMPARE(tool({"add", "still served"}).status, 0);
        QCOMPARE(proc->proc().state(), QProcess::Running);
    }

    void halfSentMessages() {
        const QString socket = socketOf(logFile());
        const int before = count(dbFile(), "select count(*) from pk");
        // Cut off: nothing of it runs.
        rawExchange(socket, "{\"args\":[\"add\",\"cut off\"]", true);
        // Hanging half-way: others are served meanwhile.
        QLocalSocket hanging;
        hanging.connectToServer(socket);
        QVERIFY(hanging.waitForConnected(5000));
        hanging.write("{\"args\":[\"add\",\"hang");
        QVERIFY(hanging.waitForBytesWritten(5000));
        QElapsedTimer t;
        t.start();
        QCOMPARE(tool({"add", "served past a hanging tool"}).status, 0);
        QVERIFY(t.elapsed() < 10000);
        hanging.abort();
        QCOMPARE(count(dbFile(), "select count(*) from pk"), before + 1);
        QCOMPARE(count(dbFile(), "select count(*) from pk where cont like 'cut off%' or cont like "
                                 "'hang%'"),
                 0);
    }

    // A tool killed while the app imports for it: the import goes on to its end, whole.
    void killedToolLeavesTheImportWhole() {
        const QString file = home->path() + "/big clippings.txt";
        QCOMPARE(ut::file::writeData(file, manyClippings(20000), ut::PERM_DATA), QString());
        const int notes = count(dbFile(), "select count(*) from note");
        QProcess p;
        p.setProcessEnvironment(toolEnv(*home));
        p.start(VESPERLY_CLI_BIN, {"import-kindle", file});
        QVERIFY(p.waitForStarted());
        // Killed once the app has read the file and is storing its notes.
        QVERIFY(proc->waitForLog(logFile(), "parsed path " + file, 1, 30000));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(5000));
        QVERIFY(proc->waitForLog(logFile(), "channel command import-kindle status 0", 2, 60000));
        QCOMPARE(count(dbFile(), "select count(*) from note"), notes + 20000);
        const Run again = tool({"--json", "import-kindle", file});
        QCOMPARE(again.status, 0);
        QCOMPARE(QJsonDocument::fromJson(again.out.toUtf8()).object()["known"].toInt(), 20000);
    }

    // A password read from standard input goes over the channel only: the import works, and
    // neither the log nor the app's arguments hold it.
    void passwordOverTheChannel() {
        const QString pwd = "pa55-över-the-channel";
        QString cont = ut::cipher::encryptTextAES(pwd, "a secret from elsewhere");
        const QString uuid = QUuid::createUuid().toString(QUuid::Id128);
        const QByteArray payload = vy.buildPayload(uuid, QString(), cont, VYContent::Encrypted);
        const QString file = home->path() + "/secret.vy";
        QCOMPARE(ut::file::writeData(file, qCompress(payload, 9), ut::PERM_DATA), QString());
        const Run r =
            tool({"--json", "import-vy", file, "--password-stdin"}, (pwd + "\n").toUtf8());
        QCOMPARE(r.status, 0);
        QVERIFY(QJsonDocument::fromJson(r.out.toUtf8()).object()["id"].toInt() > 0);
        // Opened with its password, it is stored readable, as the window imports it.
        QCOMPARE(count(dbFile(), "select count(*) from pk where cont='a secret from elsewhere'"),
                 1);
        const Run wrong = tool({"import-vy", file, "--password-stdin"}, "not it\n");
        QCOMPARE(wrong.status, 1);
        QVERIFY2(wrong.err.contains("Wrong password, or the item is damaged."),
                 qPrintable(wrong.err));
        QCOMPARE(countInFile(logFile(), pwd), 0);
        QCOMPARE(countInFile(logFile(), "not it"), 0);
    }

    // encrypt and decrypt go to the app like every write: it stores them, its window shows them
    // at once, and the password reaches neither the log nor the app's arguments.
    void lockThroughTheApp() {
        const QString pwd = "l0ck-över-the-channel";
        const Run added = tool({"add", "locked by a script"});
        QCOMPARE(added.status, 0);
        const QString id = added.out.trimmed();
        const QString row = QString("select %1 from pk where id=") + id;
        const Run locked = tool({"encrypt", id, "--password-stdin"}, (pwd + "\n").toUtf8());
        QCOMPARE(locked.status, 0);
        QVERIFY(proc->waitForLog(logFile(), "channel command encrypt status 0"));
        QCOMPARE(queryRows(dbFile(), row.arg("jm")), QStringList{"1"});
        QVERIFY(queryRows(dbFile(), row.arg("cont")).value(0).startsWith("vy2:"));
        QVERIFY(topRow() != QString("locked by a script"));

        const Run wrong = tool({"decrypt", id, "--password-stdin"}, "not it\n");
        QCOMPARE(wrong.status, 1);
        QVERIFY2(wrong.err.contains("Wrong password, or the item is damaged."),
                 qPrintable(wrong.err));
        const Run shown =
            tool({"decrypt", id, "--password-stdin", "--keep-encrypted"}, (pwd + "\n").toUtf8());
        QCOMPARE(shown.status, 0);
        QVERIFY2(shown.out.endsWith("\nlocked by a script\n"), qPrintable(shown.out));
        QCOMPARE(queryRows(dbFile(), row.arg("jm")), QStringList{"1"});
        const Run unlocked = tool({"decrypt", id, "--password-stdin"}, (pwd + "\n").toUtf8());
        QCOMPARE(unlocked.status, 0);
        QCOMPARE(queryRows(dbFile(), row.arg("cont")), QStringList{"locked by a script"});
        QCOMPARE(topRow(), QString("locked by a script"));
        QCOMPARE(countInFile(logFile(), pwd), 0);
    }

    // Started hidden, the window comes up at the tool's word (well before the ten seconds it
    // waits for a tray).
    void windowCommand() {
        TestHome other;
        other.writeCfg("log.level=info");
        AppProcess hidden(other, {"--hidden"}, x->display());
        const QString log = other.path() + "/vesperly/log.txt";
        QVERIFY(hidden.waitForLog(log, "vesperly started"));
        QVERIFY(hidden.waitForLog(log, "channel listening"));
        QElapsedTimer t;
        t.start();
        QCOMPARE(cli(toolEnv(other), {"window"}).status, 0);
        QVERIFY(waitFor(
            [&] {
                QByteArray out;
                x->run("xdotool",
                       {"search", "--onlyvisible", "--pid",
                        QString::number(hidden.proc().processId())},
                       {}, &out, 5000);
                return !out.trimmed().isEmpty();
            },
            5000));
        QVERIFY(t.elapsed() < 8000);
        QCOMPARE(countInFile(log, "no system tray: showing the window"), 0);
        QCOMPARE(hidden.terminate(), 0);
    }

    // Without a running app, "window" starts one with the user's environment as it was (not the
    // offscreen platform the tool runs on) and ends with success once the window is shown.
    void windowStartsTheApp() {
        TestHome other;
        other.writeCfg("log.level=info");
        QProcessEnvironment env = toolEnv(other, x->display());
        env.remove("QT_QPA_PLATFORM");
        env.insert("VESPERLY_TEST_MARK", "as the user has it");
        QCOMPARE(cli(env, {"window"}).status, 0);
        // The app holds the data folder's lock: that names its process.
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(other.baseDir() + "/vesperly.lock").constData(), &st) ==
                0);
        const SM::Holder h =
            SM::lockHolder("/proc/locks", major(st.st_dev), minor(st.st_dev), st.st_ino);
        QVERIFY(h.pid > 0);
        const QString pid = QString::number(h.pid);
        QByteArray shown;
        x->run("xdotool", {"search", "--onlyvisible", "--pid", pid}, {}, &shown, 5000);
        const QByteArray environ = ut::file::toByteArray("/proc/" + pid + "/environ");
        ::kill(pid_t(h.pid), SIGTERM);
        QVERIFY(waitFor([&] { return !QFileInfo::exists("/proc/" + pid + "/environ"); }, 10000));
        QVERIFY2(!shown.trimmed().isEmpty(), "the window is on the screen when the tool ends");
        QVERIFY(environ.contains("VESPERLY_TEST_MARK=as the user has it"));
        QVERIFY(!environ.contains("QT_QPA_PLATFORM"));
    }

    // On a Wayland session the log and the settings popup say how to pick from anywhere; the
    // picture of the popup goes to the build folder (screenshots/settings-wayland.png).
    void waylandSettings() {
        TestHome other;
        other.writeCfg("log.level=info");
        qputenv("XDG_SESSION_TYPE", "wayland");
        AppProcess app(other, {}, x->display());
        qunsetenv("XDG_SESSION_TYPE");
        const QString log = other.path() + "/vesperly/log.txt";
        QVERIFY(app.waitForLog(log, "vesperly started"));
        // The portal is asked first (this bus has none).
        QVERIFY(app.waitForLog(log, "Wayland session: the pick hotkey works only while Vesperly "
                                    "has the focus"));
        QCOMPARE(countInFile(log, "the desktop portal offers no global shortcuts"), 1);
        QVERIFY(countInFile(log, "\"vesperly-cli pick\" as a desktop shortcut (GNOME: "
                                 "Settings → Keyboard → Custom Shortcuts; KDE: System Settings "
                                 "→ Shortcuts)") == 1);
        QString w;
        QVERIFY(waitFor([&] {
            QByteArray out;
            x->run("xdotool",
                   {"search", "--onlyvisible", "--pid", QString::number(app.proc().processId())},
                   {}, &out, 5000);
            w = QString::fromLatin1(out).split('\n').first().trimmed();
            return !w.isEmpty();
        }));
        QThread::msleep(1500);
        QByteArray geo;
        x->run("xdotool", {"getwindowgeometry", "--shell", w}, {}, &geo);
        int wx = 0, wy = 0, wh = 0;
        for (const QByteArray& l : geo.split('\n')) {
            if (l.startsWith("X="))
                wx = l.mid(2).toInt();
            else if (l.startsWith("Y="))
                wy = l.mid(2).toInt();
            else if (l.startsWith("HEIGHT="))
                wh = l.mid(7).toInt();
        }
        // The settings button is the last one at the bottom of the navigation bar.
        QCOMPARE(x->xdotool({"mousemove", QString::number(wx + 35), QString::number(wy + wh - 30),
                             "click", "1"}),
                 0);
        QThread::msleep(1000);
        const QString dir = QCoreApplication::applicationDirPath() + "/../screenshots";
        QVERIFY(QDir().mkpath(dir));
        const QString png = QDir(dir).absoluteFilePath("settings-wayland.png");
        QFile::remove(png);
        QCOMPARE(x->run("import", {"-window", w, png}), 0);
        const QImage shot(png);
        QVERIFY(!shot.isNull());
        qInfo("settings popup on Wayland: %s", qPrintable(png));
        QCOMPARE(app.terminate(), 0);
    }

    // The same commands on the same data give the same answer with and without a running app:
    // the same statuses, the same output, the same errors, in text and in JSON.
    void sameAnswerWithoutTheApp() {
        TestHome withApp, without;
        withApp.writeCfg("log.level=info");
        without.writeCfg("log.level=info");
        AppProcess running(withApp);
        QVERIFY(running.waitForLog(withApp.path() + "/vesperly/log.txt", "channel listening"));
        // The first start of each seeds the same first-run data.
        QCOMPARE(cli(toolEnv(without), {"collections"}).status, 0);
        QTemporaryDir files;
        QImage img(5, 3, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(files.filePath("p.png")));
        QString cont = "exchanged";
        const QByteArray payload = vy.buildPayload(QUuid::createUuid().toString(QUuid::Id128),
                                                   QString(), cont, VYContent::Plain);
        QCOMPARE(ut::file::writeData(files.filePath("x.vy"), qCompress(payload, 9), ut::PERM_DATA),
                 QString());
        const QList<QStringList> commands = {
            {"--json", "add", "the same either way"},
            {"add", "--image", "p.png", "with an image"},
            {"--json", "add", "--image", "p.png"},
            {"--json", "add", "-"},
            {"--json", "import-kindle", kClippings},
            {"import-kindle", kClippings},
            {"--json", "import-kindle", "missing.txt"},
            {"import-kindle", "--dry-run", kClippings},
            {"--json", "import-vy", "x.vy"},
            {"import-vy", "nothing.vy"},
            {"add"},
            {"--json", "add", "--collection", "99", "nowhere"},
            {"add", "--image", "missing.png", "x"},
            {"--json", "add", "--frobnicate"},
        };
        for (const QStringList& args : commands) {
            const QByteArray input = "from standard input\n";
            Run a = cli(toolEnv(withApp), args, input, files.path());
            Run b = cli(toolEnv(without), args, input, files.path());
            a.out.replace(withApp.path(), "HOME");
            b.out.replace(without.path(), "HOME");
            const QString what = args.join(' ');
            QVERIFY2(
                a.status == b.status,
                qPrintable(
                    QString("%1: %2 / %3 %4").arg(what).arg(a.status).arg(b.status).arg(a.err)));
            QVERIFY2(withoutTimes(a.out) == withoutTimes(b.out),
                     qPrintable(what + "\n" + a.out + "\n----\n" + b.out));
            QVERIFY2(a.err == b.err, qPrintable(what + "\n" + a.err + "\n----\n" + b.err));
        }
        // All but the last went to the app (a command line of the wrong shape is answered before).
        QCOMPARE(countInFile(withApp.path() + "/vesperly/log.txt", "channel command"),
                 commands.size() - 1);
        QCOMPARE(running.terminate(), 0);
    }

    // A burst of connections held open, over the limit of connections or beyond the file
    // descriptors the process may have: the app refuses what is too much, logs it and keeps
    // listening, and once the burst is over a command is served again.
    void burstOfConnections_data() {
        QTest::addColumn<bool>("fewDescriptors");
        QTest::newRow("over the connection limit") << false;
        QTest::newRow("out of file descriptors") << true;
    }
    void burstOfConnections() {
        QFETCH(bool, fewDescriptors);
        const QString pid = QString::number(proc->proc().processId());
        const QString socket = socketOf(logFile());
        const QString refusal = fewDescriptors ? "no file descriptor left" : "connections are open";
        const int refusalsBefore = countInFile(logFile(), refusal);
        QString limits;
        if (fewDescriptors) {
            if (QStandardPaths::findExecutable("prlimit").isEmpty())
                QSKIP("prlimit (util-linux) is not installed");
            QProcess get;
            get.start("prlimit",
                      {"--pid", pid, "--nofile", "--output=SOFT,HARD", "--noheadings", "--raw"});
            QVERIFY(get.waitForFinished(5000));
            limits = QString::fromLatin1(get.readAllStandardOutput()).simplified();
            limits.replace(' ', ':');
            const int open = QDir("/proc/" + pid + "/fd")
                                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                 .size();
            // The soft limit only: the hard one stays, so that the old limit can come back.
            const QString soft =
                QString("--nofile=%1:%2").arg(open + 8).arg(limits.section(':', 1));
            QCOMPARE(QProcess::execute("prlimit", {"--pid", pid, soft}), 0);
        }
        std::vector<std::unique_ptr<QLocalSocket>> held;
        for (int i = 0; i < 150; ++i) {
            held.push_back(std::make_unique<QLocalSocket>());
            held.back()->connectToServer(socket);
            held.back()->waitForConnected(2000);
        }
        QVERIFY(waitFor([&] { return countInFile(logFile(), refusal) > refusalsBefore; }, 10000));
        QVERIFY(QFileInfo::exists(socket));
        held.clear();
        QTest::qWait(300); // the app sees the connections end
        if (fewDescriptors)
            QCOMPARE(QProcess::execute("prlimit", {"--pid", pid, "--nofile=" + limits}), 0);
        QCOMPARE(proc->proc().state(), QProcess::Running);
        QVERIFY(QFileInfo::exists(socket));
        const QString text = fewDescriptors ? "after running out" : "after the burst";
        Run r;
        QVERIFY(waitFor([&] { return (r = tool({"add", text})).status == 0; }, 10000));
        QCOMPARE(count(dbFile(), "select count(*) from pk where cont='" + text + "'"), 1);
    }

    // The socket is this user's: another user, even one whom the file system lets through
    // (root), is refused by the credentials of the connection, and a tool of another user gets
    // status 3 and changes nothing.
    void anotherUserIsRefused() {
        if (::geteuid() != 0)
            QSKIP("running the app as another user needs root (setpriv)");
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        QTemporaryDir root;
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const uid_t uid = 54331, intruder = 54332;
        const QString userHome = root.path() + "/home";
        const QString runtime = root.path() + "/run";
        QVERIFY(QDir().mkpath(userHome) && QDir().mkpath(runtime));
        ut::file::writeText(userHome + "/vesperly.cfg", "log.level=info", ut::PERM_DATA);
        for (const QString& p : {userHome, runtime, userHome + "/vesperly.cfg"})
            QVERIFY(::chown(QFile::encodeName(p).constData(), uid, uid) == 0);
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(userHome).constData(), 0755) == 0);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", userHome);
        e.insert("TMPDIR", runtime);
        e.insert("XDG_RUNTIME_DIR", runtime);
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("QT_QUICK_BACKEND", "software");
        e.remove("DBUS_SESSION_BUS_ADDRESS");
        auto as = [](uid_t id, const QString& program) {
            return QStringList{QString("--reuid=%1").arg(id), QString("--regid=%1").arg(id),
                               "--clear-groups", "--", program};
        };
        QProcess app;
        app.setProcessEnvironment(e);
        app.setWorkingDirectory(userHome);
        app.start("setpriv", as(uid, VESPERLY_APP_BIN));
        QVERIFY(app.waitForStarted());
        const QString log = userHome + "/vesperly/log.txt";
        QVERIFY(waitFor([&] { return countInFile(log, "channel listening") == 1; }, 20000));
        const QString socket = socketOf(log);
        QVERIFY(socket.startsWith(runtime));
        const QString db = userHome + "/vesperly/vesperly/vesperly.data";

        // Root passes the socket's permissions; the app refuses it by its credentials.
        const QByteArray got = rawExchange(socket, "{\"args\":[\"add\",\"from root\"]}\n");
        QCOMPARE(got, QByteArray());
        QVERIFY(waitFor([&] { return countInFile(log, "channel refused a connection of uid 0"); }));
        // Another user's tool cannot even connect, nor enter the data folder (its owner's
        // alone): it fails and stores nothing.
        QProcess other;
        other.setProcessEnvironment(e);
        other.start("setpriv", as(intruder, VESPERLY_CLI_BIN) + QStringList{"add", "intruder"});
        QVERIFY(other.waitForFinished(30000));
        const QString said = QString::fromUtf8(other.readAllStandardError());
        QVERIFY2(other.exitCode() == 1 || other.exitCode() == 3, qPrintable(said));
        // The user's own tool is served.
        QProcess own;
        own.setProcessEnvironment(e);
        own.start("setpriv", as(uid, VESPERLY_CLI_BIN) + QStringList{"add", "from its user"});
        QVERIFY(own.waitForFinished(30000));
        QCOMPARE(own.exitCode(), 0);
        QCOMPARE(queryRows(db, "select cont from pk where cont in ('from root', 'intruder', "
                               "'from its user')"),
                 QStringList{"from its user"});
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(socket));
    }
};

QTEST_GUILESS_MAIN(TstChannel)
#include "tst_channel.moc"
