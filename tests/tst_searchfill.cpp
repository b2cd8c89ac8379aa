// An older file's text indexes are filled on the database worker, a step at a time, with the
// window's requests answered between the steps and the progress in its status area.
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "dblock.h"
#include "features/searchfill.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/searchindex.h"
#include "store/sqlite_manager.h"
#include "testenv.h"

#include <QSqlQuery>
#include <QtTest>

#include <functional>

class Root : public QObject {
    Q_OBJECT
public:
    QStringList stats;
    Q_INVOKABLE void setStat(const QVariant&, const QVariant& text) { stats << text.toString(); }
};

class TstSearchFill : public QObject {
    Q_OBJECT
    TestHome home;
    Root root;

private slots:
    void initTestCase() {
        home.enter();
        initPath();
        setRootObject(&root);
        initDB();
        DB_Async.start();
    }
    void cleanupTestCase() {
        QVERIFY(runOnDb([] { db.close(); }, 10000));
        setRootObject(nullptr);
    }

    void olderFileFilledBetweenRequests() {
        QVERIFY(runOnDb(
            [] {
                QVERIFY(db.transaction());
                for (int i = 0; i < 400; ++i) {
                    PK pk;
                    pk.cid = 1;
                    pk.cont = QStringLiteral("item %1 %2").arg(i).arg(i % 40 ? "plain" : "quokka");
                    pkDao.add(&pk);
                }
                QVERIFY(db.commit());
                // As a file from before the indexes: opened again, it gains them unfilled.
                QSqlQuery q;
                QVERIFY(q.exec("drop table pk_fts"));
                QVERIFY(q.exec("drop table note_fts"));
                QVERIFY(q.exec("drop table search_fill"));
                QVERIFY(openDatabase(QString(), false));
                QVERIFY(searchindex::pending(searchindex::Table::Items));
            },
            10000));
        fillSearchIndexes(40);
        // A request of the window, queued behind the first step, runs before the fill is done.
        bool answeredDuringFill = false;
        QVERIFY(runOnDb(
            [&] {
                answeredDuringFill = searchindex::pending(searchindex::Table::Items);
                QCOMPARE(pkDao.getPKList(QStringLiteral("quokka"), 1, 0).size(), 10);
            },
            10000));
        QVERIFY(answeredDuringFill);
        QTRY_VERIFY_WITH_TIMEOUT(root.stats.contains(QStringLiteral("Search index ready")), 20000);
        QVERIFY(root.stats.first().startsWith(QStringLiteral("Building the search index: ")));
        QVERIFY(runOnDb(
            [] {
                QVERIFY(searchindex::ready(searchindex::Table::Items));
                QVERIFY(
                    !searchindex::usableMatch(searchindex::Table::Items, QStringLiteral("quokka"))
                         .isEmpty());
                QCOMPARE(pkDao.getPKList(QStringLiteral("quokka"), 1, 0).size(), 10);
                QSqlQuery q;
                QVERIFY(q.exec("insert into pk_fts(pk_fts) values('integrity-check')"));
            },
            10000));
        // Nothing left to fill: no status line.
        const int told = root.stats.size();
        fillSearchIndexes(40);
        QVERIFY(runOnDb([] {}, 10000));
        QCoreApplication::processEvents();
        QCOMPARE(root.stats.size(), told);
    }

    // Rows written while the app runs are taken into the indexes on the worker, in batches, with
    // nothing in the status area; searches find them before and after.
    void writtenRowsAreIndexed() {
        QVERIFY(runOnDb(
            [] {
                QVERIFY(db.transaction());
                for (int i = 0; i < 300; ++i) {
                    PK pk;
                    pk.cid = 1;
                    pk.cont = QStringLiteral("later %1 %2").arg(i).arg(i % 30 ? "plain" : "wombat");
                    pkDao.add(&pk);
                }
                QVERIFY(db.commit());
                pkDao.updatePK(1, QStringLiteral("an edited wombat"), 0, 1);
                QVERIFY(searchindex::queued(searchindex::Table::Items) > 300);
                QCOMPARE(pkDao.getPKList(QStringLiteral("wombat"), 1, 0).size(), 11);
            },
            10000));
        const int told = root.stats.size();
        keepSearchIndexes(50, 40);
        QTRY_VERIFY_WITH_TIMEOUT(runOnDb([] {}, 10000) && queuedItems() == 0, 20000);
        QVERIFY(runOnDb(
            [] {
                QCOMPARE(pkDao.getPKList(QStringLiteral("wombat"), 1, 0).size(), 11);
                QSqlQuery q;
                QVERIFY(q.exec("insert into pk_fts(pk_fts) values('integrity-check')"));
                // A later write is taken in by the timer.
                PK pk;
                pk.cid = 1;
                pk.cont = QStringLiteral("one more wombat");
                pkDao.add(&pk);
            },
            10000));
        QTRY_VERIFY_WITH_TIMEOUT(runOnDb([] {}, 10000) && queuedItems() == 0, 20000);
        QCOMPARE(root.stats.size(), told);

        // While another program holds the file, the rounds leave the queue without waiting for
        // the lock (the window's requests would wait behind them); a round after it indexes.
        QVERIFY(runOnDb(
            [] {
                PK pk;
                pk.cid = 1;
                pk.cont = QStringLiteral("a locked wombat");
                pkDao.add(&pk);
            },
            10000));
        {
            DbLock lock(cfg.db_file, DbLock::Exclusive);
            QVERIFY(lock.held());
            QTest::qWait(300);
            QElapsedTimer t;
            t.start();
            QVERIFY(runOnDb([] {}, 10000));
            QVERIFY(t.elapsed() < 1000);
        }
        QCOMPARE(queuedItems(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(queuedItems() == 0, 20000);
    }

private:
    static qint64 queuedItems() {
        qint64 n = -1;
        runOnDb([&n] { n = searchindex::queued(searchindex::Table::Items); }, 10000);
        return n;
    }
};

QTEST_GUILESS_MAIN(TstSearchFill)
#include "tst_searchfill.moc"
