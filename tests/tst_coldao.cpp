// Collections: order, positions after deletions, the counted and searched listing.
#include "store/coldao.h"
#include "store/pkdao.h"
#include "store/tagdao.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// "name:i" of every collection, by position.
QString order() {
    QStringList out;
    for (const Collect& c : colDao.getAll())
        out << c.name + ':' + QString::number(c.i);
    return out.join(' ');
}

// Five collections a..e at positions 0..4 (the first-run ones removed).
void fiveCollections() {
    // Runs on the default database connection, so a TestDb must already be open.
    QSqlQuery().exec("delete from col");
    for (const QString name : {"a", "b", "c", "d", "e"}) {
        Collect c;
        c.name = name;
        // An empty table is handled apart so that numbering starts at 0; after that each
        // collection goes one past the highest position, giving a 0, b 1 and so on to e 4.
        c.i = colDao.count() == 0 ? 0 : colDao.getMaxI() + 1;
        colDao.add(&c);
    }
}

// Ids are looked up by name when needed, so the tests assume nothing about which ids the five
// collections get. A name that isn't found gives 0.
unsigned int idOf(const QString& name) {
    return colDao.getIDByName(name);
}

// The tags are ids between hashes, as in "#1#2#", not names; a nonzero jm marks the item as
// encrypted.
void addItem(unsigned int cid, const QString& cont, const QString& tags = {}, unsigned int jm = 0) {
    PK pk;
    pk.cid = cid;
    pk.cont = cont;
    pk.tags = tags;
    pk.jm = jm;
    pkDao.add(&pk);
}

void addTag(const QString& name) {
    Tag t;
    t.tag = name;
    tagDao.add(&t);
}

} // namespace

// Each test opens a TestDb of its own, so ids and positions start from the same first-run
// collections every time.
class TstColDao : public QObject {
    Q_OBJECT
private slots:
    void records() {
        TestDb t;
        Collect c;
        c.name = "Work";
        c.i = 2;
        c.x = 0;
        colDao.add(&c);
        QCOMPARE(c.id, 3u); // after Default and resources
        auto got = colDao.getCollect(3);
        QVERIFY(got);
        QCOMPARE(got->toVMap(),
                 (QVariantMap{{"id", 3u}, {"name", "Work"}, {"total", 0u}, {"i", 2u}, {"x", 0u}}));
        colDao.updateName(3, "Job's \"notes\"");
        colDao.setX(3, 7);
        got = colDao.getCollect(3);
        QCOMPARE(got->name, QStringLiteral("Job's \"notes\""));
        QCOMPARE(got->x, 7u);
        QCOMPARE(colDao.getIDByName("Job's \"notes\""), 3u);
        // The lookup is case-sensitive, and 0 stands for no match.
        QCOMPARE(colDao.getIDByName("job's \"notes\""), 0u);
        QVERIFY(!colDao.getCollect(99));
        QCOMPARE(colDao.getCollectByIndex(1)->name, QStringLiteral("resources"));
        QCOMPARE(colDao.getFirstID(), 1u);
        QCOMPARE(colDao.count(), 3u);
        QCOMPARE(colDao.getMaxI(), 2u);
        // Positions 0, 1, 2 become 1, 2, 3. With nothing at position 0 the first id is 0, so it is
        // not simply the lowest position that is looked for.
        QSqlQuery().exec("update col set i=i+1");
        QCOMPARE(colDao.getFirstID(), 0u);
    }

    void reorder_data() {
        QTest::addColumn<QString>("moves"); // name:src>dst, applied in order
        QTest::addColumn<QString>("result");
        QTest::newRow("own place") << "b:1>1"
                                   << "a:0 b:1 c:2 d:3 e:4";
        QTest::newRow("down") << "b:1>3"
                              << "a:0 c:1 d:2 b:3 e:4";
        // The second move starts from 3, because that is where the first one left b.
        QTest::newRow("down and back") << "b:1>3 b:3>1"
                                       << "a:0 b:1 c:2 d:3 e:4";
        // Moving e from 4 to 1 pushes b, c and d one place down, to 2, 3 and 4.
        QTest::newRow("up") << "e:4>1"
                            << "a:0 e:1 b:2 c:3 d:4";
        QTest::newRow("to the end") << "b:1>4"
                                    << "a:0 c:1 d:2 e:3 b:4";
    }
    void reorder() {
        QFETCH(QString, moves);
        QFETCH(QString, result);
        TestDb t;
        fiveCollections();
        for (const QString& m : moves.split(' ')) {
            // "b:1>3" splits into the name b, the source 1 and the destination 3.
            const QStringList p = m.split(QRegularExpression("[:>]"));
            colDao.updateIndex(idOf(p[0]), p[1].toUInt(), p[2].toUInt());
        }
        QCOMPARE(order(), result);
    }

