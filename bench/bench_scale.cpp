// The scaling table: how the work users wait for grows with the size of the database. For each
// number of items (default 1,000, 10,000, 100,000 and 1,000,000; give a list such as
// "bench_scale 1000,10000" for a quick run) and for 100,000 book notes in 1,000 books, it prints
// the database size, start-up to the first frame, the first page, a page deep in the list,
// content searches with one and with 1,000 hits, a tag search, the collections list, the books
// list and the resident memory of the shown window with its anonymous part (heaps, stacks; the
// rest is mapped libraries and fonts), each next to its floor measured in the same run: the same
// SQL run bare through the SQLite C API for the queries, an empty QQmlApplicationEngine window for
// start-up, an empty Qt Quick Controls 2 window for memory. The databases are filled with bare
// inserts in one transaction.
#include "core/cfg.h"
#include "firstframe.h"
#include "store/coldao.h"
#include "store/notedao.h"
#include "store/pkdao.h"
#include "store/searchindex.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "store/workdao.h"
#include "storegen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

using namespace storegen;

namespace {

constexpr int COLLECTIONS = 10;
constexpr int STARTS = 5;
const QStringList TAGS = QStringLiteral("work home idea travel recipe reading music finance "
                                        "health family code design urgent later")
                             .split(QLatin1Char(' '));
// The words planted for the content searches: one item holds the first, about 1,000 the second.
const QString SOLO = QStringLiteral("quokkasolo");
const QString MANY = QStringLiteral("quokkamany");
// A word of the generated sentences, in nearly every item.
const QString COMMON = QStringLiteral("the");

// One printed figure. A floor of zero or less means that there is none, and then no ratio is
// computed.
struct Row final {
    std::string what;
    double value = -1, floor = -1;
    const char* unit = "ms";
};

// The figures of one data set, in print order.
struct Table final {
    // Also the column key of the final table, so two data sets of the same name would share one
    // column's cells.
    std::string name;
    std::vector<Row> rows;
    // Prints the figure at once and keeps it for the final table. Only the pointer to the unit is
    // stored, so pass a string literal.
    void add(const std::string& what, double value, double floor, const char* unit = "ms") {
        rows.push_back({what, value, floor, unit});
        if (floor > 0)
            std::printf("  %-40s %10.3f %s   floor %10.3f %s   x%6.2f\n", what.c_str(), value, unit,
                        floor, unit, value / floor);
        else
            std::printf("  %-40s %10.3f %s\n", what.c_str(), value, unit);
        // A full run takes long; flushing shows each figure as it comes even when the output goes
        // to a pipe or file.
        std::fflush(stdout);
    }
};

// Repeats a measurement as often as about a second allows (3 to 25 runs) and gives the median.
double adaptiveMs(const std::function<void()>& f) {
    // A trial run sets the number of repeats and is itself left out of the result. At 200 ms it
    // asks for 1000 / 200 = 5 runs; at 2 s the quotient is 0 and is raised to 3; at 1 ms it is
    // 1000 and is cut to RUNS.
    QElapsedTimer t;
    t.start();
    f();
    // The lower bound keeps the division below finite and its result within an int when the clock
    // shows no time at all.
    const double once = std::max(t.nsecsElapsed() / 1e6, 0.001);
    return timeMs(f, std::clamp(static_cast<int>(1000.0 / once), 3, RUNS));
}

// The medians of a and b taken in turns, a run of each at a time, so that both meet the same state
// of the caches (the search through the index and the scan it is held to).
std::pair<double, double> inTurnsMs(const std::function<void()>& a,
                                    const std::function<void()>& b) {
    QElapsedTimer t;
    t.start();
    a();
    b();
    const double once = std::max(t.nsecsElapsed() / 1e6, 0.001);
    const int runs = std::clamp(static_cast<int>(2000.0 / once), 3, 4 * RUNS);
    std::vector<double> ta, tb;
    for (int i = 0; i < runs; ++i)
        for (const bool first : {true, false}) {
            QElapsedTimer r;
            r.start();
            (first ? a : b)();
            (first ? ta : tb).push_back(r.nsecsElapsed() / 1e6);
        }
    return {median(ta), median(tb)};
}

// The same scheme as adaptiveMs for bare SQL, so a figure and its floor get their run counts by
// one rule. The trial run also warms the cache before the runs that count.
double bareMs(Bare& bare, const QString& sql,
              const std::vector<std::pair<const char*, QVariant>>& binds) {
    QElapsedTimer t;
    t.start();
    bare.run(sql, binds, 1);
    const double once = std::max(t.nsecsElapsed() / 1e6, 0.001);
    return bare.run(sql, binds, std::clamp(static_cast<int>(1000.0 / once), 3, RUNS));
}

// Runs a string of one or more statements and stops at the first that fails. The message is
// allocated by SQLite and has to be released with sqlite3_free.
bool exec(sqlite3* h, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(h, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        sqlite3_free(err);
        return false;
    }
    return true;
}

// Parameter numbers count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed
// because u is gone when this returns. A null QString is stored as an empty text, not as NULL.
void bindText(sqlite3_stmt* st, int i, const QString& s) {
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), u.size(), SQLITE_TRANSIENT);
}

