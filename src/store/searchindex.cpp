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
};

Names names(Table t) {
    return t == Table::Items ? Names{"pk", "pk_fts"} : Names{"note", "note_fts"};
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

// The triggers keep the index in step with every insert, delete and change of the text, for the
// rows the index holds (all of them, once an older file's fill is done).
QStringList triggers(Table t) {
    const Names n = names(t);
    const QString held = QStringLiteral("when not exists (select 1 from search_fill where "
                                        "tbl='%1' and %2.id>lo and %2.id<=hi)")
                             .arg(text(n.table));
    const QString add =
        QStringLiteral("insert into %1(rowid,cont) values(new.id,new.cont);").arg(text(n.index));
    const QString drop = QStringLiteral("insert into %1(%1,rowid,cont) values('delete',old.id,"
                                        "old.cont);")
                             .arg(text(n.index));
    const QString table = text(n.table);
    const QString index = text(n.index);
    return {
        QStringLiteral("create trigger if not exists %1_ai after insert on %2 %3 begin %4 end")
            .arg(index, table, held.arg(QStringLiteral("new")), add),
        QStringLiteral("create trigger if not exists %1_ad after delete on %2 %3 begin %4 end")
            .arg(index, table, held.arg(QStringLiteral("old")), drop),
        QStringLiteral(
            "create trigger if not exists %1_au after update of id,cont on %2 %3 begin %4 %5 end")
            .arg(index, table, held.arg(QStringLiteral("old")), drop, add),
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
        if (!exists(q, n.index)) {
            run(indexTable(t));
            // An older file: its rows are indexed after the first frame (fillStep).
            run(QStringLiteral("insert or ignore into search_fill(tbl,lo,hi,total) select '%1',0,"
                               "max(id),count(*) from %1 having count(*)>0")
                    .arg(text(n.table)));
        }
        for (const QString& sql : triggers(t))
            run(sql);
    }
}

namespace {

// The FTS5 terms of the trigrams of a word (see matchText).
QStringList trigramTerms(const QString& word) {
    // The literal runs between the wildcards of LIKE: every matching text holds each of them,
    // ASCII letters in either case (the tokenizer folds case, so the index proposes them all).
    QStringList grams;
    QSet<QString> seen;
    for (const QString& run : word.split(QRegularExpression(QStringLiteral("[%_]")))) {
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
    // Reading the rows of a trigram found in most texts costs more than it narrows: the rarest
    // trigrams of the word (each counted up to a bound) are asked alone when it has some.
    constexpr qint64 RARE = 2048;
    QList<QPair<qint64, QString>> rare;
    for (const QString& term : terms) {
        Rows r = db.rows(QStringLiteral("select count(*) from (") + candidates(t) +
                         QStringLiteral(" limit :cap)"));
        r.bind(":m", term);
        r.bind(":cap", RARE);
        if (!r.next()) {
            logger.error(QStringLiteral("search index error %1").arg(r.error()));
            return QString();
        }
        if (r.integer(0) < RARE)
            rare << qMakePair(r.integer(0), term);
    }
    if (rare.isEmpty())
        return terms.join(QStringLiteral(" AND "));
    std::sort(rare.begin(), rare.end());
    QStringList few;
    for (int i = 0; i < std::min(4, int(rare.size())); ++i)
        few << rare.at(i).second;
    return few.join(QStringLiteral(" AND "));
}

QString candidates(Table t) {
    const QString index = text(names(t).index);
    return QStringLiteral("select rowid from %1 where %1 match :m").arg(index);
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
    const qint64 top = fromId ? qint64(fromId) : maxId(Table::Items) + 1;
    const Tuning& tune = tuning();

    // 1. The newest items of the collection, read from its index of ids alone, then scanned as
    // the plain search does (the lower bound is a filter: the index on cid stays the way in).
    qint64 hi = top;
    double share = 1;
    {
        Rows r = db.rows(QStringLiteral("select min(id),count(*) from (select id from pk where "
                                        "cid=:cid and id<:id order by id desc limit :n)"));
        r.bind(":cid", cid);
        r.bind(":id", top);
        r.bind(":n", tune.scanFirst);
        if (!r.next())
            return failed(r);
        const qint64 oldest = r.integer(0);
        const qint64 n = r.integer(1);
        // Few items left: the scan reads no more than the index would.
        if (n < tune.scanFirst)
            return scan(top);
        Rows s = db.rows(select +
                         QStringLiteral(" where cid=:cid and id<:id and +id>=:from and "
                                        "cont like :k and jm=0") +
                         tags + QStringLiteral(" order by id desc limit :size"));
        s.bind(":cid", cid);
        s.bind(":id", top);
        s.bind(":from", oldest);
        s.bind(":k", like);
        s.bind(":size", PAGE_SIZE);
        if (!take(s))
            return failed(s);
        if (page.size() >= int(PAGE_SIZE))
            return page;
        hi = oldest;
        share = double(n) / double(std::max<qint64>(1, top - oldest));
    }

    // 2. The candidates of the index, newest first, a step at a time.
    const QString match = usableMatch(Table::Items, search.word);
    if (match.isEmpty())
        return scan(hi);
    const QString chunk =
        QStringLiteral("select min(rowid),count(*) from (select rowid from pk_fts where pk_fts "
                       "match :m and rowid<:hi order by rowid desc limit :n)");
    const QString hits = QStringLiteral("select p.id,p.cid,p.cont,p.img,p.time,p.lst,p.tags,p.bj,"
                                        "p.jm,p.refids,p.refimgids from pk_fts f cross join pk p "
                                        "on p.id=f.rowid where pk_fts match :m and f.rowid<:hi "
                                        "and f.rowid>=:lo and p.cid=:cid and p.cont like :k and "
                                        "p.jm=0") +
                         tags + QStringLiteral(" order by f.rowid desc limit :size");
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
        if (count == 0)
            break;
        Rows r = db.rows(hits);
        r.bind(":m", match);
        r.bind(":hi", hi);
        r.bind(":lo", count < n ? 0 : lo);
        r.bind(":cid", cid);
        r.bind(":k", like);
        r.bind(":size", PAGE_SIZE - page.size());
        if (!take(r))
            return failed(r);
        if (count < n || page.size() >= int(PAGE_SIZE))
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
