// The stores on a large database: 100,000 items (texts of 50 to 2,000 characters, 10% tagged,
// 5% encrypted) and 20,000 notes in 200 books. Each figure is the median of repeated runs,
// printed next to the same SQL run bare through the SQLite C API (the floor) and their ratio.
#include "content/docparser.h"
#include "content/global.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/coldao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "storegen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace storegen;

namespace {

// Not a constant because main may replace it from its first argument. A value below 1000, or text
// that is not a number (toInt gives 0), becomes 1000.
int ITEMS = 100000;
constexpr int NOTES = 20000;
constexpr int BOOKS = 200;
// Highest collection id an item can get. The fill creates only 3 to 10, so ids 1 and 2 must
// already exist after the init calls for the joins on col to count their items.
constexpr int COLLECTIONS = 10;

// The ratio is store time over bare time: 3 ms against 2 ms prints x 1.50, so a value above 1 is
// what the store adds to the plain SQL.
void report(const char* what, double store, double bare) {
    std::printf("%-44s %9.3f ms   bare %9.3f ms   x%6.2f\n", what, store, bare, store / bare);
}

// Ends in a space after :cid so that each caller can append its own conditions, order and limit.
// Every query built on it has to bind :cid.
const QString PK_COLS = QStringLiteral(
    "select id,cid,cont,img,time,lst,tags,bj,jm,refids,refimgids from pk where cid=:cid ");

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A smaller fill for a quick look: bench_store 10000
    if (argc > 1)
        ITEMS = std::max(1000, QString::fromLocal8Bit(argv[1]).toInt());
    // Holds the database and the images, and is deleted with everything in it when main returns.
    QTemporaryDir dir;
    // The paths have to be in place before openDB, which takes no argument. The bare connection
    // later opens the same cfg.db_file.
    cfg.db_file = dir.filePath(QStringLiteral("vesperly.data"));
    cfg.img_dir = dir.filePath(QStringLiteral("imgs"));
    QDir().mkpath(cfg.img_dir);
    setMainWindowWidth(1200);
    if (!db.openDB())
        return 1;
    db.init(dir.filePath(QStringLiteral("none")));
    for (BaseDao* d : std::initializer_list<BaseDao*>{&workDao, &noteDao, &colDao, &pkDao, &tagDao})
        d->init();

    // Covers the whole fill, including the books and notes written after the commit.
    QElapsedTimer fill;
    fill.start();
    // One transaction around the collections, tags and items; otherwise SQLite would commit each
    // insert on its own and the fill would take far longer.
    db.transaction();
    for (int c = 3; c <= COLLECTIONS; ++c) {
        Collect col;
        col.name = QStringLiteral("Folder %1").arg(c);
        col.i = static_cast<unsigned int>(c - 1);
        colDao.add(&col);
    }
    const QStringList tagNames = QStringLiteral("work home idea travel recipe reading music "
                                                "finance health family code design urgent later")
                                     .split(QLatin1Char(' '));
    // Items and notes refer to these tags by number, 1 to tagNames.size(), so the numbers rely on
    // ids that follow the order of this list.
    for (const QString& name : tagNames) {
        Tag t;
        t.tag = name;
        tagDao.add(&t);
    }
    for (int i = 1; i <= ITEMS; ++i) {
        PK pk;
        // Half the items go to collection 1, the one the item queries below read; the rest spread
        // evenly over 2 to 10. With 100,000 items that is about 50,000 in collection 1 and some
        // 5,600 in each other one.
        pk.cid =
            rng.bounded(2) == 0 ? 1 : static_cast<unsigned int>(2 + rng.bounded(COLLECTIONS - 1));
        // bounded excludes its upper limit, so this gives 50 to 2,000.
        const int len = 50 + rng.bounded(1951);
        // One item in twenty is encrypted. jm marks it, and the bare content searches leave such
        // items out with jm=0.
        if (rng.bounded(20) == 0) {
            pk.jm = 1;
            pk.cont = cipherText(len);
        } else {
            pk.cont = itemText(len, i - 1);
        }
        // One item in ten gets one to three tags. Each id has a # on both sides: drawing 3 and
        // then 13 gives "#3#13#". The same tag can be drawn twice.
        if (rng.bounded(10) == 0) {
            const int n = 1 + rng.bounded(3);
            pk.tags = QStringLiteral("#");
            for (int k = 0; k < n; ++k)
                pk.tags += QString::number(1 + rng.bounded(tagNames.size())) + QLatin1Char('#');
        }
        pkDao.add(&pk);
    }
    db.commit();
    QList<Work> works;
    for (int b = 0; b < BOOKS; ++b) {
        Work w;
        w.name = sentence(12);
        w.author = words[rng.bounded(words.size())] + QStringLiteral(" Writer");
        w.time = 1500000000u + static_cast<unsigned int>(b) * 1000u;
        works << w;
    }
    // The notes take their wid from the ids in this list, so the books must be stored first.
    workDao.add(works);
    QList<Note> notes;
    for (int i = 0; i < NOTES; ++i) {
        Note n;
        // Deals the notes out in turn, 100 to each of the 200 books, so the page of 50 measured
        // below is always full.
        n.wid = works[i % BOOKS].id;
        n.time = 1500000000u + static_cast<unsigned int>(i) * 7u;
        n.pos0 = static_cast<unsigned int>(rng.bounded(5000));
        n.pos1 = n.pos0 + 2;
        n.cont = sentence(20 + rng.bounded(480));
        if (rng.bounded(10) == 0)
            n.tags = QStringLiteral("#%1#").arg(1 + rng.bounded(tagNames.size()));
        notes << n;
    }
    noteDao.insert(notes);
    std::printf("filled %d items, %d notes in %.1f s (database %.0f MB)\n", ITEMS, NOTES,
                fill.elapsed() / 1000.0, QFileInfo(cfg.db_file).size() / 1e6);