// A home whose database has the app's schema and its first collections, filled by fill(handle).
struct Home final {
    QTemporaryDir dir;
    bool open(const std::function<bool(sqlite3*)>& fill) {
        cfg.data_dir = dir.path();
        cfg.computePaths();
        for (const QString& d : {cfg.base_dir, cfg.img_dir, cfg.tmp_dir, cfg.file_dir})
            QDir().mkpath(d);
        if (!db.openDB())
            return false;
        db.init(dir.filePath(QStringLiteral("none")));
        db.close();
        sqlite3* h = nullptr;
        if (sqlite3_open(cfg.db_file.toUtf8().constData(), &h) != SQLITE_OK)
            return false;
        const bool ok = exec(h, "begin") && fill(h) && exec(h, "commit");
        sqlite3_close(h);
        if (!ok || !db.openDB())
            return false;
        for (BaseDao* d :
             std::initializer_list<BaseDao*>{&workDao, &noteDao, &colDao, &pkDao, &tagDao})
            d->init();
        // The inserts were queued by the index's triggers: the app's background steps take them
        // in (in larger steps here, to keep the run short).
        QElapsedTimer t;
        t.start();
        for (searchindex::Table table : {searchindex::Table::Items, searchindex::Table::Notes})
            while (searchindex::queued(table) > 0)
                if (!searchindex::indexQueued(table, 20000))
                    return false;
        indexedMs = t.nsecsElapsed() / 1e6;
        return true;
    }
    double indexedMs = 0;
    [[nodiscard]] double sizeMB() const { return QFileInfo(cfg.db_file).size() / 1e6; }
    // The pages of the text indexes (SQLite's dbstat table).
    [[nodiscard]] static double indexMB() {
        QSqlQuery q;
        q.exec(QStringLiteral("select sum(pgsize) from dbstat where name like '%_fts%'"));
        return q.next() ? q.value(0).toDouble() / 1e6 : -1;
    }
};

// Builds one script and runs it in a single exec. Collection 3 becomes "Folder 3" with i = 2,
// since the one arg(c) fills both places marked %1.
bool fillTagsAndCollections(sqlite3* h) {
    QString sql;
    for (int c = 3; c <= COLLECTIONS; ++c)
        sql += QStringLiteral("insert into col(id,name,i) values(%1,'Folder %1',%2);")
                   .arg(c)
                   .arg(c - 1);
    for (int t = 0; t < TAGS.size(); ++t)
        sql += QStringLiteral("insert into tag(id,tag) values(%1,'%2');").arg(t + 1).arg(TAGS[t]);
    return exec(h, sql.toUtf8().constData());
}

