// Two computers in one: two homes whose sync folders two real Syncthing instances keep in step
// over 127.0.0.1. Both homes are changed through the tool (items, an image, the same Kindle
// clippings file on both, an encryption), `vesperly-cli sync now` runs on each while Syncthing
// carries the files, and in the end both show the same records. Skipped without syncthing.
#include "core/cfg.h"
#include "core/startup.h"
#include "features/sync/sync.h"
#include "store/sqlite_manager.h"
#include "syncthing.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Run = CliRun;

Run cli(const TestHome& home, const QStringList& args, const QByteArray& input = {}) {
    return runCli(home.env(), args, input);
}

// The canonical dump of a home, read through this process's own connection to its database.
QString dumpOf(const TestHome& home) {
    db.close();
    cfg.data_dir = home.path();
    cfg.computePaths();
    if (!openDatabase(home.path() + QStringLiteral("/no-res"), false))
        return QStringLiteral("(cannot open %1)").arg(cfg.db_file);
    const QString d = syncfolder::dump(cfg.base_dir);
    db.close();
    return d;
}

} // namespace

class TstSyncthing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (SyncthingPair::program().isEmpty())
            QSKIP("syncthing is not installed (Debian package \"syncthing\"): the test with a "
                  "real file-sync tool is skipped");
    }

    void twoHomesConvergeThroughSyncthing() {
        QTemporaryDir root;
        SyncthingPair pair;
        QString why;
        QVERIFY2(pair.start(root.path(), &why), qPrintable(why));
        QVERIFY2(pair.waitConnected(60000, &why), qPrintable(why));
        // The pair carries files at all, before anything of Vesperly's.
        {
            QFile probe(pair.folder(0) + "/probe.txt");
            QVERIFY(probe.open(QIODevice::WriteOnly));
            probe.write("through Syncthing");
        }
        QVERIFY2(pair.waitInStep(60000, &why), qPrintable(why));
        QVERIFY(QFile::exists(pair.folder(1) + "/probe.txt"));
        QVERIFY(QFile::remove(pair.folder(1) + "/probe.txt"));
        QVERIFY2(pair.waitInStep(60000, &why), qPrintable(why));

        TestHome laptop, desktop;
        laptop.writeCfg("sync_dir=" + pair.folder(0) + "\n");
        desktop.writeCfg("sync_dir=" + pair.folder(1) + "\n");
        const QString clippings = QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/en-us.txt");
        const QString picture = root.path() + "/picture.png";
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(QColor(20, 120, 200));
        QVERIFY(img.save(picture));

        Run r = cli(laptop, {"add", "Written on the laptop"});
        QVERIFY2(r.status == 0, qPrintable(QString::number(r.status) + " " + r.err));
        const QString laptopItem = r.out.trimmed();
        QCOMPARE(cli(laptop, {"add", "--image", picture, "A picture from the laptop"}).status, 0);
        QCOMPARE(cli(laptop, {"import-kindle", clippings}).status, 0);
        QCOMPARE(cli(desktop, {"add", "Written on the desktop"}).status, 0);
        QCOMPARE(cli(desktop, {"import-kindle", clippings}).status, 0);
        // The desktop applies the laptop's changes in its first round or, when Syncthing had
        // not carried them yet, in the next.
        int applied = 0;
        for (const TestHome* h : {&laptop, &desktop}) {
            r = cli(*h, {"--json", "sync", "now"});
            QVERIFY2(r.status == 0, qPrintable(r.err));
            if (h == &desktop)
                applied += QJsonDocument::fromJson(r.out.toUtf8()).object()["applied"].toInt();
        }
        QVERIFY2(pair.waitInStep(90000, &why), qPrintable(why));
        r = cli(desktop, {"--json", "sync", "now"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        applied += QJsonDocument::fromJson(r.out.toUtf8()).object()["applied"].toInt();
        QVERIFY2(applied > 0, qPrintable(r.out));

        // A change made after that travels back.
        r = cli(laptop, {"encrypt", laptopItem, "--password-stdin"}, "secret\n");
        QVERIFY2(r.status == 0, qPrintable(r.err));

        // Rounds on both until neither has anything to write or to apply.
        QString a, b;
        for (int i = 0; i < 5; ++i) {
            int moved = 0;
            for (const TestHome* h : {&laptop, &desktop}) {
                r = cli(*h, {"--json", "sync", "now"});
                QVERIFY2(r.status == 0, qPrintable(r.err));
                const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
                moved += o["applied"].toInt() + o["written"].toInt() + o["skipped"].toInt();
            }
            QVERIFY2(pair.waitInStep(90000, &why), qPrintable(why));
            if (moved == 0)
                break;
        }
        a = dumpOf(laptop);
        b = dumpOf(desktop);
        QVERIFY2(a == b, qPrintable(QStringLiteral("laptop:\n%1\ndesktop:\n%2").arg(a, b)));
        for (const char* text : {"Written on the desktop", "A picture from the laptop"})
            QVERIFY2(a.contains(QLatin1String(text)), text);
        QVERIFY(!a.contains("Written on the laptop")); // encrypted on the laptop, and so here

        // The tool on the other computer shows them, the clippings once, and the status names
        // the computer they came from.
        r = cli(desktop, {"--json", "sync", "status"});
        QCOMPARE(r.status, 0);
        const QJsonObject st = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(st["folder"].toString(), pair.folder(1));
        const QString laptopId =
            QJsonDocument::fromJson(cli(laptop, {"--json", "sync", "status"}).out.toUtf8())
                .object()["device"]
                .toString();
        QVERIFY(!laptopId.isEmpty());
        QVERIFY2(r.out.contains(laptopId), qPrintable(r.out));
        QCOMPARE(st["last_error"].toString(), QString());
        auto titles = [](const Run& run) {
            QStringList t;
            for (const QJsonValue& v : QJsonDocument::fromJson(run.out.toUtf8()).array())
                t << v.toObject()["name"].toString();
            t.sort();
            return t;
        };
        const QStringList here = titles(cli(desktop, {"--json", "books"}));
        QVERIFY(!here.isEmpty());
        QCOMPARE(here, titles(cli(laptop, {"--json", "books"})));
        QCOMPARE(here.size(), QSet<QString>(here.begin(), here.end()).size());
    }
};

QTEST_GUILESS_MAIN(TstSyncthing)
#include "tst_syncthing.moc"