    // A second, read-only connection to the same file, opened after the fill so that it sees all
    // the committed rows.
    Bare bare;
    sqlite3_open_v2(cfg.db_file.toUtf8().constData(), &bare.h, SQLITE_OPEN_READONLY, nullptr);

    // Finds, untimed, the id where the deep page starts. With 100,000 items it skips 25,000 of the
    // roughly 50,000 rows in collection 1, which leaves plenty for a full page.
    QSqlQuery deep;
    deep.exec(QStringLiteral("select id from pk where cid=1 order by id desc limit 1 offset ") +
              QString::number(ITEMS / 4));
    deep.next();
    const unsigned int deepId = deep.value(0).toUInt();
    const unsigned int wid = works[BOOKS / 2].id;

    std::printf("\n%-44s %12s   %14s   %7s\n", "figure (median of 25 runs)", "store", "floor",
                "ratio");
    const double firstQuery = timeMs([] { (void)pkDao.getPKList(QString(), 1, 0); });
    // Repeats the query and adds the conversion to maps, so the difference from firstQuery is the
    // cost of the conversion.
    const double firstMaps = timeMs([] {
        QList<PK> l = pkDao.getPKList(QString(), 1, 0);
        (void)pageMaps(l, QString());
    });
    const double firstBare = bare.run(PK_COLS + QStringLiteral("  order by id desc limit :size"),
                                      {{":cid", 1}, {":size", 50}});
    // Both figures share one floor. The bare run makes no maps, so the second ratio includes the
    // conversion as well.
    report("getPKList first page, records", firstQuery, firstBare);
    report("getPKList first page, 50 maps (excerpt+HTML)", firstMaps, firstBare);
    {
        // Where the conversion of a page goes.
        QList<PK> page = pkDao.getPKList(QString(), 1, 0);
        // Prepared outside the timing so that the rendering figure below does not include making
        // the excerpts.
        QStringList excerpts;
        for (const PK& pk : page)
            excerpts << extractSimpleCont(pk.cont, QString());
        std::printf("  %-42s %9.3f ms\n", "of which 50 excerpts", timeMs([&] {
                        for (const PK& pk : page)
                            (void)extractSimpleCont(pk.cont, QString());
                    }));
        std::printf("  %-42s %9.3f ms\n", "of which 50 excerpt renderings", timeMs([&] {
                        for (const QString& e : excerpts)
                            (void)doc_parser.docToHtml(e, 0);
                    }));
        std::printf("  %-42s %9.3f ms\n", "of which 50 image lists", timeMs([&] {
                        for (const PK& pk : page)
                            (void)extractImgs(pk.cont, false);
                    }));
    }