// n items after the welcome items a new database starts with: 90% in the first collection,
// texts of 50 to 2,000 characters, 10% tagged, 5% encrypted; SOLO in one item and MANY in about
// 1,000, all in the first collection.
bool fillItems(sqlite3* h, int n) {
    if (!fillTagsAndCollections(h))
        return false;
    sqlite3_stmt* st = nullptr;
    // No id is given, so SQLite assigns it and later rows get higher ones; the newest items are
    // thus the first in a list ordered by id desc.
    sqlite3_prepare_v2(h,
                       "insert into pk(cid,cont,img,time,lst,tags,jm,bj,refids,refimgids) "
                       "values(?,?,'',?,0,?,?,0,'','')",
                       -1, &st, nullptr);
    // Spreads the frequent word evenly: 100,000 items give step 100 and 1,000 hits. With 1,000
    // items the step is 1, so each item but the solo one carries it, 999 in all.
    const int step = std::max(1, n / 1000);
    for (int i = 0; i < n; ++i) {
        // Lies near the middle of the list. At step 1 the same index would also qualify for MANY,
        // which the !solo below rules out.
        const bool solo = i == n / 2 + 1;
        const bool many = !solo && i % step == 0;
        // Nine draws in ten give collection 1; the rest spread over 2 to 10, as bounded(9) yields
        // 0 to 8.
        unsigned int cid = rng.bounded(10) < 9 ? 1 : 2 + rng.bounded(COLLECTIONS - 1);
        const int len = 50 + rng.bounded(1951);
        QString cont;
        int jm = 0;
        // Items with a planted word are never encrypted: the searches ask for jm=0 and would miss
        // them.
        if (!solo && !many && rng.bounded(20) == 0) {
            jm = 1;
            cont = cipherText(len);
        } else {
            cont = itemText(len, 0);
        }
        // The searches look only in collection 1, so the collection drawn above is overruled for
        // planted items.
        if (solo || many) {
            cid = 1;
            cont += QLatin1Char(' ') + (solo ? SOLO : MANY);
        }
        QString tags;
        // One item in ten gets one to three tag ids between hash signs, such as "#3#12#". The
        // draws are independent, so an id can occur twice.
        if (rng.bounded(10) == 0) {
            tags = QStringLiteral("#");
            for (int k = 0, c = 1 + rng.bounded(3); k < c; ++k)
                tags += QString::number(1 + rng.bounded(TAGS.size())) + QLatin1Char('#');
        }
        sqlite3_bind_int(st, 1, static_cast<int>(cid));
        bindText(st, 2, cont);
        // Items lie 30 seconds apart. The index is widened before the multiplication, so a large
        // item count cannot overflow an int.
        sqlite3_bind_int64(st, 3, 1500000000 + static_cast<qint64>(i) * 30);
        bindText(st, 4, tags);
        sqlite3_bind_int(st, 5, jm);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(h));
            return false;
        }
        // A stepped statement takes new bindings only after a reset. The reset keeps the old
        // values, which is harmless as all five are bound again each time.
        sqlite3_reset(st);
    }
    // sqlite3_close refuses a handle that still has open statements, so this has to come before
    // Home closes it.
    sqlite3_finalize(st);
    return true;
}

bool fillNotes(sqlite3* h, int notes, int books) {
    if (!fillTagsAndCollections(h))
        return false;
    sqlite3_stmt* w = nullptr;
    sqlite3_prepare_v2(h, "insert into work(id,name,author,time) values(?,?,?,?)", -1, &w, nullptr);
    for (int b = 1; b <= books; ++b) {
        // Ids are given explicitly as 1 to books, so that the notes below can compute their wid
        // without a lookup.
        sqlite3_bind_int(w, 1, b);
        bindText(w, 2, sentence(12));
        bindText(w, 3, words[rng.bounded(words.size())] + QStringLiteral(" Writer"));
        sqlite3_bind_int64(w, 4, 1500000000 + static_cast<qint64>(b) * 1000);
        sqlite3_step(w);
        sqlite3_reset(w);
    }
    sqlite3_finalize(w);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "insert into note(wid,pos0,pos1,time,cont,tags,bj,del,refids,refimgids) "
                       "values(?,?,?,?,?,?,?,0,'','')",
                       -1, &st, nullptr);
    for (int i = 0; i < notes; ++i) {
        const int pos = rng.bounded(5000);
        // Deals the notes out in turn: note 0 goes to book 1, note 999 to book 1000, note 1000 to
        // book 1 again. 100,000 notes thus give each of 1,000 books 100.
        sqlite3_bind_int(st, 1, 1 + i % books);
        sqlite3_bind_int(st, 2, pos);
        sqlite3_bind_int(st, 3, pos + 2);
        sqlite3_bind_int64(st, 4, 1500000000 + static_cast<qint64>(i) * 7);
        // 100,000 notes give 1,000 hits. As 100 divides the 1,000 books, they gather in ten of
        // them, books 1, 101, 201 and so on to 901, with 100 hits each.
        bindText(st, 5,
                 sentence(20 + rng.bounded(480)) +
                     (i % 100 == 0 ? QLatin1Char(' ') + MANY : QString()));
        bindText(st, 6,
                 rng.bounded(10) == 0 ? QStringLiteral("#%1#").arg(1 + rng.bounded(TAGS.size()))
                                      : QString());
        sqlite3_bind_int(st, 7, rng.bounded(5) == 0 ? 1 : 0);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(h));
            return false;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return true;
}

