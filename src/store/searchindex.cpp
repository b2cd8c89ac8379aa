#include "store/searchindex.h"

#include "core/log.h"
#include "store/basedao.h"
#include "store/pkdao.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace searchindex {

namespace {

struct Names final {
    const char* table; // the indexed table
    const char* index; // its FTS5 table
    const char* queue; // its rows written since they were indexed
};

Names names(Table t) {
    return t == Table::Items ? Names{"pk", "pk_fts", "pk_fts_queue"}
                             : Names{"note", "note_fts", "note_fts_queue"};
}

QString text(const char* s) {
    return QString::fromLatin1(s);
}

// Which rows of a table are not yet indexed: those with lo < id <= hi. No row: all are.
const QString sql_fill_table = QStringLiteral(
    "create table if not exists search_fill(tbl TEXT not null primary key,lo INTEGER not null,hi "
    "INTEGER not null,total INTEGER not null)");

QString indexTable(Table t) {
    const Names n = names(t);
    return QStringLiteral("create virtual table if not exists %1 using fts5(cont, "
                          "tokenize='trigram', content='%2', content_rowid='id', detail=none, "
                          "columnsize=0)")
        .arg(text(n.index), text(n.table));
}

// The rows written since the index last took them in: their ids, and for a row the index holds,
// the text it was indexed with (an external-content index can only drop a row's entries given
// the text they came from); null for a row it does not hold. The first write of a row since it
// was indexed is the one kept.
QString queueTable(Table t) {
    return QStringLiteral("create table if not exists %1(id INTEGER not null primary key,old TEXT)")
        .arg(text(names(t).queue));
}

// The triggers note every insert, delete and change of the text in the queue, for the rows
// outside the range an older file's fill has still to index; indexQueued() takes them into the
// index later, in batches. A write then costs one small insert, whatever the size of the index.
// The names are those of the triggers that once wrote to the index directly, so that a file's
// triggers are replaced rather than doubled.
QStringList triggers(Table t) {
    const Names n = names(t);
    const QString table = text(n.table);
    const QString index = text(n.index);
    const QString queue = text(n.queue);
    auto note = [&](const char* row, const QString& old) {
        return QStringLiteral("insert or ignore into %1(id,old) select %2.id,%3 where not exists "
                              "(select 1 from search_fill where tbl='%4' and %2.id>lo and "
                              "%2.id<=hi);")
            .arg(queue, text(row), old, table);
    };
    return {
        QStringLiteral("create trigger %1_ai after insert on %2 begin %3 end")
            .arg(index, table, note("new", QStringLiteral("null"))),
        QStringLiteral("create trigger %1_ad after delete on %2 begin %3 end")
            .arg(index, table, note("old", QStringLiteral("old.cont"))),
        QStringLiteral("create trigger %1_au after update of id,cont on %2 when old.id is not "
                       "new.id or old.cont is not new.cont begin %3 %4 end")
            .arg(index, table, note("old", QStringLiteral("old.cont")),
                 note("new", QStringLiteral("null"))),
    };
}

bool exists(QSqlQuery& q, const char* name) {
    q.prepare(QStringLiteral("select count(*) from sqlite_master where name=:n"));
    q.bindValue(QStringLiteral(":n"), text(name));
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

qint64 maxId(Table t) {
    Rows r = db.rows(QStringLiteral("select max(id) from ") + text(names(t).table));
    return r.next() ? r.integer(0) : 0;
}

} // namespace

Tuning& tuning() {
    static Tuning t;
    return t;
}

void createSchema(QSqlQuery& q) {
    auto run = [&q](const QString& sql) {
        if (!q.exec(sql))
            logger.error(QStringLiteral("init db error %1").arg(q.lastError().text()));
    };
    run(sql_fill_table);
    for (Table t : {Table::Items, Table::Notes}) {
        const Names n = names(t);
        run(queueTable(t));
        if (!exists(q, n.index)) {
            run(indexTable(t));
            // The fill takes in every row; a queue left without its index refers to nothing.
            run(QStringLiteral("delete from ") + text(n.queue));
            // An older file: its rows are indexed after the first frame (fillStep).
            run(QStringLiteral("insert or ignore into search_fill(tbl,lo,hi,total) select '%1',0,"
                               "max(id),count(*) from %1 having count(*)>0")
                    .arg(text(n.table)));
        }
        // Triggers of an earlier form (or missing) are made anew.
        for (const QString& sql : triggers(t)) {
            const QString name = sql.section(QLatin1Char(' '), 2, 2);
            q.prepare(QStringLiteral("select sql from sqlite_master where type='trigger' and "
                                     "name=:n"));
            q.bindValue(QStringLiteral(":n"), name);
            const bool found = q.exec() && q.next();
            if (found && q.value(0).toString() == sql)
                continue;
            q.finish();
            if (found)
                run(QStringLiteral("drop trigger ") + name);
            run(sql);
        }
    }
}

namespace {

// The FTS5 terms of the trigrams of a word (see matchText).
QStringList trigramTerms(const QString& word) {
    // The literal runs between the wildcards of LIKE: every matching text holds each of them,
    // ASCII letters in either case (the tokenizer folds case, so the index proposes them all).
    QStringList grams;
    QSet<QString> seen;
    static const QRegularExpression wildcards(QStringLiteral("[%_]"));
    for (const QString& run : word.split(wildcards)) {
        const QVector<uint> chars = run.toUcs4();
        for (int i = 0; i + 3 <= chars.size(); ++i) {
            const QString g = QString::fromUcs4(chars.constData() + i, 3);
            // A lone surrogate has no character of its own to look up.
            if (g.contains(QChar(QChar::ReplacementCharacter)) || g.toUcs4().size() != 3)
                continue;
            if (!seen.contains(g)) {
                seen.insert(g);
                grams << g;
            }
        }
    }
    // A long key: a spread of its trigrams narrows as well as all of them.
    constexpr int MOST = 16;
    if (grams.size() > MOST) {
        QStringList spread;
        for (int i = 0; i < MOST; ++i)
            spread << grams.at(i * (grams.size() - 1) / (MOST - 1));
        grams = spread;
    }
    QStringList terms;
    for (QString g : grams)
        terms << QLatin1Char('"') + g.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                     QLatin1Char('"');
    return terms;
}

} // namespace

QString matchText(const QString& word) {
    return trigramTerms(word).join(QStringLiteral(" AND "));
}

bool ready(Table t) {
    Rows r = db.rows(QStringLiteral("select count(*) from search_fill where tbl=:t"));
    r.bind(":t", text(names(t).table));
    return r.next() && r.integer(0) == 0;
}

bool pending(Table t) {
    Rows r = db.rows(QStringLiteral("select count(*) from search_fill where tbl=:t"));
    r.bind(":t", text(names(t).table));
    return r.next() && r.integer(0) > 0;
}

QString usableMatch(Table t, const QString& word) {
    if (!tuning().enabled)
        return QString();
    const QStringList terms = trigramTerms(word);
    if (terms.isEmpty() || !ready(t))
        return QString();
    // Reading the rows of a trigram found in most texts costs more than it narrows (newest first,
    // FTS5 reads each term's whole list): the four rarest trigrams of the word are asked alone.
    // Each is counted up to a bound, which is, once four are known, the count of the fourth
    // rarest so far: a trigram at least as common changes nothing.
    constexpr qint64 COMMON = 8192;
    constexpr int FEW = 4;
    QList<QPair<qint64, QString>> rare;
    for (const QString& term : terms) {
        const qint64 cap = rare.size() >= FEW ? rare.last().first : COMMON;
        Rows r = db.rows(QStringLiteral("select count(*) from (") + indexed(t) +
                         QStringLiteral(" limit :cap)"));
        r.bind(":m", term);
        r.bind(":cap", cap);
        if (!r.next()) {
            if (!db.cancelled())
                logger.error(QStringLiteral("search index error %1").arg(r.error()));
            return QString();
        }
        if (r.integer(0) >= cap)
            continue;
        rare << qMakePair(r.integer(0), term);
        std::sort(rare.begin(), rare.end());
        if (rare.size() > FEW)
            rare.removeLast();
    }
    if (rare.isEmpty())
        return terms.join(QStringLiteral(" AND "));
    QStringList few;
    for (const auto& counted : rare)
        few << counted.second;
    return few.join(QStringLiteral(" AND "));
}

QString indexed(Table t) {
    const QString index = text(names(t).index);
    return QStringLiteral("select rowid from %1 where %1 match :m").arg(index);
}

QString candidates(Table t) {
    return indexed(t) + QStringLiteral(" union all select id from ") + text(names(t).queue);
}

bool fewCandidates(Table t, const QString& match, qint64 cap) {
    Rows r = db.rows(QStringLiteral("select count(*) from (") + candidates(t) +
                     QStringLiteral(" limit :cap)"));
    r.bind(":m", match);
    r.bind(":cap", cap);
    return r.next() && r.integer(0) < cap;
}

qint64 commonCap(Table t) {
    return std::max<qint64>(64, maxId(t) / std::max<qint64>(1, tuning().commonDivisor));
}

namespace {

// Steps of SQLite's machine the plain scan takes for an item it reads that does not match (21 for
// one it returns): the page of a word in most items takes about the steps of scanFirst items.
constexpr int SCAN_STEPS = 6;

} // namespace

QList<PK> itemPage(unsigned int cid, unsigned int fromId, const KeySearch& search, QString* error) {
    const QString select =
        QStringLiteral("select id,cid,cont,img,time,lst,tags,bj,jm,refids,refimgids from pk");
    const QString tags = search.tagCond.isEmpty() ? QString() : QLatin1Char(' ') + search.tagCond;
    const QString like = likeText(search.word);
    QList<PK> page;
    auto failed = [&](const Rows& r) {
        if (error)
            *error = r.error();
        return QList<PK>();
    };
    auto take = [&](Rows& r) {
        page += PKDao::gets(r);
        return r.ok();
    };
    // The plain scan of the items older than `below`, as many as the page still needs.
    auto scan = [&](qint64 below) {
        Rows r = db.rows(select +
                         QStringLiteral(" where cid=:cid and id<:id and cont like :k and "
                                        "jm=0") +
                         tags + QStringLiteral(" order by id desc limit :size"));
        r.bind(":cid", cid);
        r.bind(":id", below);
        r.bind(":k", like);
        r.bind(":size", PAGE_SIZE - page.size());
        return take(r) ? page : failed(r);
    };
    const qint64 top = fromId ? qint64(fromId) : std::numeric_limits<qint64>::max();
    const Tuning& tune = tuning();

    // 1. The plain scan itself, as the search without the index runs it, for about the steps of
    // reading scanFirst items: a common word fills the page here at the scan's own cost. A rarer
    // one goes on from the last item it found (the rows it read past that are read again below).
    qint64 hi = top;
    {
        // Asked as the scan asks it: the first page without a bound on the id.
        Rows s = db.rows(select + QStringLiteral(" where cid=:cid") +
                         (fromId ? QStringLiteral(" and id<:id") : QString()) +
                         QStringLiteral(" and cont like :k and jm=0") + tags +
                         QStringLiteral(" order by id desc limit :size"));
        s.bind(":cid", cid);
        if (fromId)
            s.bind(":id", top);
        s.bind(":k", like);
        s.bind(":size", PAGE_SIZE);
        if (db.withinSteps(tune.scanFirst * SCAN_STEPS, [&] { page += PKDao::gets(s); }))
            return s.ok() ? page : failed(s);
        if (!page.isEmpty())
            hi = page.last().id;
    }
    // 2. The candidates of the index, newest first, a step at a time.
    const QString match = usableMatch(Table::Items, search.word);
    if (match.isEmpty())
        return scan(hi);
    // How many of the ids the collection holds, from its newest scanFirst items below hi.
    double share = 1;
    {
        Rows r = db.rows(QStringLiteral("select min(id),max(id),count(*) from (select id from pk "
                                        "where cid=:cid and id<:id order by id desc limit :n)"));
        r.bind(":cid", cid);
        r.bind(":id", hi);
        r.bind(":n", tune.scanFirst);
        if (!r.next())
            return failed(r);
        const qint64 n = r.integer(2);
        // Every item of the collection below hi is among them: scanned at once.
        if (n < tune.scanFirst)
            return scan(hi);
        const qint64 upper = hi < top ? hi : r.integer(1) + 1;
        share = double(n) / double(std::max<qint64>(1, upper - r.integer(0)));
    }
    const QString chunk =
        QStringLiteral("select min(rowid),count(*) from (select rowid from pk_fts where pk_fts "
                       "match :m and rowid<:hi order by rowid desc limit :n)");
    const QString hits = QStringLiteral("select p.id,p.cid,p.cont,p.img,p.time,p.lst,p.tags,p.bj,"
                                        "p.jm,p.refids,p.refimgids from pk_fts f cross join pk p "
                                        "on p.id=f.rowid where pk_fts match :m and f.rowid<:hi "
                                        "and f.rowid>=:lo and p.cid=:cid and p.cont like :k and "
                                        "p.jm=0") +
                         tags + QStringLiteral(" order by f.rowid desc limit :size");
    // The rows written since they were indexed are candidates too, read by their ids.
    const QString queued = select +
                           QStringLiteral(" where id in (select id from pk_fts_queue where id<:hi "
                                          "and id>=:lo) and cid=:cid and cont like :k and jm=0") +
                           tags + QStringLiteral(" order by id desc limit :size");
    bool anyQueued = false;
    {
        Rows r = db.rows(QStringLiteral("select exists(select 1 from pk_fts_queue)"));
        if (!r.next())
            return failed(r);
        anyQueued = r.integer(0) != 0;
    }
    // The matching rows of ids lo <= id < hi, newest first, from both kinds of candidate.
    auto between = [&](qint64 lo, qint64 hi, bool inIndex) {
        const int size = int(PAGE_SIZE) - int(page.size());
        QList<PK> found;
        for (const QString* sql : {&hits, &queued}) {
            if (sql == &hits ? !inIndex : !anyQueued)
                continue;
            Rows r = db.rows(*sql);
            if (sql == &hits)
                r.bind(":m", match);
            r.bind(":hi", hi);
            r.bind(":lo", lo);
            r.bind(":cid", cid);
            r.bind(":k", like);
            r.bind(":size", size);
            found += PKDao::gets(r);
            if (!r.ok()) {
                if (error)
                    *error = r.error();
                return false;
            }
        }
        if (anyQueued && inIndex) {
            std::sort(found.begin(), found.end(),
                      [](const PK& a, const PK& b) { return a.id > b.id; });
            found.erase(std::unique(found.begin(), found.end(),
                                    [](const PK& a, const PK& b) { return a.id == b.id; }),
                        found.end());
        }
        page += found.mid(0, size);
        return true;
    };
    qint64 n = tune.firstChunk;
    while (page.size() < int(PAGE_SIZE)) {
        qint64 lo = 0;
        qint64 count = 0;
        {
            Rows r = db.rows(chunk);
            r.bind(":m", match);
            r.bind(":hi", hi);
            r.bind(":n", n);
            if (!r.next())
                return failed(r);
            lo = r.integer(0);
            count = r.integer(1);
        }
        // The last step: every candidate below hi.
        const bool last = count < n;
        if (!between(last ? 0 : lo, hi, count > 0))
            return {};
        if (last || page.size() >= int(PAGE_SIZE))
            break;
        // Far more candidates than items of the collection in the same ids (a common word in a
        // small collection): the scan reads fewer rows from here on.
        if (double(count) > 2 * share * double(hi - lo) + 64)
            return scan(lo);
        hi = lo;
        n = std::min<qint64>(n * 8, std::numeric_limits<int>::max());
    }
    return page;
}

qint64 queued(Table t) {
    Rows r = db.rows(QStringLiteral("select count(*) from ") + text(names(t).queue));
    return r.next() ? r.integer(0) : -1;
}

bool indexQueued(Table t, int batch) {
    const Names n = names(t);
    const QString queue = text(n.queue);
    qint64 upto = 0;
    {
        Rows r = db.rows(QStringLiteral("select count(*),max(id) from (select id from %1 order by "
                                        "id limit :n)")
                             .arg(queue));
        r.bind(":n", batch);
        if (!r.next()) {
            logger.error(QStringLiteral("search index update error %1").arg(r.error()));
            return false;
        }
        if (r.integer(0) == 0)
            return true;
        upto = r.integer(1);
    }
    if (!db.transaction())
        return false;
    // The entries of the rows' earlier texts go first, then the rows as they are now.
    const QString steps[] = {
        QStringLiteral("insert into %1(%1,rowid,cont) select 'delete',id,old from %2 where id<=:u "
                       "and old is not null")
            .arg(text(n.index), queue),
        QStringLiteral("insert into %1(rowid,cont) select id,cont from %3 where id in (select id "
                       "from %2 where id<=:u)")
            .arg(text(n.index), queue, text(n.table)),
        QStringLiteral("delete from %1 where id<=:u").arg(queue),
    };
    for (const QString& sql : steps) {
        if (!db.execute(QStringLiteral("search index update"), sql,
                        [&](QSqlQuery& q) { q.bindValue(QStringLiteral(":u"), upto); })) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

QueuedBatch::QueuedBatch(Table t) : table_(t) {
    const Names n = names(t);
    before_ = maxId(t);
    active_ = db.execute(QStringLiteral("search index batch"),
                         QStringLiteral("drop trigger if exists %1_ai").arg(text(n.index)), {});
}

QueuedBatch::~QueuedBatch() {
    finish();
}

void QueuedBatch::inserted(qint64 id) {
    if (active_ && id <= before_)
        earlier_ << id;
}

void QueuedBatch::finish() {
    if (!active_)
        return;
    active_ = false;
    const Names n = names(table_);
    const QString table = text(n.table);
    // The rows of an older file's fill are left to it, as the trigger leaves them.
    const QString queue = QStringLiteral("insert or ignore into %1(id,old) select v.id,null from "
                                         "(%3) v where not exists (select 1 from search_fill "
                                         "where tbl='%2' and v.id>lo and v.id<=hi)")
                              .arg(text(n.queue), table);
    bool ok = db.execute(QStringLiteral("search index batch"),
                         queue.arg(QStringLiteral("select id from %1 where id>:before").arg(table)),
                         [this](QSqlQuery& q) { q.bindValue(QStringLiteral(":before"), before_); });
    for (const qint64 id : earlier_) {
        if (!ok)
            break;
        ok = db.execute(QStringLiteral("search index batch"),
                        queue.arg(QStringLiteral("select :id as id")),
                        [id](QSqlQuery& q) { q.bindValue(QStringLiteral(":id"), id); });
    }
    const QString trigger = triggers(table_).first();
    if (!db.execute(QStringLiteral("search index batch"), trigger, {}) || !ok)
        db.fail();
}

Fill fillStep(Table t, int batch) {
    Fill f;
    const Names n = names(t);
    const QString table = text(n.table);
    qint64 lo = 0;
    qint64 hi = 0;
    {
        Rows r = db.rows(QStringLiteral("select lo,hi,total from search_fill where tbl=:t"));
        r.bind(":t", table);
        if (!r.next()) {
            f.ok = r.ok();
            f.done = r.ok();
            return f;
        }
        lo = r.integer(0);
        hi = r.integer(1);
        f.total = r.integer(2);
    }
    qint64 upto = 0;
    {
        Rows r = db.rows(QStringLiteral("select max(id) from (select id from %1 where id>:lo and "
                                        "id<=:hi order by id limit :n)")
                             .arg(table));
        r.bind(":lo", lo);
        r.bind(":hi", hi);
        r.bind(":n", batch);
        if (!r.next()) {
            logger.error(QStringLiteral("search index fill error %1").arg(r.error()));
            f.ok = false;
            return f;
        }
        upto = r.integer(0);
    }
    const bool last = upto == 0 || upto >= hi;
    if (!db.transaction()) {
        f.ok = false;
        return f;
    }
    bool ok = true;
    if (upto > lo)
        ok = db.execute(QStringLiteral("search index fill"),
                        QStringLiteral("insert into %1(rowid,cont) select id,cont from %2 where "
                                       "id>:lo and id<=:upto")
                            .arg(text(n.index), table),
                        [&](QSqlQuery& q) {
                            q.bindValue(QStringLiteral(":lo"), lo);
                            q.bindValue(QStringLiteral(":upto"), upto);
                        });
    if (ok && last)
        ok = db.execute(QStringLiteral("search index fill"),
                        QStringLiteral("delete from search_fill where tbl=:t"),
                        [&](QSqlQuery& q) { q.bindValue(QStringLiteral(":t"), table); });
    else if (ok)
        ok = db.execute(QStringLiteral("search index fill"),
                        QStringLiteral("update search_fill set lo=:lo where tbl=:t"),
                        [&](QSqlQuery& q) {
                            q.bindValue(QStringLiteral(":lo"), upto);
                            q.bindValue(QStringLiteral(":t"), table);
                        });
    if (!ok) {
        db.rollback();
        f.ok = false;
        return f;
    }
    if (!db.commit()) {
        f.ok = false;
        return f;
    }
    f.done = last;
    f.left = last ? 0 : std::max<qint64>(0, (hi - upto) * f.total / std::max<qint64>(1, hi));
    return f;
}

} // namespace searchindex
