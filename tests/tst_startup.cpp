// VESPERLY_TEST_SERIAL: starts app instances that share the single-instance key.
// Start-up between real processes: the single-instance guard, the hand-off file, the data paths.
#include "core/cfg.h"
#include "core/sm.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDir>
#include <QtTest>

#include <csignal>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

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

    // A killed instance leaves its segment behind. When its key files are gone too (a cleaned
    // temporary folder), new key files can get the same inodes and so the same key: the guard
    // must still see that nobody holds it.
    void staleSegmentOfRemovedKeyFiles() {
        TestHome home;
        home.enter();
        const QString tmp = QDir::tempPath();
        QVERIFY2(tmp.startsWith(home.path()), qPrintable(tmp)); // its files are removed below
        const QByteArray keyFile = QFile::encodeName(QSharedMemory(SM_FLAG).nativeKey());
        int id = -1;
        struct stat before;
        {
            // An instance that is killed: its segment stays with nobody attached.
            QSharedMemory killed(SM_FLAG);
            QVERIFY(killed.create(1));
            QCOMPARE(::stat(keyFile.constData(), &before), 0);
            id = ::shmget(::ftok(keyFile.constData(), 'Q'), 0, 0);
            QVERIFY(id != -1);
            void* extra = ::shmat(id, nullptr, SHM_RDONLY); // keeps the segment past detach()
            QVERIFY(extra != reinterpret_cast<void*>(-1));
            killed.detach();
            ::shmdt(extra);
        }
        for (const QString& f : QDir(tmp).entryList(QDir::Files))
            QVERIFY(QFile::remove(tmp + QLatin1Char('/') + f));

        SM guard;
        const bool first = guard.createShareMemory();
        struct stat after;
        const bool sameKey = ::stat(keyFile.constData(), &after) == 0 &&
                             (after.st_ino & 0xffff) == (before.st_ino & 0xffff);
        struct shmid_ds ds;
        const bool staleLeft = ::shmctl(id, IPC_STAT, &ds) == 0;
        if (staleLeft)
            ::shmctl(id, IPC_RMID, nullptr);
        guard.close();
        if (!sameKey && first)
            QSKIP("the file system gave the new key file another inode");
        QVERIFY(first);
        QVERIFY(!staleLeft);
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