// Start-up to the first frame and resident memory with the window shown, for the app on this
// home, each run next to the floors.
void startAndMemory(Table& t, firstframe::XScreen& d, const QString& home) {
    const QString self = QCoreApplication::applicationFilePath();
    const QString appBin = firstframe::appBinary();
    std::vector<double> app, floor, appMem, floorMem, appAnon, floorAnon;
    auto mem = [](std::vector<double>& into, std::vector<double>& anon) {
        return [&into, &anon](QProcess& p) {
            into.push_back(firstframe::settledResidentMB(p));
            anon.push_back(firstframe::anonymousMB(p.processId()));
        };
    };
    // One start that is not measured brings the database into the file cache.
    firstframe::timeToFirstFrame(d, appBin, {}, d.env(home));
    for (int i = 0; i < STARTS; ++i) {
        QTemporaryDir fh;
        floor.push_back(
            firstframe::timeToFirstFrame(d, self, {QStringLiteral("--floor")}, d.env(fh.path())));
        app.push_back(firstframe::timeToFirstFrame(d, appBin, {}, d.env(home)));
    }
    for (int i = 0; i < 3; ++i) {
        QTemporaryDir fh;
        firstframe::timeToFirstFrame(d, self, {QStringLiteral("--floor-controls")},
                                     d.env(fh.path()), mem(floorMem, floorAnon));
        firstframe::timeToFirstFrame(d, appBin, {}, d.env(home), mem(appMem, appAnon));
    }
    t.add("start-up to first frame", firstframe::summarize(app).median,
          firstframe::summarize(floor).median);
    t.add("resident memory, window shown", firstframe::summarize(appMem).median,
          firstframe::summarize(floorMem).median, "MB");
    t.add("resident memory, anonymous part", firstframe::summarize(appAnon).median,
          firstframe::summarize(floorAnon).median, "MB");
}

// How long the window takes to show the first page of a content search, from the last key typed
// into its search field (Ctrl+F, then the key at a typist's pace of 60 ms a character; the last
// character alone) until the list has taken the page of the expected ids, as its trace line in
// the log says (the log is set to trace for this run only). Each run clears the field first and
// waits for the unsearched list. `pasted`: the whole key at once (one request), not typed.
double windowSearchMs(firstframe::XScreen& d, const QString& home, const QString& key,
                      const QString& ids, bool pasted) {
    const QString cfgFile = home + QStringLiteral("/vesperly.cfg");
    const QString logFile = home + QStringLiteral("/vesperly/log.txt");
    {
        QFile f(cfgFile);
        if (!f.open(QIODevice::WriteOnly))
            return -1;
        f.write("log.level=trace\n");
    }
    auto xdotool = [&d](const QStringList& args, QByteArray* out = nullptr) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), d.server.display());
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(15000);
        if (out)
            *out = p.readAllStandardOutput();
    };
    // Waits until the log has grown by a line holding `text` after `from`; ms, or -1.
    auto waitLog = [&logFile](qint64 from, const QString& text, const QElapsedTimer& since) {
        const QByteArray want = text.toUtf8();
        while (since.elapsed() < 30000) {
            QFile f(logFile);
            if (f.open(QIODevice::ReadOnly) && f.size() > from) {
                f.seek(from);
                if (f.readAll().contains(want))
                    return since.nsecsElapsed() / 1e6;
            }
            QThread::usleep(500);
        }
        return -1.0;
    };
    std::vector<double> runs;
    const QString appBin = firstframe::appBinary();
    firstframe::timeToFirstFrame(d, appBin, {}, d.env(home), [&](QProcess& p) {
        QElapsedTimer started;
        started.start();
        // The first page of the unsearched list.
        if (waitLog(0, QStringLiteral("pushPK rows"), started) < 0)
            return;
        QByteArray out;
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(p.processId())},
                &out);
        const QString win = QString::fromLatin1(out).split(QLatin1Char('\n')).first().trimmed();
        if (win.isEmpty())
            return;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), win});
        for (int run = 0; run < 5; ++run) {
            QThread::msleep(800);
            xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
                     QStringLiteral("ctrl+f"), QStringLiteral("ctrl+a"),
                     QStringLiteral("BackSpace")});
            QThread::msleep(1500);
            if (!pasted)
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"),
                         key.chopped(1)});
            const qint64 from = QFileInfo(logFile).size();
            QElapsedTimer t;
            t.start();
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"),
                     pasted ? key : key.right(1)});
            runs.push_back(waitLog(from, QStringLiteral(" ids ") + ids, t));
        }
    });
    QFile::remove(cfgFile);
    return firstframe::summarize(runs).median;
}

