// VESPERLY_TEST_SERIAL: starts app instances that share the single-instance key.
// Start-up between real processes: the single-instance guard, the hand-off file, the data paths.
#include "core/cfg.h"
#include "core/sm.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDir>
#include <QtTest>

#include <csignal>

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    void secondStartHandsOff_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("act");
        QTest::newRow("two files")
            << QStringList{"/tmp/a b.vy", "/tmp/二.vy"} << "/tmp/a b.vy\n/tmp/二.vy\n";
        QTest::newRow("no arguments") << QStringList{} << "";
    }
    void secondStartHandsOff() {
        QFETCH(QStringList, args);
        QFETCH(QString, act);
        TestHome home;
        home.enter();
        SM first; // this process holds the guard, as a running instance does
        QVERIFY(first.createShareMemory());
        AppProcess second(home, args);
        QVERIFY(second.proc().waitForFinished(20000));
        QCOMPARE(second.proc().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.proc().exitCode(), 255);
        const QString actFile = home.baseDir() + "/tmp/act";
        QCOMPARE(QString::fromUtf8(ut::file::toByteArray(actFile)), act);
        QCOMPARE(fileMode(actFile), 0644);
        // No database or worker in a second instance.
        QVERIFY(!ut::file::exists(home.baseDir() + "/vesperly.data"));
        first.close();
    }

    void unwritableHandOffStillEnds() {
        TestHome home;
        QDir().mkpath(home.baseDir());
        ut::file::writeText(home.baseDir() + "/tmp", "a file where the folder should be",
                            ut::PERM_DATA);
        home.enter();
        SM first;
        QVERIFY(first.createShareMemory());
        AppProcess second(home, {"x.vy"});
        QVERIFY(second.proc().waitForFinished(20000));
        QCOMPARE(second.proc().exitCode(), 255);
        first.close();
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
