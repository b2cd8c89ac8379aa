// Start-up between real processes: the single-instance guard, the hand-off file, the data paths.
#include "core/cfg.h"
#include "core/sm.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDir>
#include <QtTest>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a process to its end and gives its exit code (-1 when it crashed or hung).
int runToEnd(QProcess& p, const QString& program, const QStringList& args) {
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QProcessEnvironment offscreen(QProcessEnvironment e) {
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    return e;
}

} // namespace

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    void secondStartHandsOff_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("act");
        QTest::newRow("two files")
            << QStringList{"/tmp/a b.vy", "/tmp/二.vy"} << "/tmp/a b.vy\n/tmp/二.vy\n";
        QTest::newRow("no arguments") << QStringList{} << "";
        QTest::newRow("pick") << QStringList{"--pick"} << "--pick\n";
        // Started in the folder "B" of the home: the running instance has a folder of its own.
        QTest::newRow("relative paths, URL as it is")
            << QStringList{"shared.vy", "../B/sub/../c d.vy", "file:///x/y.vy"}
            << "$HOME/B/shared.vy\n$HOME/B/c d.vy\nfile:///x/y.vy\n";
    }
    void secondStartHandsOff() {
        QFETCH(QStringList, args);
        QFETCH(QString, act);
        TestHome home;
        home.enter();
        act.replace("$HOME", home.path());
        SM first; // this process holds the guard, as a running instance does
        QVERIFY(first.createShareMemory());
        QVERIFY(QDir().mkpath(home.path() + "/B"));
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(home.path() + "/B")); // the second start inherits it
        AppProcess second(home, args);
        QDir::setCurrent(cwd);
        QVERIFY(second.proc().waitForFinished(20000));
        QCOMPARE(second.proc().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.proc().exitCode(), 0); // its work is handed off: done
        const QString actFile = home.baseDir() + "/tmp/act";
        QCOMPARE(QString::fromUtf8(ut::file::toByteArray(actFile)), act);
        QCOMPARE(fileMode(actFile), 0644);
        // No database or worker in a second instance.
        QVERIFY(!ut::file::exists(home.baseDir() + "/vesperly.data"));
    }

    // A second start that cannot leave its hand-off file says so and fails.
    void unwritableHandOffFails() {
        TestHome home;
        QDir().mkpath(home.baseDir());
        ut::file::writeText(home.baseDir() + "/tmp", "a file where the folder should be",
                            ut::PERM_DATA);
        home.enter();
        SM first;
        QVERIFY(first.createShareMemory());
        QProcess second;
        second.setProcessEnvironment(offscreen(home.env()));
        second.start(VESPERLY_APP_BIN, {"x.vy"});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(second.readAllStandardError().contains("cannot hand"),
                 "the second start says that it could not hand over");
    }

    // The guard belongs to the folder, whatever the path that names it, and is released on close.
    void guardFollowsTheDataFolder() {
        QTemporaryDir root;
        const QString a = root.path() + "/a", b = root.path() + "/b";
        QVERIFY(QDir().mkpath(a));
        QVERIFY(QFile::link(a, root.path() + "/link"));
        SM holder, other, third;
        QVERIFY(holder.createShareMemory(a));
        QVERIFY(!other.createShareMemory(a));
        QVERIFY(!other.createShareMemory(root.path() + "/link"));
        QVERIFY(third.createShareMemory(b)); // created on the way
        QCOMPARE(fileMode(b + "/vesperly.lock"), 0644);
        holder.close();
        QVERIFY(other.createShareMemory(a));
    }

    // A holder that crashes while a program it started (an editor, a viewer) lives on: the
    // program must not have inherited the lock and keep every later start out. The program
    // says when it runs: until its start is complete it still holds copies of all the holder's
    // descriptors, the lock's among them.
    void crashedHoldersChildKeepsNoLock() {
        QTemporaryDir root;
        const QString dir = root.path();
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            SM h;
            if (!h.createShareMemory(dir))
                ::_exit(1);
            int running[2];
            if (::pipe(running) != 0)
                ::_exit(2);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, running[1], STDOUT_FILENO);
            pid_t program = 0;
            char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                            const_cast<char*>("echo running; exec sleep 30"), nullptr};
            if (::posix_spawnp(&program, "sh", &actions, nullptr, argv, environ) != 0)
                ::_exit(2);
            ::close(running[1]);
            char c = 0;
            if (::read(running[0], &c, 1) != 1)
                ::_exit(3);
            const bool told = ::write(fds[1], &program, sizeof program) == sizeof program;
            ::_exit(told ? 0 : 3); // no release, as in a crash
        }
        ::close(fds[1]);
        pid_t program = 0;
        const bool spawned = ::read(fds[0], &program, sizeof program) == sizeof program;
        ::close(fds[0]);
        int status = -1;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        SM next;
        const bool free = next.createShareMemory(dir);
        if (spawned)
            ::kill(program, SIGKILL);
        QVERIFY(spawned);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(free);
    }

    void killedInstanceDoesNotBlockTheNext() {
        TestHome home;
        home.writeCfg("log.level=debug");
        const QString logFile = home.path() + "/vesperly/log.txt";
        {
            AppProcess a(home);
            QVERIFY(a.waitForLog(logFile, "vesperly started"));
            ::kill(static_cast<pid_t>(a.proc().processId()), SIGKILL);
            QVERIFY(a.proc().waitForFinished(5000));
        }
        AppProcess b(home);
        QVERIFY(b.waitForLog(logFile, "vesperly started", 2));
        QVERIFY(b.proc().state() == QProcess::Running);
        // A normal shutdown removes the temporary folders.
        QCOMPARE(b.terminate(), 0);
        QVERIFY(!ut::file::exists(home.baseDir() + "/tmp"));
        QVERIFY(!ut::file::exists(home.baseDir() + "/imgs/tmp"));
        QVERIFY(ut::file::exists(home.baseDir() + "/vesperly.data"));
    }

    // Another temporary folder is no other data: the app and the tool's writing commands
    // started with it are refused while the app runs on the same home.
    void sameDataFromAnotherTmpdirRefused() {
        TestHome home;
        home.writeCfg("log.level=info");
        AppProcess running(home);
        QVERIFY(running.waitForLog(home.path() + "/vesperly/log.txt", "vesperly started"));

        QTemporaryDir otherTmp;
        QProcessEnvironment env = offscreen(home.env());
        env.insert("TMPDIR", otherTmp.path());
        QProcess second;
        second.setProcessEnvironment(env);
        QCOMPARE(runToEnd(second, VESPERLY_APP_BIN, {"/x/a.vy"}), 0);
        QCOMPARE(QString::fromUtf8(ut::file::toByteArray(home.baseDir() + "/tmp/act")),
                 QStringLiteral("/x/a.vy\n"));
        QProcess tool;
        tool.setProcessEnvironment(env);
        QCOMPARE(runToEnd(tool, VESPERLY_CLI_BIN, {"add", "x"}), 3);
        QCOMPARE(running.terminate(), 0);
        QProcess after;
        after.setProcessEnvironment(env);
        QCOMPARE(runToEnd(after, VESPERLY_CLI_BIN, {"add", "x"}), 0);
    }

    // Two users of one machine, each with a home of their own and the same temporary folder,
    // both run the app at the same time.
    void twoUsersBothRun() {
        if (::geteuid() != 0)
            QSKIP("running the app as two users needs root (setpriv)");
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        QTemporaryDir root; // under the system's temporary folder, which others can enter
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const QString sharedTmp = root.path() + "/tmp";
        QVERIFY(QDir().mkpath(sharedTmp));
        QVERIFY(::chmod(QFile::encodeName(sharedTmp).constData(), 01777) == 0);

        struct User {
            uid_t uid;
            QString home;
            QProcess proc;
        };
        User users[2];
        for (int i = 0; i < 2; ++i) {
            User& u = users[i];
            u.uid = static_cast<uid_t>(54321 + i); // no account needed, only an id
            u.home = root.path() + QStringLiteral("/home%1").arg(i);
            const QString runtime = u.home + "/run";
            QVERIFY(QDir().mkpath(runtime));
            ut::file::writeText(u.home + "/vesperly.cfg", "log.level=info", ut::PERM_DATA);
            for (const QString& p : {u.home, runtime, u.home + "/vesperly.cfg"})
                QVERIFY(::chown(QFile::encodeName(p).constData(), u.uid, u.uid) == 0);
            QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);

            QProcessEnvironment e = offscreen(QProcessEnvironment::systemEnvironment());
            e.insert("HOME", u.home);
            e.insert("TMPDIR", sharedTmp);
            e.insert("XDG_RUNTIME_DIR", runtime);
            e.remove("DBUS_SESSION_BUS_ADDRESS"); // the test's bus is root's
            u.proc.setProcessEnvironment(e);
            u.proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            u.proc.setWorkingDirectory(u.home);
            u.proc.start("setpriv", {QStringLiteral("--reuid=%1").arg(u.uid),
                                     QStringLiteral("--regid=%1").arg(u.uid), "--clear-groups",
                                     "--", VESPERLY_APP_BIN});
            QVERIFY(u.proc.waitForStarted());
        }
        for (User& u : users) {
            const QString log = u.home + "/vesperly/log.txt";
            QElapsedTimer t;
            t.start();
            while (countInFile(log, "vesperly started") == 0 &&
                   u.proc.state() == QProcess::Running && t.elapsed() < 20000)
                QTest::qWait(50);
            QVERIFY2(countInFile(log, "vesperly started") == 1, qPrintable(u.home));
            QVERIFY(ut::file::exists(u.home + "/vesperly/vesperly/vesperly.data"));
        }
        for (User& u : users) {
            ::kill(static_cast<pid_t>(u.proc.processId()), SIGTERM);
            QVERIFY(u.proc.waitForFinished(10000));
            QCOMPARE(u.proc.exitCode(), 0);
        }
    }

    void configuredFoldersMoveData() {
        TestHome home;
        const QString other = home.path() + "/data=dir";
        home.writeCfg("log.level=debug\nuser=bob\ndata_dir=" + other);
        AppProcess a(home, {});
        const QString logFile = other + "/vesperly/log.txt";
        QVERIFY(a.waitForLog(logFile, "vesperly started"));
        const QString base = other + "/vesperly/bob";
        for (const QString& p :
             {base + "/vesperly.data", base + "/imgs", base + "/files", base + "/tmp"})
            QVERIFY2(ut::file::exists(p), qPrintable(p));
        QVERIFY(!ut::file::exists(home.path() + "/vesperly"));
        QVERIFY(countInFile(logFile, "start args 1 ") == 1);
        QCOMPARE(a.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