// Drops the triggers that keep a table's text index in step: its writes are then those of a file
// without the index.
void dropTriggers(const char* index) {
    QSqlQuery q;
    for (const char* what : {"_ai", "_ad", "_au"})
        q.exec(QStringLiteral("drop trigger if exists ") + QString::fromLatin1(index) +
               QString::fromLatin1(what));
}

// The medians of 25 runs of a write with the text index's triggers and 25 without them, each
// its own committed transaction as in the app, taken in turns of five so that both meet the same
// state of the disk and its cache. Every run writes a text of its own: SQLite skips a write that
// changes nothing. Leaves the table without the triggers.
std::pair<double, double> writesMs(const std::function<void(int)>& f, const char* index,
                                   int series) {
    std::vector<double> with, without;
    int i = 100 * series;
    for (int turn = 0; turn < 5; ++turn) {
        for (const bool triggers : {true, false}) {
            if (triggers)
                db.createSchema();
            else
                dropTriggers(index);
            for (int k = 0; k < 5; ++k) {
                QElapsedTimer t;
                t.start();
                f(++i);
                (triggers ? with : without).push_back(t.nsecsElapsed() / 1e6);
            }
        }
    }
    return {median(with), median(without)};
}

// A pick's store write (a new item of 60 characters) and an item edit, with the text index and
// then, in the same run, with its triggers dropped (as before the index); the latter is the
// floor. Next to them, the background step that takes a write into the index after it (not part
// of the write's time: the app runs it on its worker, later). Leaves the items without the
// triggers: it runs last.
void itemWrites(Table& t, int n) {
    auto pick = [](int i) {
        PK pk;
        pk.cid = 1;
        pk.cont = QStringLiteral("benchmark pick number %1, a line of ordinary text").arg(i);
        pkDao.add(&pk);
    };
    const QString long1 = itemText(1500, 0);
    auto edit = [&long1, n](int i) {
        pkDao.updatePK(static_cast<unsigned int>(n / 3 + i % 100), long1 + QString::number(i), 0,
                       static_cast<unsigned int>(i));
    };
    auto indexed = [](const std::function<void(int)>& write) {
        return [write](int i) {
            write(i);
            (void)searchindex::indexQueued(searchindex::Table::Items, 500);
        };
    };
    const auto [pickIndexed, pickBare] = writesMs(pick, "pk_fts", 0);
    const auto [editIndexed, editBare] = writesMs(edit, "pk_fts", 1);
    db.createSchema();
    (void)searchindex::indexQueued(searchindex::Table::Items, 500);
    const double pickStep = writesMs(indexed(pick), "pk_fts", 2).first;
    const double editStep = writesMs(indexed(edit), "pk_fts", 3).first;
    t.add("a pick (store write), with the index / without", pickIndexed, pickBare);
    t.add("an item edit (1,500 characters), with the index / without", editIndexed, editBare);
    t.add("a pick and its background index step / without the index", pickStep, pickBare);
    t.add("an item edit and its background index step / without the index", editStep, editBare);
}

void noteWrites(Table& t) {
    const QString text = sentence(300);
    auto edit = [&text](int i) {
        noteDao.updateNote(static_cast<unsigned int>(5000 + i % 100), 1, 2,
                           text + QString::number(i), false);
    };
    const auto [indexed, bare] = writesMs(edit, "note_fts", 0);
    db.createSchema();
    (void)searchindex::indexQueued(searchindex::Table::Notes, 500);
    const double step = writesMs(
                            [&edit](int i) {
                                edit(i);
                                (void)searchindex::indexQueued(searchindex::Table::Notes, 500);
                            },
                            "note_fts", 2)
                            .first;
    t.add("a note edit, with the index / without", indexed, bare);
    t.add("a note edit and its background index step / without the index", step, bare);
}

