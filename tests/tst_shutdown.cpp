// Shutdown lets the database worker finish the writes already queued, then closes the database
// on that worker. The shutting-down process is this test binary run again as a child, since
// the facade's close ends the process.
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "store/envdao.h"
#include "store/pkdao.h"
#include "testenv.h"

#include <QtTest>

namespace {

// Far more than a loaded machine writes in the drain's stall bound (each write is a transaction
// of its own): close waits as long as the writes make progress.
constexpr int WRITES = 300;

// The child: the start-up's database road, a queue of writes, then close at once.
int child() {
    initCfg();
    initPath();
    initLog();
    startWorkers();
    for (int i = 0; i < WRITES; ++i) {
        DB_Async.exe([i] {
            // A job that needs the GUI thread, as copying to the clipboard does.
            if (i == 0)
                ft.exec([] {});
            envDao.set(QStringLiteral("k%1").arg(i), QString::number(i));
            PK pk;
            pk.cid = 1;
            pk.cont = QStringLiteral("queued %1").arg(i);
            pkDao.add(&pk);
        });
    }
    App().close(0);
    return 1; // close never returns
}

// The child of the removal cases: start as the app does, close at once.
int closingChild() {
    initCfg();
    initPath();
    initLog();
    startWorkers();
    App().close(0);
    return 1;
}

} // namespace

class TstShutdown : public QObject {
    Q_OBJECT
private slots:
    void queuedWritesSurviveClose() {
        TestHome home;
        QProcess p;
        p.setProcessEnvironment(home.env());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), {"--child"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString file = home.baseDir() + "/vesperly.data";
        QCOMPARE(queryRows(file, "select count(*) from env").value(0).toInt(), WRITES);
        QCOMPARE(
            queryRows(file, "select count(*) from pk where cont like 'queued %'").value(0).toInt(),
            WRITES);
        QVERIFY(!QFile::exists(home.baseDir() + "/tmp"));
    }

    // Quitting removes the temporary folders, and never anything outside the data folder: not
    // through a configured user name that climbs out of it, nor through a link.
    void nothingOutsideTheDataFolderIsRemoved_data() {
        QTest::addColumn<QString>("cfgText");
        QTest::addColumn<bool>("tmpIsLink");
        QTest::newRow("user=..") << "user=.." << false;
        QTest::newRow("user=../..") << "user=../.." << false;
        QTest::newRow("user=a/../..") << "user=a/../.." << false;
        QTest::newRow("tmp is a link out") << "" << true;
    }
    void nothingOutsideTheDataFolderIsRemoved() {
        QFETCH(QString, cfgText);
        QFETCH(bool, tmpIsLink);
        TestHome home;
        const QString outside = home.path() + "/tmp";
        QVERIFY(QDir().mkpath(outside + "/sub"));
        QFile keep(outside + "/sub/keepme");
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        if (!cfgText.isEmpty())
            home.writeCfg(cfgText);
        if (tmpIsLink) {
            QVERIFY(QDir().mkpath(home.baseDir()));
            QVERIFY(QFile::link(outside, home.baseDir() + "/tmp"));
        }
        QProcess p;
        p.setProcessEnvironment(home.env());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), {"--close"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QFile::exists(outside + "/sub/keepme"));
        if (!tmpIsLink) {
            // The default user's folder took the data, and the log says why.
            QVERIFY(QFile::exists(home.baseDir() + "/vesperly.data"));
            QCOMPARE(countInFile(home.path() + "/vesperly/log.txt", "is no plain folder name"), 1);
        }
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication a(argc, argv);
        return child();
    }
    if (argc > 1 && qstrcmp(argv[1], "--close") == 0) {
        QCoreApplication a(argc, argv);
        return closingChild();
    }
    QCoreApplication a(argc, argv);
    TstShutdown t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_shutdown.moc"
