/*
 * Checks the worker thread class Async and the ways its closures reach the GUI thread: ft.exec(),
 * which waits for the result, and sendMsg(), st() and invoke(), which queue a call. Semaphores and
 * short sleeps force the orderings under test. The test function itself runs on the GUI thread, so
 * whatever is queued for that thread arrives only while the test runs the event loop.
 */
#include "core/async.h"

#include <QCoreApplication>
#include <QtTest>

#include <atomic>

// Receives deliveries the way a QML object does: invokable methods taking QVariants.
class Receiver : public QObject {
    Q_OBJECT
public:
    // One entry per call, the method name first and then its arguments, so that a single list
    // shows both order and values.
    QList<QVariantList> calls;
    Q_INVOKABLE void onCallback(const QVariant& id, const QVariant& v) {
        calls << QVariantList{"onCallback", id, v};
    }
    Q_INVOKABLE void setStat(const QVariant& code, const QVariant& text) {
        calls << QVariantList{"setStat", code, text};
    }
    Q_INVOKABLE void pushThree(const QVariant& a, const QVariant& b, const QVariant& c) {
        calls << QVariantList{"pushThree", a, b, c};
    }
    Q_INVOKABLE void onDone() { calls << QVariantList{"onDone"}; }
};

class TstAsync : public QObject {
    Q_OBJECT
private slots:
    void runsInOrderAndQueuedBeforeStart() {
        Async w("t1");
        QStringList seen;
        QMutex m;
        for (int i = 0; i < 100; ++i)
            w.exe([&, i] {
                QMutexLocker l(&m);
                seen << QString::number(i);
            });
        // Gives a worker that ran closures too early the time to show it; without the pause the
        // check could pass by luck.
        QThread::msleep(20);
        QVERIFY(seen.isEmpty());
        w.start();
        QVERIFY(w.finish(5000));
        QStringList want;
        for (int i = 0; i < 100; ++i)
            want << QString::number(i);
        // The list is read without the mutex because finish() has returned and no closure is left
        // to write to it.
        QCOMPARE(seen, want);
        w.close();
        QVERIFY(w.wait(2000));
    }

    void closeDropsQueuedClosures() {
        Async w("t2");
        std::atomic<int> ran{0};
        QSemaphore started, release;
        w.exe([&] {
            started.release();
            release.acquire();
            ++ran;
        });
        for (int i = 0; i < 10; ++i)
            w.exe([&] { ++ran; });
        w.start();
        // Makes sure the first closure is already running. If close() came before that, it could
        // be dropped as well and the count would be 0 instead of 1.
        started.acquire();
        w.close(); // the running closure finishes, the ten queued never run
        // A closure handed over after close() is dropped too, so of twelve closures one runs.
        w.exe([&] { ++ran; });
        release.release();
        QVERIFY(w.wait(2000));
        QCOMPARE(ran.load(), 1);
    }

    void drainWaitsWhileProgressingAndGivesUpWhenStuck() {
        Async w("t5");
        w.start();
        std::atomic<int> ran{0};
        // 40 closures of 20 ms: 800 ms in all, far above the 100 ms stall bound.
        for (int i = 0; i < 40; ++i)
            w.exe([&] {
                QThread::msleep(20);
                ++ran;
            });
        // The bound applies to the time without progress, not to the total: each closure takes
        // about 20 ms, well within 100.
        QVERIFY(w.drain(100));
        QCOMPARE(ran.load(), 40);

        QSemaphore release;
        w.exe([&] { release.acquire(); });
        w.exe([&] { ++ran; });
        QVERIFY(!w.drain(100)); // stuck: gives up instead of waiting forever
        // Giving up removes nothing from the queue. Once released, the blocked closure ends and
        // the next one raises the count from 40 to 41.
        release.release();
        QVERIFY(w.finish(2000));
        QCOMPARE(ran.load(), 41);
        w.close();
        w.wait();
    }

    void transferWaitsForGuiThread() {
        std::atomic<bool> ranOnGui{false}, returnedAfter{false};
        ft.exec([&] { ranOnGui = QThread::currentThread() == qApp->thread(); });
        QVERIFY(ranOnGui); // direct on the GUI thread

        ranOnGui = false;
        Async w("t3");
        w.start();
        std::atomic<bool> done{false};
        w.exe([&] {
            // The flag is set only after a 50 ms sleep. If exec() returned without waiting,
            // returnedAfter would copy the old false.
            ft.exec([&] {
                QThread::msleep(50);
                ranOnGui = QThread::currentThread() == qApp->thread();
            });
            returnedAfter = ranOnGui.load();
            done = true;
        });
        // This wait keeps the event loop turning, which the transferred closure needs in order to
        // run on this thread. A plain blocking wait would hold up both threads.
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QVERIFY(returnedAfter);
        w.close();
        w.wait();
    }

    void deliveriesKeepOrderAndDropDeadTargets() {
        Receiver root;
        // sendMsg() and st() name no receiver and go to the root object, while invoke() names its
        // own.
        setRootObject(&root);
        auto* target = new Receiver;
        Async w("t4");
        w.start();
        QVariantMap m{{"id", 7u}, {"name", "x"}};
        w.exe([&] {
            sendMsg(3u, m);
            sendMsg(4u, QStringLiteral("text"));
            st(1, QString());
            invoke(target, "pushThree", {1, "two", QVariantList{3}});
            invoke(target, "onDone");
        });
        QVERIFY(w.finish(2000));
        QTRY_COMPARE(root.calls.size(), 3);
        QCOMPARE(root.calls[0], (QVariantList{"onCallback", 3u, m}));
        // Comparing QVariants converts between number types, so 3 would equal 3u above; the type
        // needs a check of its own.
        QCOMPARE(root.calls[0][1].type(), QVariant::UInt);
        QCOMPARE(root.calls[1], (QVariantList{"onCallback", 4u, "text"}));
        QCOMPARE(root.calls[2], (QVariantList{"setStat", 1u, QString()}));
        QTRY_COMPARE(target->calls.size(), 2);
        QCOMPARE(target->calls[0], (QVariantList{"pushThree", 1, "two", QVariantList{3}}));
        QCOMPARE(target->calls[1], QVariantList{"onDone"});

        // A target deleted before its answer arrives is skipped, not called.
        w.exe([&] { invoke(target, "onDone"); });
        QVERIFY(w.finish(2000)); // queued for the GUI thread, which has not run it yet
        delete target;
        // Runs what is still queued. The pending call must notice that its target is gone, or it
        // would reach freed memory.
        QCoreApplication::processEvents();
        // The root is a local object and must be unset before it goes out of scope.
        setRootObject(nullptr);
        w.close();
        w.wait();
    }
};

QTEST_MAIN(TstAsync)
#include "tst_async.moc"
