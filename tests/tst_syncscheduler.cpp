// When the app runs a sync round: after local changes have settled, when another computer's
// files arrive in the folder, by polling, and less often while rounds fail.
#include "features/sync/scheduler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// A round and a count of local changes as the test wants them: a round ends after roundMs with
// `ok`; the count is whatever `pending` holds.
struct Fake {
    int pending = 0;
    bool ok = true;
    int skipped = 0;
    int roundMs = 10;
    // How long after it is taken a count is told.
    int countLag = 0;
    int running = 0;
    int overlapping = 0;
    QList<qint64> startedAt;
    QElapsedTimer clock;
    // Counts asked while a round runs, answered once it ends.
    QList<std::function<void(int)>> countsWaiting;
    // The rounds' and counts' timers go with the fake.
    QObject context;

    Fake() { clock.start(); }

    SyncScheduler::RunRound run() {
        return [this](std::function<void(bool, int)> done) {
            startedAt << clock.elapsed();
            if (++running > 1)
                ++overlapping;
            QTimer::singleShot(roundMs, &context, [this, done] {
                --running;
                // A round that succeeds has written what was pending.
                if (ok)
                    pending = 0;
                done(ok, skipped);
                // The counts asked meanwhile waited for the round, as on the database worker.
                for (const auto& answer : std::exchange(countsWaiting, {}))
                    tell(answer);
            });
        };
    }
    SyncScheduler::CountPending count() {
        return [this](std::function<void(int)> done) {
            if (running > 0)
                countsWaiting << done;
            else
                tell(done);
        };
    }
    // A count is taken at once and told countLag later.
    void tell(const std::function<void(int)>& done) {
        QTimer::singleShot(countLag, &context, [done, n = pending] { done(n); });
    }
};

