// The database engine: schema, first-run data, settings, id counters, and files that are no
// database.
#include "core/cfg.h"
#include "core/log.h"
#include "store/coldao.h"
#include "store/envdao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "testdb.h"
#include "testenv.h"
#include "util/ut.h"

#include <QDir>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Each test builds a database of its own, through TestDb or, where the open is meant to fail,
// through a bare TestHome, and then works through the global db and DAO objects. Results are
// mostly read back with plain SQL, so a store class is not the sole witness of its own writes.
// Reopening plays the part of the next program start, where seeding, schema upgrades and id
// counters are put to the test. The log is checked as well: a count of zero "[ERROR]" lines shows
// that nothing failed quietly on the way.
const QString resInit = QStringLiteral(VESPERLY_SOURCE_DIR "/res_init");

// Reads the first column on the default connection, so callers join several columns with || into
// one string. The result of exec is not looked at: a failed statement gives an empty list, which
// then fails the comparison with the expected rows.
QStringList names(const QString& sql) {
    QStringList out;
    QSqlQuery q;
    q.exec(sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

// There are no init or cleanup slots; the TestDb or TestHome is a local of each test. A slot
// ending in _data fills the table for the slot of the same name, which QtTest runs once per row.
class TstDb : public QObject {
    Q_OBJECT
private slots:
    void newDatabaseIsSeeded() {
        TestDb t(resInit);
        QVERIFY(t.ok());
        // In LIKE an underscore stands for any one character, so the pattern needs something after
        // "fts". It drops the helper tables of the full-text indexes but keeps note_fts and pk_fts
        // themselves.
        QCOMPARE(names("select name from sqlite_master where type='table' and name not like "
                       "'%_fts_%' order by name"),
                 (QStringList{"col", "env", "note", "note_fts", "pk", "pk_fts", "search_fill",
                              "sync_dirty", "sync_field", "sync_mute", "sync_peer", "sync_state",
                              "sync_tomb", "sync_unres", "tag", "work"}));
        // Leaves out SQLite's own automatic indexes. The query has no "order by", so the expected
        // list follows the order in which sqlite_master returns the rows.
        QCOMPARE(names("select name from sqlite_master where type='index' and name not like "
                       "'sqlite_%'"),
                 (QStringList{"note_time_uindex", "pk_cid_index", "pk_tags_index", "note_wid_index",
                              "col_uid_index", "tag_uid_index", "work_uid_index", "pk_uid_index",
                              "note_uid_index"}));
        QCOMPARE(names("select id||':'||name||':'||i from col order by id"),
                 (QStringList{"1:Default:0", "2:resources:1"}));
        // One item per text and image, numbered in name order; texts in Default, images in
        // resources.
        QCOMPARE(names("select id||':'||cid||':'||img from pk order by id"),
                 (QStringList{"1:1:", "2:1:", "3:2:2020/3-pick.640.360.png",
                              "4:2:2020/4-markup.640.360.png"}));
        for (const QString img : {"3-pick.640.360.png", "4-markup.640.360.png"}) {
            // The source folder is flat, while the copy sits in a 2020 folder below cfg.img_dir,
            // the same relative path that the item's img column holds.
            const QString copy = cfg.img_dir + "/2020/" + img;
            QCOMPARE(ut::file::toByteArray(copy), ut::file::toByteArray(resInit + "/" + img));
            // The copy is readable and writable by its owner alone, whatever the mode of the
            // source file.
            QCOMPARE(fileMode(copy), 0600);
        }
        // The welcome text was saved again once the image items existed.
        const auto welcome = pkDao.getPK(1);
        // Must come before the lines below, which dereference the result; a failed QVERIFY leaves
        // the test here.
        QVERIFY(welcome);
        QCOMPARE(welcome->cont, ut::file::readFile(resInit + "/1-welcome.txt"));
        // Ids are written between # marks. Images 3 and 4 are listed in refimgids, while the link
        // to item 2 is listed apart in refids.
        QCOMPARE(welcome->refimgids, QStringLiteral("#3#4#"));
        QCOMPARE(welcome->refids, QStringLiteral("#2#"));
        // Equal times are accepted, as the second save may fall on the same clock value as the
        // first.
        QVERIFY(welcome->lst >= welcome->time && welcome->time > 0);
        QCOMPARE(pkDao.getPK(2)->refids, QStringLiteral("#1#"));
        // The counters start above the ids of the first-run items.
        QCOMPARE(pkDao.increID(), 5u);
        // Two seeded collections put the next id at 3, just as four items put theirs at 5.
        QCOMPARE(colDao.increID(), 3u);
        QCOMPARE(t.logCount("[ERROR]"), 0);
    }

    void secondStartAddsNothing() {
        TestDb t(resInit, "debug");
        // The same resource folder is offered again, so a start that seeded without looking for
        // existing items would leave eight of them.
        QVERIFY(t.reopen(resInit));
        QCOMPARE(TestDb::scalar("select count(*) from pk").toInt(), 4);
        QCOMPARE(TestDb::scalar("select count(*) from col").toInt(), 2);
        QCOMPARE(t.logCount("[ERROR]"), 0);
        // One line for each of the two opens, whereas the two "copy img" lines both come from the
        // first start; seeding twice would make them four.
        QCOMPARE(t.logCount("init db"), 2);
        QCOMPARE(t.logCount("copy img "), 2);
    }

    // A file made before notes kept their page gains the column when it is opened, and keeps
    // its notes, with no page.
    void olderFileGainsTheNotePage() {
        TestDb t(resInit);
        // Takes the column away from a current database to get the older table layout.
        QVERIFY(QSqlQuery().exec("alter table note drop column page"));
        // Names its columns without page, as that column is gone at this point. The row has to
        // exist before the reopen to show that the upgrade keeps it.
        QVERIFY(QSqlQuery().exec("insert into note(id,wid,pos0,pos1,time,cont) values(1,1,335,"
                                 "336,100,'kept')"));
        QVERIFY(t.reopen(resInit));
        // In SQL, joining with NULL gives NULL, which names and toString would show as an empty
        // string. Reading "kept|" therefore proves that page is an empty text and not NULL.
        QCOMPARE(TestDb::scalar("select cont||'|'||page from note where id=1").toString(),
                 QStringLiteral("kept|"));
        QCOMPARE(t.logCount("[ERROR]"), 0);
        Note n;
        n.wid = 1;
        n.time = 101;
        n.page = "xi";
        noteDao.insert(n);
        // Reads back through the id that insert stored in n.
        QCOMPARE(noteDao.get(n.id)->page, QStringLiteral("xi"));
        QList<Note> batch{n};
        // The copy carries the id that n got from the single insert; it is cleared so that the
        // batch insert gives the note a new one.
        batch[0].id = 0;
        batch[0].time = 102;
        batch[0].page = "12-13";
        // An empty result alone does not prove the insert, since notADatabase expects the same
        // from a database that did not open. The read on the next line does.
        QVERIFY(noteDao.insert(batch).isEmpty());
        QCOMPARE(noteDao.get(batch[0].id)->page, QStringLiteral("12-13"));
        // Opened again, nothing changes.
        QVERIFY(t.reopen(resInit));
        QCOMPARE(t.logCount("[ERROR]"), 0);
        // The row kept from the older layout, the single insert and the one from the batch.
        QCOMPARE(TestDb::scalar("select count(*) from note").toInt(), 3);
    }

    // A file made before the indexes existed gains them when it is opened, and keeps its rows.
    void olderFileGainsTheIndexes() {
        TestDb t(resInit);
        QVERIFY(QSqlQuery().exec("drop index pk_cid_index"));
        QVERIFY(QSqlQuery().exec("drop index pk_tags_index"));
        QVERIFY(QSqlQuery().exec("drop index note_wid_index"));
        QVERIFY(t.reopen(resInit));
        // Sorted by name, because the three indexes made again need not come back in their old
        // place in sqlite_master.
        QCOMPARE(names("select name from sqlite_master where type='index' and name not like "
                       "'sqlite_%' order by name"),
                 (QStringList{"col_uid_index", "note_time_uindex", "note_uid_index",
                              "note_wid_index", "pk_cid_index", "pk_tags_index", "pk_uid_index",
                              "tag_uid_index", "work_uid_index"}));
        // The tag counts of the items, asked on every start, are read from an index and not
        // from every item's text.
        QSqlQuery plan;
        QVERIFY(plan.exec("explain query plan select tags,count(*) as n from pk where tags!='' "
                          "group by tags"));
        QVERIFY(plan.next());
        // Column 3 of "explain query plan" is the description of the step. "COVERING" means that
        // the index alone answers the query and the table rows are not read.
        QVERIFY2(plan.value(3).toString().contains("COVERING INDEX pk_tags_index"),
                 qPrintable(plan.value(3).toString()));
        QCOMPARE(TestDb::scalar("select count(*) from pk").toInt(), 4);
        QCOMPARE(t.logCount("[ERROR]"), 0);
    }

    // Checks which files count as entries and how they are numbered: A.txt gets 1, b.txt 2 and
    // C.png 3. In plain byte order C.png would come before b.txt.
    void seedOrderAndEntries() {
        TestDb t;
        QTemporaryDir res;
        const QByteArray png = ut::file::toByteArray(resInit + "/3-pick.640.360.png");
        ut::file::writeData(res.filePath("b.txt"), "second", ut::PERM_DATA);
        ut::file::writeData(res.filePath("A.txt"), "first ![3]", ut::PERM_DATA);
        // The suffix is matched with its case, so this file makes no item.
        ut::file::writeData(res.filePath("c.TXT"), "not a text entry", ut::PERM_DATA);
        ut::file::writeData(res.filePath("notes.md"), "skipped", ut::PERM_DATA);
        ut::file::writeData(res.filePath("C.png"), png, ut::PERM_DATA);
        // A folder with ".txt" inside its name must not be taken for a text either.
        QDir().mkpath(res.filePath("d.txt.d"));
        // Empty the items so the next start seeds again (the collections stay).
        QSqlQuery().exec("delete from pk");
        QVERIFY(t.reopen(res.path()));
        QCOMPARE(names("select id||':'||cid||':'||cont||':'||img from pk order by id"),
                 (QStringList{"1:1:first ![3]:", "2:1:second:", "3:2::2020/C.png"}));
        // A link written as ![3] goes into refids even though item 3 is an image.
        QCOMPARE(pkDao.getPK(1)->refids, QStringLiteral("#3#"));
    }

    // The images of a new database go to "resources", found or created by name; the texts to
    // the default collection.
    void seededImagesFindResources_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("cols");
        QTest::addColumn<QString>("imageCid");
        // The collection with id 2 no longer has the name, so a new "resources" is made with id 3
        // and the image goes there; "Old" stays as it is.
        QTest::newRow("resources renamed, made again") << "update col set name='Old' where id=2"
                                                       << "1:Default:0,2:Old:1,3:resources:2"
                                                       << "3";
        // The name is found under id 7 and no further collection is made, which shows that the
        // lookup does not rely on id 2.
        QTest::newRow("resources moved") << "update col set id=7 where id=2"
                                         << "1:Default:0,7:resources:1"
                                         << "7";
        // Only "resources" is left and it takes the first place, so text and image both end up in
        // collection 2.
        QTest::newRow("default gone, texts to the first place")
            << "delete from col where id=1; update col set i=0 where id=2"
            << "2:resources:0"
            << "2";
    }
    void seededImagesFindResources() {
        QFETCH(QString, setup);
        QFETCH(QString, cols);
        QFETCH(QString, imageCid);
        TestDb t;
        for (const QString& sql : setup.split("; "))
            QVERIFY(QSqlQuery().exec(sql));
        // The text sorts before the image, so it gets the lower id and comes first in the final
        // comparison.
        QTemporaryDir res;
        ut::file::writeData(res.filePath("a.txt"), "text", ut::PERM_DATA);
        QFile::copy(resInit + "/3-pick.640.360.png", res.filePath("b.png"));
        QVERIFY(t.reopen(res.path()));
        QCOMPARE(names("select id||':'||name||':'||i from col order by i").join(','), cols);
        const QString textCid = TestDb::scalar("select id from col where i=0").toString();
        // Compares the whole pk table, so the database must hold no items before the seeding
        // start.
        QCOMPARE(names("select cid from pk order by id"), (QStringList{textCid, imageCid}));
    }

    void settings() {
        TestDb t;
        envDao.set("k", "");
        // Replaces the empty value stored before. The row count below shows that the key was
        // updated and not inserted a second time.
        envDao.set("k", "x");
        QCOMPARE(envDao.get("k"), QStringLiteral("x"));
        QCOMPARE(TestDb::scalar("select count(*) from env").toInt(), 1);
        envDao.set("n", 42u);
        QCOMPARE(envDao.getUInt("n"), 42u);
        envDao.set("abc", "abc");
        // Text that is no number reads as 0, the same as a missing key, so callers cannot tell
        // these from a stored 0.
        QCOMPARE(envDao.getUInt("abc"), 0u);
        QCOMPARE(envDao.getUInt("missing"), 0u);
        envDao.set("empty", "");
        // An empty stored value gives way to the default, just like a key that is absent.
        QCOMPARE(envDao.get("empty", "p"), QStringLiteral("p"));
        QCOMPARE(envDao.get("missing", "p"), QStringLiteral("p"));
        // A value is data, whatever it looks like.
        const QString odd = "x'); drop table env; --";
        // Serves as key and value at once, so both must reach SQLite as bound data; pasted into
        // the statement, the quote would end the string early.
        envDao.set(odd, odd);
        QCOMPARE(envDao.get(odd), odd);
        QCOMPARE(envDao.get("k"), QStringLiteral("x"));
    }

    void countersStartAboveTheLargestId_data() {
        // The number is an index into the stores array of the test below, so the rows and that
        // array must keep the same order.
        QTest::addColumn<int>("store");
        QTest::addColumn<QString>("insert");
        QTest::newRow("work") << 0 << "insert into work(id,name) values(41,'w')";
        QTest::newRow("note") << 1 << "insert into note(id,time) values(41,1)";
        QTest::newRow("col") << 2 << "insert into col(id,name,i) values(41,'c',2)";
        QTest::newRow("pk") << 3 << "insert into pk(id) values(41)";
        QTest::newRow("tag") << 4 << "insert into tag(id,tag) values(41,'t')";
    }
    void countersStartAboveTheLargestId() {
        QFETCH(int, store);
        QFETCH(QString, insert);
        TestDb t;
        // Goes around the DAO, so its counter can learn of id 41 only from the table when the
        // database is reopened.
        QVERIFY(QSqlQuery().exec(insert));
        QVERIFY(t.reopen());
        BaseDao* stores[] = {&workDao, &noteDao, &colDao, &pkDao, &tagDao};
        QCOMPARE(stores[store]->increID(), 42u);
    }

    // A read the window no longer wants stops while it runs, quietly; what follows runs as ever.
    void cancelledReadStops() {
        TestDb t;
        QVERIFY(t.ok());
        // Counts the questions: the answer is no, no, and yes at the third, while the first query
        // is still running.
        int asked = 0;
        bool during = false;
        QString error;
        db.cancellable([&asked] { return ++asked >= 3; },
                       [&] {
                           Rows r = db.rows("with recursive c(n) as (select 1 union all select "
                                            "n+1 from c where n<100000000) select count(*) from c");
                           // Inside the lambda a failed QVERIFY leaves the lambda only; QtTest
                           // still records the failure.
                           QVERIFY(!r.next());
                           error = r.error();
                           during = db.cancelled();
                           // The search of the items list stops the same way, and logs nothing.
                           QVERIFY(pkDao.getPKList("x", 1, 0).isEmpty());
                       });
        // Still 3 after two reads: once the answer was yes it is not asked for again, and the
        // second read stops on the same decision.
        QCOMPARE(asked, 3);
        QVERIFY(during);
        QCOMPARE(error, QStringLiteral("interrupted"));
        // The cancelled state ends with the block, so the add and the search below run in full.
        QVERIFY(!db.cancelled());
        PK pk;
        pk.cid = 1;
        pk.cont = QStringLiteral("x");
        QVERIFY(pkDao.add(&pk));
        QCOMPARE(pkDao.getPKList("x", 1, 0).size(), 1);
        QCOMPARE(t.logCount("[ERROR]"), 0);
    }

    // A read kept to a number of steps stops past them and keeps the rows it read; within them it
    // ends as usual. Inside a cancellable read, the cancel still stops it; after it, nothing is
    // bounded.
    void boundedReadStops() {
        // withinSteps returns false when its own limit stopped the read, and true when the read
        // ended within it or was stopped by the cancel around it.
        TestDb t;
        QVERIFY(t.ok());
        const QString counting = QStringLiteral(
            "with recursive c(n) as (select 1 union all select n+1 from c where n<100000000) ");
        int rows = 0;
        QString error;
        QVERIFY(!db.withinSteps(1000, [&] {
            Rows r = db.rows(counting + "select n from c");
            // rows is both the count and the expected value, so each row must follow the last
            // without a gap, starting at 1.
            while (r.next())
                QCOMPARE(r.integer(0), ++rows);
            error = r.error();
        }));
        // More than 10 shows that rows read before the stop were handed over; fewer than 1000
        // shows that the limit did stop the read.
        QVERIFY2(rows > 10 && rows < 1000, qPrintable(QString::number(rows)));
        QCOMPARE(error, QStringLiteral("interrupted"));
        QVERIFY(db.withinSteps(100000, [] {
            Rows r = db.rows(QStringLiteral("select count(*) from pk"));
            QVERIFY(r.next());
        }));
        int asked = 0;
        bool within = false;
        db.cancellable([&asked] { return ++asked >= 3; },
                       [&] {
                           within = db.withinSteps(1000000000, [&] {
                               Rows r = db.rows(counting + "select count(*) from c");
                               QVERIFY(!r.next());
                           });
                           QVERIFY(db.cancelled());
                       });
        // True although the read was cut short: the cancel came long before the limit of a billion
        // steps.
        QVERIFY(within);
        QVERIFY(asked >= 3);
        // Counting 200000 rows takes more than the 1000 and 100000 steps allowed above, so either
        // limit, had it stayed in force, would end this read early.
        Rows r = db.rows(QStringLiteral("with recursive c(n) as (select 1 union all select n+1 "
                                        "from c where n<200000) select count(*) from c"));
        QVERIFY(r.next());
        QCOMPARE(r.integer(0), 200000);
        QCOMPARE(t.logCount("[ERROR]"), 0);
    }

    // A file that is no database is never written; every store call then fails cleanly.
    void notADatabase_data() {
        QTest::addColumn<QByteArray>("content");
        // 22 bytes 300 times make 6600, well past SQLite's 100-byte header, so it is the content
        // that gets refused. An empty file would not do, as SQLite takes it for a new database.
        QTest::newRow("text") << QByteArray("my shopping list\nmilk\n").repeated(300);
        QTest::newRow("binary") << QByteArray::fromHex("00ff10ab").repeated(5000);
    }
    void notADatabase() {
        QFETCH(QByteArray, content);
        TestHome home;
        home.enter();
        QDir().mkpath(cfg.base_dir);
        // The log must be ready before openDB, whose error line is counted below.
        logger.init(cfg.log_file);
        ut::file::writeData(cfg.db_file, content, ut::PERM_DATA);
        QVERIFY(!db.openDB());
        // Counted before the store calls that follow, so the one error belongs to the open alone.
        QCOMPARE(countInFile(cfg.log_file, "[ERROR]"), 1);
        QVERIFY(countInFile(cfg.log_file, "open db " + cfg.db_file + " error") == 1);
        QVERIFY(!db.isOpen());

        // From here on the calls run without an open database: reads must give an empty result or
        // the default, and writes must return without crashing.
        envDao.set("k", "v");
        QCOMPARE(envDao.get("k", "d"), QStringLiteral("d"));
        Collect c;
        c.name = "x";
        colDao.add(&c);
        QVERIFY(colDao.getAll().isEmpty());
        QVERIFY(colDao.getCollects("#a b").isEmpty());
        colDao.updateIndex(1, 0, 2);
        colDao.del(1);
        PK pk;
        pk.cont = "hello";
        pkDao.add(&pk);
        QVERIFY(pkDao.getPKList("hello", 1, 0).isEmpty());
        QVERIFY(!pkDao.getPK(1));
        pkDao.deletePK(1);
        QList<Note> notes{Note{}, Note{}};
        QVERIFY(noteDao.insert(notes, [](int) {}).isEmpty());
        QVERIFY(noteDao.getWorkList("", 0).isEmpty());
        QList<Work> works{Work{}};
        workDao.add(works);
        QVERIFY(tagDao.countTag(0).isEmpty());

        QCOMPARE(ut::file::toByteArray(cfg.db_file), content);
        // The data file is the sole file in the folder, so no journal was left beside it.
        QCOMPARE(QDir(cfg.base_dir).entryList(QDir::Files), QStringList{"vesperly.data"});
    }

    // Here the path itself cannot be opened, whereas in notADatabase the file opens but its
    // content is refused. The folder must still be there afterwards.
    void unopenableFile() {
        TestHome home;
        home.enter();
        QDir().mkpath(cfg.db_file); // a folder where the file should be
        logger.init(cfg.log_file);
        QVERIFY(!db.openDB());
        QCOMPARE(countInFile(cfg.log_file, "[ERROR]"), 1);
        QVERIFY(colDao.getAll().isEmpty());
        QVERIFY(QFileInfo(cfg.db_file).isDir());
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include below belongs here because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstDb)
#include "tst_db.moc"