// An older file: the notes' index dropped and made again when the file is opened, then filled
// step by step as the app does after the first frame. The longest step is the longest a request
// of the window waits behind the fill.
void fillFigures(Table& t) {
    QSqlQuery q;
    q.exec(QStringLiteral("drop table note_fts"));
    db.createSchema();
    std::vector<double> steps;
    QElapsedTimer all;
    all.start();
    for (;;) {
        QElapsedTimer s;
        s.start();
        const searchindex::Fill f = searchindex::fillStep(searchindex::Table::Notes, 500);
        steps.push_back(s.nsecsElapsed() / 1e6);
        if (!f.ok || f.done)
            break;
    }
    const double total = all.nsecsElapsed() / 1e6;
    std::sort(steps.begin(), steps.end());
    t.add("older file: notes' index filled, whole fill", total, -1);
    t.add("older file: one fill step of 500 notes, longest", steps.back(), -1);
}

// Ends in a blank after an open where clause, so each floor can append its further conditions,
// order and limit.
const QString PK_COLS = QStringLiteral(
    "select id,cid,cont,img,time,lst,tags,bj,jm,refids,refimgids from pk where cid=:cid ");

// The item list on this database: a page is the store's records and their maps, as the
// collections screen receives them.
void itemFigures(Table& t, Bare& bare, int n) {
    auto page = [](const QString& k, unsigned int from) {
        return [k, from] {
            QList<PK> l = pkDao.getPKList(k, 1, from);
            (void)pageMaps(l, k);
        };
    };
    t.add("first page, records", adaptiveMs([] { (void)pkDao.getPKList(QString(), 1, 0); }),
          bareMs(bare, PK_COLS + QStringLiteral("order by id desc limit :size"),
                 {{":cid", 1}, {":size", 50}}));
    const double firstFloor = bareMs(bare, PK_COLS + QStringLiteral("order by id desc limit :size"),
                                     {{":cid", 1}, {":size", 50}});
    t.add("first page, 50 maps", adaptiveMs(page(QString(), 0)), firstFloor);

    QSqlQuery deep;
    deep.exec(QStringLiteral("select id from pk where cid=1 order by id desc limit 1 offset ") +
              QString::number(std::max(0, n * 9 / 10 * 9 / 10 - 60)));
    const unsigned int deepId = deep.next() ? deep.value(0).toUInt() : 1;
    t.add("page 90% deep, 50 maps", adaptiveMs(page(QString(), deepId)),
          bareMs(bare, PK_COLS + QStringLiteral("and id<:id order by id desc limit :size"),
                 {{":cid", 1}, {":id", deepId}, {":size", 50}}));

    // Each content search through the text index (its floor: the index's candidates joined to
    // the items in one statement, run bare), then as before it (the scan, its floor the scan's
    // SQL run bare). COMMON is in nearly every item; the last pair searches it in a collection
    // of about 1% of the items.
    const std::vector<std::pair<QString, unsigned int>> searches{
        {SOLO, 1}, {MANY, 1}, {COMMON, 1}, {COMMON, 2}};
    for (const auto& [word, cid] : searches) {
        QSqlQuery hits;
        hits.exec(QStringLiteral("select count(*) from pk where cid=%1 and jm=0 and cont like '%")
                      .arg(cid) +
                  word + QStringLiteral("%'"));
        hits.next();
        const std::string what = "content search, " +
                                 (word == SOLO   ? std::string("1 hit")
                                  : word == MANY ? std::string("1,000 hits")
                                  : cid == 1     ? std::string("in nearly every item")
                                                 : std::string("in nearly every item, small "
                                                                   "collection")) +
                                 ", first page, maps";
        const QString like = QStringLiteral("%") + word + QStringLiteral("%");
        const std::vector<std::pair<const char*, QVariant>> binds{
            {":cid", cid}, {":k", like}, {":size", 50}};
        std::vector<std::pair<const char*, QVariant>> indexBinds = binds;
        indexBinds.push_back({":m", searchindex::usableMatch(searchindex::Table::Items, word)});
        auto pageIn = [&word = word, cid = cid](bool indexed) {
            return [&word, cid, indexed] {
                searchindex::tuning().enabled = indexed;
                QList<PK> l = pkDao.getPKList(word, cid, 0);
                (void)pageMaps(l, word);
                searchindex::tuning().enabled = true;
            };
        };
        // The common word is held to the scan's own time: the two are taken in turns. A rarer
        // word's scan reads the whole table, which would leave the other to a cold cache.
        const auto [indexedMs, scanMs] =
            word == COMMON ? inTurnsMs(pageIn(true), pageIn(false))
                           : std::make_pair(adaptiveMs(pageIn(true)), adaptiveMs(pageIn(false)));
        t.add(what + " (" + std::to_string(hits.value(0).toInt()) + " in all)", indexedMs,
              bareMs(bare,
                     QStringLiteral("select p.id,p.cid,p.cont,p.img,p.time,p.lst,p.tags,p.bj,p.jm,"
                                    "p.refids,p.refimgids from pk_fts f cross join pk p on "
                                    "p.id=f.rowid where pk_fts match :m and p.cid=:cid and p.cont "
                                    "like :k and p.jm=0 order by f.rowid desc limit :size"),
                     indexBinds));
        t.add(what + ", scan (before the index)", scanMs,
              bareMs(bare,
                     PK_COLS + QStringLiteral("and cont like :k and jm=0 order by id desc limit "
                                              ":size"),
                     binds));
    }
    t.add("collections with hits, 1,000 hits", adaptiveMs([] { (void)colDao.getCollects(MANY); }),
          -1);
    searchindex::tuning().enabled = false;
    t.add("collections with hits, 1,000 hits, scan (before the index)",
          adaptiveMs([] { (void)colDao.getCollects(MANY); }), -1);
    searchindex::tuning().enabled = true;
    const QString tagCond = tagDao.getTagCondByTags({QStringLiteral("urgent")});
    t.add("tag search #urgent, maps", adaptiveMs(page(QStringLiteral("#urgent"), 0)),
          bareMs(bare, PK_COLS + tagCond + QStringLiteral(" order by id desc limit :size"),
                 {{":cid", 1}, {":size", 50}}));
    t.add("collections with counts", adaptiveMs([] { (void)colDao.getCollects(QString()); }),
          bareMs(bare,
                 QStringLiteral("select * from (select col.id, col.name, col.i, col.x, count(*) "
                                "as n from pk join col on pk.cid == col.id where 1=1 group by "
                                "pk.cid)t order by t.i"),
                 {}));
    itemWrites(t, n);
}

