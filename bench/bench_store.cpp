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

namespace {

int ITEMS = 100000;
constexpr int NOTES = 20000;
constexpr int BOOKS = 200;
constexpr int COLLECTIONS = 10;
constexpr int RUNS = 25;

QRandomGenerator rng(20240601);

const QStringList words =
    QStringLiteral(
        "the of and to in is was that for on with as by at from this have not are but or an be "
        "which one all were they their has been more when will there would who what about if can "
        "out up so into time only other new some could these two may first then do any like my now "
        "over such our man me even most made after also did many before must through back years "
        "where much your way well down should because each just those people how too little state "
        "good very make world still own see men work long get here between both life being under "
        "never day same another know while last might us great old year off come since against go "
        "came right used take three meeting budget release server client design draft review notes "
        "invoice contract schedule kernel memory thread window clipboard folder picture garden "
        "river mountain coffee letter friday recipe flour butter sugar oven minutes chapter")
        .split(QLatin1Char(' '));

QString sentence(int minLen) {
    QString s;
    while (s.size() < minLen)
        s += words[rng.bounded(words.size())] + QLatin1Char(' ');
    s[0] = s[0].toUpper();
    s.chop(1);
    return s + QLatin1Char('.');
}

// A realistic item text of about `len` characters: lines of sentences, now and then a heading,
// bold, a link line, an image or an item reference.
QString itemText(int len, int maxId) {
    QString t;
    if (rng.bounded(4) == 0)
        t += QStringLiteral("# ") + sentence(15) + QLatin1Char('\n');
    while (t.size() < len) {
        const int kind = rng.bounded(400);
        if (kind < 5)
            t += QStringLiteral("https://example.org/") + words[rng.bounded(words.size())];
        else if (kind < 10 && maxId > 1)
            t += QStringLiteral("See ![%1:earlier] too.").arg(1 + rng.bounded(maxId));
        else if (kind == 10)
            t += QStringLiteral("!(2024/20240601120000.%1.800.600.png)").arg(rng.bounded(500));
        else if (kind < 30)
            t += QStringLiteral("**") + sentence(10) + QStringLiteral("**");
        else
            t += sentence(40 + rng.bounded(120));
        t += QLatin1Char('\n');
    }
    t.truncate(len);
    if (rng.bounded(50) == 0)
        t += QStringLiteral(" memo");
    return t;
}

QString cipherText(int len) {
    QByteArray b(len * 3 / 4, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(rng.bounded(256));
    return QString::fromLatin1(b.toBase64());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()>& f) {
    std::vector<double> runs;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        runs.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

// The floor: prepare, bind, step every row and read every column, as a store reads them.
struct Bare {
    sqlite3* h = nullptr;
    double run(const QString& sql, const std::vector<std::pair<const char*, QVariant>>& binds) {
        return timeMs([&] {
            sqlite3_stmt* st = nullptr;
            const QByteArray s = sql.toUtf8();
            if (sqlite3_prepare_v2(h, s.constData(), s.size(), &st, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "bare prepare failed: %s\n", sqlite3_errmsg(h));
                return;
            }
            for (const auto& [name, v] : binds) {
                const int i = sqlite3_bind_parameter_index(st, name);
                if (v.type() == QVariant::String) {
                    const QByteArray u = v.toString().toUtf8();
                    sqlite3_bind_text(st, i, u.constData(), u.size(), SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_int64(st, i, v.toLongLong());
                }
            }
            int rows = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    (void)sqlite3_column_text(st, c);
                ++rows;
            }
            sqlite3_finalize(st);
        });
    }
};

void report(const char* what, double store, double bare) {
    std::printf("%-44s %9.3f ms   bare %9.3f ms   x%6.2f\n", what, store, bare, store / bare);
}

// A page as the collections screen receives it: excerpt, then the map with its HTML.
QVariantList toMaps(QList<PK>& list, const QString& key) {
    QVariantList maps;
    for (PK& pk : list) {
        pk.simple_cont = extractSimpleCont(pk.cont, key);
        maps << pk.toVMap(false);
    }
    return maps;
}

const QString PK_COLS = QStringLiteral(
    "select id,cid,cont,img,time,lst,tags,bj,jm,refids,refimgids from pk where cid=:cid ");

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A smaller fill for a quick look: bench_store 10000
    if (argc > 1)
        ITEMS = std::max(1000, QString::fromLocal8Bit(argv[1]).toInt());
    QTemporaryDir dir;
    cfg.db_file = dir.filePath(QStringLiteral("vesperly.data"));
    cfg.img_dir = dir.filePath(QStringLiteral("imgs"));
    QDir().mkpath(cfg.img_dir);
    setMainWindowWidth(1200);
    if (!db.openDB())
        return 1;
    db.init(dir.filePath(QStringLiteral("none")));
    for (BaseDao* d : std::initializer_list<BaseDao*>{&workDao, &noteDao, &colDao, &pkDao, &tagDao})
        d->init();

    QElapsedTimer fill;
    fill.start();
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
    for (const QString& name : tagNames) {
        Tag t;
        t.tag = name;
        tagDao.add(&t);
    }
    for (int i = 1; i <= ITEMS; ++i) {
        PK pk;
        pk.cid =
            rng.bounded(2) == 0 ? 1 : static_cast<unsigned int>(2 + rng.bounded(COLLECTIONS - 1));
        const int len = 50 + rng.bounded(1951);
        if (rng.bounded(20) == 0) {
            pk.jm = 1;
            pk.cont = cipherText(len);
        } else {
            pk.cont = itemText(len, i - 1);
        }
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
    workDao.add(works);
    QList<Note> notes;
    for (int i = 0; i < NOTES; ++i) {
        Note n;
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

    Bare bare;
    sqlite3_open_v2(cfg.db_file.toUtf8().constData(), &bare.h, SQLITE_OPEN_READONLY, nullptr);

    QSqlQuery deep;
    deep.exec(QStringLiteral("select id from pk where cid=1 order by id desc limit 1 offset ") +
              QString::number(ITEMS / 4));
    deep.next();
    const unsigned int deepId = deep.value(0).toUInt();
    const unsigned int wid = works[BOOKS / 2].id;

    std::printf("\n%-44s %12s   %14s   %7s\n", "figure (median of 25 runs)", "store", "floor",
                "ratio");
    const double firstQuery = timeMs([] { (void)pkDao.getPKList(QString(), 1, 0); });
    const double firstMaps = timeMs([] {
        QList<PK> l = pkDao.getPKList(QString(), 1, 0);
        (void)toMaps(l, QString());
    });
    const double firstBare = bare.run(PK_COLS + QStringLiteral("  order by id desc limit :size"),
                                      {{":cid", 1}, {":size", 50}});
    report("getPKList first page, records", firstQuery, firstBare);
    report("getPKList first page, 50 maps (excerpt+HTML)", firstMaps, firstBare);
    {
        // Where the conversion of a page goes.
        QList<PK> page = pkDao.getPKList(QString(), 1, 0);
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

    const double deepMaps = timeMs([deepId] {
        QList<PK> l = pkDao.getPKList(QString(), 1, deepId);
        (void)toMaps(l, QString());
    });
    report("getPKList deep page (a quarter down), maps", deepMaps,
           bare.run(PK_COLS + QStringLiteral("and id<:id   order by id desc limit :size"),
                    {{":cid", 1}, {":id", deepId}, {":size", 50}}));

    const double contMaps = timeMs([] {
        QList<PK> l = pkDao.getPKList(QStringLiteral("memo"), 1, 0);
        (void)toMaps(l, QStringLiteral("memo"));
    });
    report("getPKList content search \"memo\", maps", contMaps,
           bare.run(PK_COLS + QStringLiteral(" and cont like :k and jm=0  order by id desc "
                                             "limit :size"),
                    {{":cid", 1}, {":k", QStringLiteral("%memo%")}, {":size", 50}}));

    const QString tagCond = tagDao.getTagCondByTags({QStringLiteral("urgent")});
    const double tagMaps = timeMs([] {
        QList<PK> l = pkDao.getPKList(QStringLiteral("#urgent"), 1, 0);
        (void)toMaps(l, QString());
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
    report("getCollects \"memo\"", timeMs([] { (void)colDao.getCollects(QStringLiteral("memo")); }),
           bare.run(QStringLiteral("select * from (select col.id, col.name, col.i, col.x, "
                                   "count(*) as n from pk join col on pk.cid == col.id where 1=1 "
                                   "and cont like :k and jm=0  group by pk.cid)t order by t.i"),
                    {{":k", QStringLiteral("%memo%")}}));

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
    const double noteMaps = timeMs([wid] {
        QList<Note> l = noteDao.getNoteList(QString(), wid, 0, QStringLiteral("p"));
        QVariantList maps;
        for (Note& n : l)
            maps << n.toVMap();
    });
    std::printf("%-44s %9.3f ms\n", "getNoteList first page, 50 maps (HTML)", noteMaps);

    sqlite3_close(bare.h);
    db.close();
    return 0;
}