    // A move that the database refuses halfway (here its second statement) changes nothing: the
    // shift of the collections in between is undone with it, and the caller hears of it.
    void refusedMoveChangesNothing() {
        TestDb t;
        fiveCollections();
        // The trigger fires only for b's own row, so the shift of c and d has already gone
        // through. Abort undoes just the failing statement; only a rollback of the whole move can
        // bring those two back.
        QVERIFY(QSqlQuery().exec(
            QStringLiteral(
                "create trigger refuse before update of i on col when new.id=%1 begin select "
                "raise(abort, 'refused'); end")
                .arg(idOf("b"))));
        QVERIFY(!colDao.updateIndex(idOf("b"), 1, 3));
        QCOMPARE(order(), QStringLiteral("a:0 b:1 c:2 d:3 e:4"));
        QVERIFY(QSqlQuery().exec("drop trigger refuse"));
        // The same move now succeeds, so the failed one left the connection usable.
        QVERIFY(colDao.updateIndex(idOf("b"), 1, 3));
        QCOMPARE(order(), QStringLiteral("a:0 c:1 d:2 b:3 e:4"));
    }

    // Positions are closed up after a deletion, so that a move always does what the user sees
    // in the list; a new collection then takes the next place.
    void deletionClosesUpPositions() {
        TestDb t;
        fiveCollections();
        colDao.del(idOf("c"));
        QCOMPARE(order(), QStringLiteral("a:0 b:1 d:2 e:3"));
        // The third listed collection one place down.
        colDao.updateIndex(idOf("d"), 2, 3);
        QCOMPARE(order(), QStringLiteral("a:0 b:1 e:2 d:3"));
        Collect f;
        f.name = "f";
        f.i = colDao.getMaxI() + 1;
        colDao.add(&f);
        QCOMPARE(order(), QStringLiteral("a:0 b:1 e:2 d:3 f:4"));
        // An id that doesn't exist must leave the positions as they are.
        colDao.del(12345);
        QCOMPARE(order(), QStringLiteral("a:0 b:1 e:2 d:3 f:4"));
    }

    void gapsOfOlderDatabasesAreClosedAtStart() {
        TestDb t;
        fiveCollections();
        // Plain SQL goes around del(), so the gaps stay: a 0, b 1, d 3, e 9. Reopening renumbers
        // them in that order.
        QSqlQuery().exec("delete from col where name='c'");
        QSqlQuery().exec("update col set i=9 where name='e'");
        QVERIFY(t.reopen());
        QCOMPARE(order(), QStringLiteral("a:0 b:1 d:2 e:3"));
    }

    void deletingKeepsItems() {
        TestDb t;
        addItem(2, "kept");
        colDao.del(2);
        QCOMPARE(pkDao.countCol(2), 1u);
    }

    void listing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("counts"); // name:n of the listed collections
        // A key of blanks counts every item, encrypted ones too. The collection without items is
        // still left out.
        QTest::newRow("empty key") << "  "
                                   << "Default:3 resources:2 Work:1";
        // Default has two items with this word, but the text of the encrypted one isn't searched.
        QTest::newRow("word") << "memo"
                              << "Default:1 Work:1";
        QTest::newRow("no ascii case") << "MEMO"
                                       << "Default:1 Work:1";
        QTest::newRow("tag only, encrypted counts") << "#work"
                                                    << "Default:2 Work:1";
        QTest::newRow("tag and word") << "#work memo"
                                      << "Default:1 Work:1";
        // An item must carry both tags, which only "memo one" does.
        QTest::newRow("two tags") << "#work#home"
                                  << "Default:1";
        // An unknown tag matches nothing, even though the word alone would.
        QTest::newRow("unknown tag") << "#nope memo"
                                     << "";
        // Only the text is searched, so the hashes in the stored tags don't count.
        QTest::newRow("lone hash searches text") << "#"
                                                 << "resources:1";
        QTest::newRow("quote stays") << "it's"
                                     << "resources:1";
        // It matches every unencrypted item, including the one with empty text in resources.
        QTest::newRow("percent is a wildcard") << "%"
                                               << "Default:2 resources:2 Work:1";
        QTest::newRow("sql") << "x' or 1=1 --"
                             << "";
    }
    void listing() {
        QFETCH(QString, key);
        QFETCH(QString, counts);
        TestDb t;
        // The tags must be added in this order, as the items below refer to them by the ids 1 and
        // 2.
        addTag("work"); // 1
        addTag("home"); // 2
        Collect w;
        w.name = "Work";
        w.i = 2;
        colDao.add(&w);
        addItem(1, "memo one", "#1#2#");
        addItem(1, "secret memo", "#1#", 1); // encrypted
        addItem(1, "plain");
        addItem(2, "it's # here");
        addItem(2, "");
        addItem(w.id, "work memo", "#1#");
        Collect empty;
        empty.name = "Empty";
        empty.i = 3;
        colDao.add(&empty);
        QStringList got;
        // The counts are joined in the order returned, so the order of the listing is checked as
        // well; no collections give an empty string.
        for (const Collect& c : colDao.getCollects(key))
            got << c.name + ':' + QString::number(c.n);
        QCOMPARE(got.join(' '), counts);
    }
};

QTEST_GUILESS_MAIN(TstColDao)
#include "tst_coldao.moc"