void noteFigures(Table& t, Bare& bare) {
    t.add("books list, first page", adaptiveMs([] { (void)noteDao.getWorkList(QString(), 0); }),
          bareMs(bare,
                 QStringLiteral("select w.*,(select count(*) from note n where "
                                "n.wid=w.id and n.del=0) as c from (select id,name,author,`time` "
                                "from work order by `time` desc limit 50) w order by w.`time` "
                                "desc"),
                 {}));
    const QString notes = QStringLiteral(
        "select n.id,wid,pos0,pos1,n.time,cont,tags,bj,refids,refimgids from note n join work w "
        "on w.id=n.wid where del=0 and n.wid=:wid ");
    t.add("notes of a book, first page, maps", adaptiveMs([] {
              QList<Note> l = noteDao.getNoteList(QString(), 500, 0, QStringLiteral("p"));
              QVariantList maps;
              for (Note& n : l)
                  maps << n.toVMap();
          }),
          bareMs(bare, notes + QStringLiteral("order by pos0 asc,n.time asc limit :start,:size"),
                 {{":wid", 500}, {":start", 0}, {":size", 50}}));
    t.add("books list, content search (1,000 hits)",
          adaptiveMs([] { (void)noteDao.getWorkList(MANY, 0); }),
          bareMs(bare,
                 QStringLiteral("select w.id,w.name,w.author,w.time,g.c as c from (select "
                                "n.wid,count(*) as c,min(n.id) as nid from note n join work w on "
                                "w.id=n.wid where del=0 and cont like :k1 and n.id in (select "
                                "rowid from note_fts where note_fts match :m) group by n.wid) g "
                                "join note f on f.id=g.nid join work w on w.id=g.wid order by "
                                "f.time desc limit 50"),
                 {{":k1", QStringLiteral("%") + MANY + QStringLiteral("%")},
                  {":m", searchindex::usableMatch(searchindex::Table::Notes, MANY)}}));
    searchindex::tuning().enabled = false;
    t.add("books list, content search (1,000 hits), scan (before the index)",
          adaptiveMs([] { (void)noteDao.getWorkList(MANY, 0); }),
          bareMs(bare,
                 QStringLiteral("select w.id, w.name,author,w.time,count(*) as c from note n join "
                                "work w on w.id=n.wid where del=0 and cont like :k1 group by "
                                "n.wid order by n.time desc limit 50"),
                 {{":k1", QStringLiteral("%") + MANY + QStringLiteral("%")}}));
    searchindex::tuning().enabled = true;
    noteWrites(t);
    fillFigures(t);
}

} // namespace