SyncScheduler::Timing fast() {
    SyncScheduler::Timing t;
    t.pendingCheckMs = 20;
    t.localDelayMs = 200;
    t.maxDelayMs = 100000;
    t.remoteDelayMs = 50;
    t.pollMs = 100000;
    t.retryMs = 100;
    return t;
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool touch(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

} // namespace

class TstSyncScheduler : public QObject {
    Q_OBJECT
private slots:
    // Changes that keep coming get one round, once they have stopped for the delay; a stream
    // that never stops still gets one after the longest delay.
    void localChangesSettleFirst() {
        QTemporaryDir dir;
        Fake f;
        SyncScheduler s(f.run(), f.count(), fast());
        s.setFolder(dir.path(), "me");
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() == 1 && !s.running(); }));

        QElapsedTimer t;
        t.start();
        qint64 lastChange = 0;
        while (t.elapsed() < 600) { // a change every 50 ms, for 600 ms
            ++f.pending;
            lastChange = f.clock.elapsed();
            spin(50);
            QCOMPARE(f.startedAt.size(), 1);
        }
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() == 2; }, 2000));
        QVERIFY2(f.startedAt.last() - lastChange >= 150,
                 qPrintable(QString::number(f.startedAt.last() - lastChange)));
        spin(400);
        QCOMPARE(f.startedAt.size(), 2); // nothing pending: no more rounds

        SyncScheduler::Timing capped = fast();
        capped.maxDelayMs = 300;
        Fake g;
        SyncScheduler c(g.run(), g.count(), capped);
        c.setFolder(dir.path(), "me");
        QVERIFY(QTest::qWaitFor([&] { return g.startedAt.size() == 1 && !c.running(); }));
        t.restart();
        while (g.startedAt.size() < 2 && t.elapsed() < 3000) {
            ++g.pending;
            spin(30);
        }
        QCOMPARE(g.startedAt.size(), 2);
        QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
    }

    // A count taken just before a round and told while it runs brings no round of its own: the
    // round writes what was counted.
    void countToldDuringARoundBringsNoRound() {
        QTemporaryDir dir;
        Fake f;
        f.countLag = 100;
        SyncScheduler s(f.run(), f.count(), fast());
        s.setFolder(dir.path(), "me");
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() == 1 && !s.running(); }));
        f.roundMs = 200;
        f.pending = 3;
        // Counted, then written by the round that the settled count brings (about 300 ms on).
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() == 2; }, 2000));
        QVERIFY(QTest::qWaitFor([&] { return !s.running(); }, 2000));
        spin(600);
        QCOMPARE(f.pending, 0);
        QCOMPARE(f.startedAt.size(), 2);
    }

    // A file arriving in another device's folder, or a new device's folder, brings a round;
    // this device's own folder is not watched. A round asked for while one runs follows it,
    // never beside it.
    void arrivingFilesBringARound() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("devices/me"));
        QVERIFY(QDir(dir.path()).mkpath("devices/laptop"));
        Fake f;
        f.roundMs = 150;
        SyncScheduler s(f.run(), f.count(), fast());
        s.setFolder(dir.path(), "me");
        const QString devices = dir.path() + "/devices";
        QVERIFY(s.watched().contains(devices + "/laptop"));
        QVERIFY(!s.watched().contains(devices + "/me"));
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() == 1 && !s.running(); }));

        QVERIFY(touch(devices + "/laptop/00000001.chg"));
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() == 2; }, 3000));
        // While that round runs, two more files: one round after it, not two, not at once.
        QVERIFY(touch(devices + "/laptop/00000002.chg"));
        spin(70);
        QVERIFY(touch(devices + "/laptop/00000003.chg"));
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() == 3 && !s.running(); }, 3000));
        spin(300);
        QCOMPARE(f.startedAt.size(), 3);
        QCOMPARE(f.overlapping, 0);

        QVERIFY(touch(devices + "/me/00000001.chg"));
        spin(300);
        QCOMPARE(f.startedAt.size(), 3);

        QVERIFY(QDir(devices).mkdir("desktop"));
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() == 4 && !s.running(); }, 3000));
        QVERIFY(s.watched().contains(devices + "/desktop"));
        QVERIFY(touch(devices + "/desktop/00000001.chg"));
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() == 5; }, 3000));

        // While a round runs, what it writes itself (an image) brings no round after it; a new
        // device's folder made meanwhile does, though no event will tell of its files.
        QVERIFY(QTest::qWaitFor([&] { return !s.running(); }));
        QVERIFY(QDir(dir.path()).mkpath("blobs"));
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() == 6 && !s.running(); }, 3000));
        s.now();
        QVERIFY(s.running());
        QVERIFY(touch(dir.path() + "/blobs/ab12"));
        QVERIFY(QTest::qWaitFor([&] { return !s.running(); }, 3000));
        spin(300);
        QCOMPARE(f.startedAt.size(), 7);
        s.now();
        QVERIFY(QDir(devices).mkpath("phone"));
        QVERIFY(touch(devices + "/phone/00000001.chg"));
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() >= 8 && !s.running(); }, 3000));
        QVERIFY(s.watched().contains(devices + "/phone"));
        spin(300);
        const int rounds = f.startedAt.size();

        // Turned off: nothing is watched and nothing runs any more.
        QVERIFY(QTest::qWaitFor([&] { return !s.running(); }));
        s.setFolder(QString(), QString());
        QVERIFY(s.watched().isEmpty());
        QVERIFY(touch(devices + "/desktop/00000002.chg"));
        f.pending = 3;
        spin(400);
        QCOMPARE(f.startedAt.size(), rounds);
    }

    // A round that fails (the folder on an unmounted share) is tried again later and later,
    // not at every check of the waiting changes; the poll runs rounds on its own.
    void failuresBackOff() {
        QTemporaryDir dir;
        Fake f;
        f.ok = false;
        SyncScheduler::Timing t = fast();
        t.retryMs = 100;
        t.pollMs = 800;
        SyncScheduler s(f.run(), f.count(), t);
        f.pending = 5;
        s.setFolder(dir.path(), "me");
        // The rounds begun in a span of the fake's clock: a loaded machine can spin past it, so
        // the most rounds are counted in the span and the fewest in all.
        auto begunIn = [&f](qint64 from, qint64 to) {
            return int(std::count_if(f.startedAt.begin(), f.startedAt.end(),
                                     [from, to](qint64 at) { return at >= from && at < to; }));
        };
        spin(1000);
        // Retries after 100, 200, 400 ms (about 700 ms), then the poll's interval.
        QVERIFY2(f.startedAt.size() >= 3, qPrintable(QString::number(f.startedAt.size())));
        QVERIFY2(begunIn(0, 1000) <= 6, qPrintable(QString::number(begunIn(0, 1000))));
        const int gap = int(f.startedAt.at(2) - f.startedAt.at(1));
        QVERIFY2(gap >= 150, qPrintable(QString::number(gap)));

        // Working again: a new change gets its round after the delay, as before.
        f.ok = true;
        QVERIFY(QTest::qWaitFor([&] { return f.pending == 0 && !s.running(); }, 3000));
        const int before = f.startedAt.size();
        const qint64 since = f.clock.elapsed();
        spin(900); // one poll
        QVERIFY(f.startedAt.size() >= before + 1);
        QVERIFY2(begunIn(since, since + 900) <= 2,
                 qPrintable(QString::number(begunIn(since, since + 900))));
    }

    // A round that left files for later (an image not yet arrived) runs again soon.
    void leftFilesAreReadAgain() {
        QTemporaryDir dir;
        Fake f;
        f.skipped = 1;
        SyncScheduler s(f.run(), f.count(), fast());
        s.setFolder(dir.path(), "me");
        QVERIFY(QTest::qWaitFor([&] { return f.startedAt.size() >= 2; }, 2000));
        f.skipped = 0;
        QVERIFY(QTest::qWaitFor([&] { return !s.running(); }));
        const int n = f.startedAt.size();
        spin(500);
        QVERIFY(f.startedAt.size() <= n + 1);
    }
};

QTEST_GUILESS_MAIN(TstSyncScheduler)
#include "tst_syncscheduler.moc"