    // Continues below a known id instead of using an offset, as the bare query does with id<:id,
    // so the skipped rows need not be read.
    const double deepMaps = timeMs([deepId] {
        QList<PK> l = pkDao.getPKList(QString(), 1, deepId);
        (void)pageMaps(l, QString());
    });
    report("getPKList deep page (a quarter down), maps", deepMaps,
           bare.run(PK_COLS + QStringLiteral("and id<:id   order by id desc limit :size"),
                    {{":cid", 1}, {":id", deepId}, {":size", 50}}));

    // The keyword goes to the query and also to pageMaps, which the other page figures give an
    // empty string.
    const double contMaps = timeMs([] {
        QList<PK> l = pkDao.getPKList(QStringLiteral("memo"), 1, 0);
        (void)pageMaps(l, QStringLiteral("memo"));
    });
    report("getPKList content search \"memo\", maps", contMaps,
           bare.run(PK_COLS + QStringLiteral(" and cont like :k and jm=0  order by id desc "
                                             "limit :size"),
                    {{":cid", 1}, {":k", QStringLiteral("%memo%")}, {":size", 50}}));

    // The bare query borrows the store's own tag condition. It is built here, outside both
    // timings, so its cost counts only where getPKList does that work itself.
    const QString tagCond = tagDao.getTagCondByTags({QStringLiteral("urgent")});
    const double tagMaps = timeMs([] {
        QList<PK> l = pkDao.getPKList(QStringLiteral("#urgent"), 1, 0);
        (void)pageMaps(l, QString());
    });
    report("getPKList tag search \"#urgent\", maps", tagMaps,
           bare.run(PK_COLS + QStringLiteral("  ") + tagCond +
                        QStringLiteral(" order by id desc limit :size"),
                    {{":cid", 1}, {":size", 50}}));

    report("getCollects with counts", timeMs([] { (void)colDao.getCollects(QString()); }),
           bare.run(QStringLiteral("select * from (select col.id, col.name, col.i, col.x, "
                                   "count(*) as n from pk join col on pk.cid == col.id where 1=1 "
                                   "  group by pk.cid)t order by t.i"),
                    {}));
    // Same counts limited to matching items. The pattern starts with a wildcard, so an ordinary
    // index on cont cannot help and the texts must be scanned.
    report("getCollects \"memo\"", timeMs([] { (void)colDao.getCollects(QStringLiteral("memo")); }),
           bare.run(QStringLiteral("select * from (select col.id, col.name, col.i, col.x, "
                                   "count(*) as n from pk join col on pk.cid == col.id where 1=1 "
                                   "and cont like :k and jm=0  group by pk.cid)t order by t.i"),
                    {{":k", QStringLiteral("%memo%")}}));

    // The left outer join keeps books without notes in the list; their count is then null.
    report("getWorkList first page", timeMs([] { (void)noteDao.getWorkList(QString(), 0); }),
           bare.run(QStringLiteral("select t1.*,t2.c from (select id,name,author,`time` from "
                                   "work ) t1 left outer join (select wid, w.name,author,w.time,"
                                   "count(*) as c from note n join work w on w.id=n.wid where "
                                   "del=0  group by n.wid) t2 on t1.id = t2.wid order by t1.time "
                                   "desc limit 50"),
                    {}));
    report("getNoteList first page, book order",
           timeMs([wid] { (void)noteDao.getNoteList(QString(), wid, 0, QStringLiteral("p")); }),
           bare.run(QStringLiteral("select n.id,wid,pos0,pos1,n.time,cont,tags,bj,refids,"
                                   "refimgids from note n join work w on w.id=n.wid where del=0 "
                                   "and n.wid=:wid   order by pos0 asc,n.time asc limit "
                                   ":start,:size"),
                    {{":wid", wid}, {":start", 0}, {":size", 50}}));
    // Printed without a floor, since the bare query has no counterpart to toVMap. Compare it with
    // the line above to see what the maps cost.
    const double noteMaps = timeMs([wid] {
        QList<Note> l = noteDao.getNoteList(QString(), wid, 0, QStringLiteral("p"));
        QVariantList maps;
        for (Note& n : l)
            maps << n.toVMap();
    });
    std::printf("%-44s %9.3f ms\n", "getNoteList first page, 50 maps (HTML)", noteMaps);

    // Both connections are closed before dir goes out of scope and removes the database file.
    sqlite3_close(bare.h);
    db.close();
    return 0;
}