int main(int argc, char* argv[]) {
    if (const int floor = firstframe::floorMain(argc, argv); floor >= 0)
        return floor;
    QCoreApplication a(argc, argv);
    std::vector<int> sizes{1000, 10000, 100000, 1000000};
    if (argc > 1) {
        sizes.clear();
        for (const QString& s : QString::fromLocal8Bit(argv[1]).split(QLatin1Char(',')))
            sizes.push_back(std::max(100, s.toInt()));
    }
    firstframe::XScreen d;
    if (!d.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    std::vector<Table> tables;
    auto measure = [&](const std::string& name, const std::function<bool(sqlite3*)>& fill,
                       const std::function<void(Table&, Bare&)>& figures, bool windowSearches) {
        Table t;
        t.name = name;
        std::printf("\n%s\n", name.c_str());
        Home home;
        QElapsedTimer filled;
        filled.start();
        if (!home.open(fill)) {
            std::fprintf(stderr, "cannot fill the database\n");
            return false;
        }
        std::printf("  (filled in %.1f s, of which %.1f s indexing)\n", filled.elapsed() / 1000.0,
                    home.indexedMs / 1000.0);
        t.add("database size", home.sizeMB(), -1, "MB");
        t.add("database size, of which the text indexes", Home::indexMB(), -1, "MB");
        Bare bare;
        sqlite3_open_v2(cfg.db_file.toUtf8().constData(), &bare.h, SQLITE_OPEN_READONLY, nullptr);
        figures(t, bare);
        sqlite3_close(bare.h);
        // The first pages the window is to show for the planted words.
        std::vector<std::pair<QString, QString>> pages;
        if (windowSearches)
            for (const QString& word : {SOLO, MANY, COMMON}) {
                QStringList ids;
                for (const PK& pk : pkDao.getPKList(word, 1, 0))
                    ids << QString::number(pk.id);
                pages.emplace_back(word, ids.join(QLatin1Char(',')));
            }
        db.close();
        startAndMemory(t, d, home.dir.path());
        for (const auto& [word, ids] : pages)
            for (const bool pasted : {false, true})
                t.add(std::string("window: content search, ") +
                          (word == SOLO   ? "1 hit"
                           : word == MANY ? "1,000 hits"
                                          : "in nearly every item") +
                          (pasted ? ", key pasted, to its first page"
                                  : ", last key typed to its first page"),
                      windowSearchMs(d, home.dir.path(), word, ids, pasted), -1);
        tables.push_back(t);
        return true;
    };
    for (int n : sizes) {
        if (!measure(
                std::to_string(n) + " items", [n](sqlite3* h) { return fillItems(h, n); },
                [n](Table& t, Bare& bare) { itemFigures(t, bare, n); }, true))
            return 1;
    }
    if (!measure(
            "100000 notes in 1000 books", [](sqlite3* h) { return fillNotes(h, 100000, 1000); },
            noteFigures, false))
        return 1;

    // The table: every figure, its floor and their ratio, one column per data set.
    std::printf("\nscaling table: value / floor (ratio); times are medians, in ms unless marked\n");
    std::map<std::string, std::map<std::string, std::string>> cells;
    std::vector<std::string> order;
    for (const Table& t : tables)
        for (const Row& r : t.rows) {
            std::string key = r.what;
            // The hit counts differ with the size; the rows are the searches.
            if (const size_t all = key.find(" in all)"); all != std::string::npos)
                key.erase(key.rfind(" (", all), all + 8 - key.rfind(" (", all));
            if (std::find(order.begin(), order.end(), key) == order.end())
                order.push_back(key);
            char buf[96];
            if (r.floor > 0)
                std::snprintf(buf, sizeof buf, "%.3g / %.3g (x%.2f)%s", r.value, r.floor,
                              r.value / r.floor, std::string(r.unit) == "MB" ? " MB" : "");
            else
                std::snprintf(buf, sizeof buf, "%.4g%s", r.value,
                              std::string(r.unit) == "MB" ? " MB" : "");
            cells[key][t.name] = buf;
        }
    std::printf("| figure |");
    for (const Table& t : tables)
        std::printf(" %s |", t.name.c_str());
    std::printf("\n|---|");
    for (size_t i = 0; i < tables.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const std::string& key : order) {
        std::printf("| %s |", key.c_str());
        for (const Table& t : tables) {
            const auto it = cells[key].find(t.name);
            std::printf(" %s |", it == cells[key].end() ? "" : it->second.c_str());
        }
        std::printf("\n");
    }
    return 0;
}
