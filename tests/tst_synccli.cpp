// VESPERLY_TEST_SERIAL: one case runs the app, which holds the single-instance key.
// The sync folder through the tool and the running app: `sync status` and `sync now` on two
// homes sharing one folder, the folders that cannot be one, and the app that watches the folder,
// writes its own changes soon after they happen and reports a failure once.
#include "testenv.h"
#include "util/ut.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Run = CliRun;

Run cli(const TestHome& home, const QStringList& args) {
    return runCli(home.env(), args);
}

QJsonObject json(const Run& r) {
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// The texts of the first collection's items.
QStringList texts(const TestHome& home) {
    const Run r = cli(home, {"--json", "items", "1"});
    QStringList t;
    for (const QJsonValue& v : QJsonDocument::fromJson(r.out.toUtf8()).array())
        t << v.toObject()["simple_cont"].toString();
    return t;
}

QString deviceOf(const TestHome& home) {
    return json(cli(home, {"--json", "sync", "status"}))["device"].toString();
}

} // namespace

class TstSyncCli : public QObject {
    Q_OBJECT
private slots:
    // Off, the status says how to turn it on and a round is refused; a folder that is or holds
    // the data folder is refused with the reason; a subcommand that does not exist is a usage
    // error.
    void folderRules() {
        TestHome home;
        Run r = cli(home, {"sync", "status"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("sync is off") && r.out.contains("sync_dir"), qPrintable(r.out));
        QCOMPARE(json(cli(home, {"--json", "sync", "status"}))["on"].toBool(), false);
        r = cli(home, {"sync", "now"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("sync is off"), qPrintable(r.err));
        QCOMPARE(cli(home, {"sync", "later"}).status, 2);
        QCOMPARE(cli(home, {"sync"}).status, 2);

        const QString data = home.baseDir();
        const struct {
            const char* name;
            QString dir;
            const char* says;
        } refused[] = {{"the data folder", data, "data folder"},
                       {"inside it", data + "/imgs/sync", "data folder"},
                       {"holding it", home.path(), "contains the data folder"}};
        for (const auto& c : refused) {
            home.writeCfg("sync_dir=" + c.dir + "\n");
            r = cli(home, {"sync", "now"});
            QVERIFY2(r.status == 1, c.name);
            QVERIFY2(r.err.contains(QLatin1String(c.says)), qPrintable(c.name + (": " + r.err)));
            r = cli(home, {"--json", "sync", "status"});
            QCOMPARE(r.status, 0);
            QVERIFY2(json(r)["problem"].toString().contains(QLatin1String(c.says)),
                     qPrintable(r.out));
            QVERIFY(!QDir(data + "/imgs/sync/devices").exists());
        }
    }

    // Two homes on one folder (as a sync tool keeps it): what one writes, the other applies,
    // and the status names the device it came from and when.
    void twoHomesShareAFolder() {
        TestHome laptop, desktop;
        QTemporaryDir shared;
        laptop.writeCfg("sync_dir=" + shared.path() + "\n");
        desktop.writeCfg("sync_dir=" + shared.path() + "\n");
        QCOMPARE(cli(laptop, {"add", "From the laptop"}).status, 0);
        Run r = cli(laptop, {"--json", "sync", "now"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY(json(r)["written"].toInt() > 0);
        QVERIFY(!texts(desktop).contains("From the laptop"));

        r = cli(desktop, {"sync", "now"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith("applied ") && !r.out.startsWith("applied 0,"),
                 qPrintable(r.out));
        QVERIFY(texts(desktop).contains("From the laptop"));

        const QString laptopId = deviceOf(laptop);
        QVERIFY(!laptopId.isEmpty());
        r = cli(desktop, {"--json", "sync", "status"});
        const QJsonObject st = json(r);
        QCOMPARE(st["on"].toBool(), true);
        QCOMPARE(st["folder"].toString(), shared.path());
        QVERIFY(st["device"].toString() != laptopId);
        QCOMPARE(st["last_error"].toString(), QString());
        QVERIFY(!st["last_sync"].toString().isEmpty());
        const QJsonArray devices = st["devices"].toArray();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].toObject()["id"].toString(), laptopId);
        QVERIFY(!devices[0].toObject()["seen"].toString().isEmpty());
        r = cli(desktop, {"sync", "status"});
        QVERIFY2(r.out.contains("folder      " + shared.path()) && r.out.contains(laptopId),
                 qPrintable(r.out));
    }

    // The running app applies what arrives without being asked, writes its own changes (also
    // those the tool hands it) a few seconds after they happen, runs a forwarded `sync now`, and
    // says a failure once, however often it recurs.
    void theAppFollowsTheFolder() {
        TestHome laptop, desktop;
        QTemporaryDir shared;
        laptop.writeCfg("sync_dir=" + shared.path() + "\n");
        desktop.writeCfg("log.level=info\nsync_dir=" + shared.path() + "\n");
        AppProcess running(desktop);
        const QString log = desktop.path() + "/vesperly/log.txt";
        QVERIFY(running.waitForLog(log, "channel listening"));
        QVERIFY(running.waitForLog(log, "vesperly started"));

        QCOMPARE(cli(laptop, {"add", "Arrives by itself"}).status, 0);
        QCOMPARE(cli(laptop, {"sync", "now"}).status, 0);
        QVERIFY(waitFor([&] { return texts(desktop).contains("Arrives by itself"); }, 20000));

        // Handed to the app by the tool, written by the app on its own.
        QCOMPARE(cli(desktop, {"add", "Written by the app"}).status, 0);
        QVERIFY(waitFor(
            [&] {
                cli(laptop, {"sync", "now"});
                return texts(laptop).contains("Written by the app");
            },
            30000));

        Run r = cli(desktop, {"--json", "sync", "now"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(countInFile(log, "channel command sync status 0"), 1);

        // The folder turns into a file (a share that went away): every round fails the same way.
        QVERIFY(QDir(shared.path()).removeRecursively());
        QFile blocker(shared.path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        for (int i = 0; i < 3; ++i) {
            r = cli(desktop, {"sync", "now"});
            QCOMPARE(r.status, 1);
            QVERIFY(!r.err.isEmpty());
        }
        QCOMPARE(cli(desktop, {"add", "While the folder is gone"}).status, 0);
        QTest::qWait(6000); // the delayed write after the change fails too
        QCOMPARE(countInFile(log, "sync failed:"), 1);
        QCOMPARE(running.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TstSyncCli)
#include "tst_synccli.moc"
