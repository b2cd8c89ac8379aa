/*
 * Reads and writes the table col, whose rows carry a position i meant to run 0, 1, 2 and on
 * without holes. Single rows come through firstCollect() and lists through fillData(); both find
 * columns by name, so a query may order its columns freely. Key searches go through colSearch(),
 * which turns the key into conditions and decides whether the text index can narrow them;
 * counted() or findCollects() then builds the SQL from that. A change to several positions is
 * wrapped in a transaction, because the first collection is looked up by position 0.
 */
#include "store/coldao.h"

#include "core/log.h"
#include "store/searchindex.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

ColDao colDao;

namespace {

// Takes the first row of an executed query, or null when there is none. A step that failed gives
// null too, so a caller that must tell the two apart looks at q.lastError() afterwards, as
// findByIndex() does.
std::unique_ptr<Collect> firstCollect(QSqlQuery& q) {
    if (!q.next())
        return nullptr;
    const QSqlRecord r = q.record();
    auto c = std::make_unique<Collect>();
    // The id column is optional: getCollect() leaves it out and fills in the id it searched for.
    // The other three must be in the query, since their indexes are used unchecked.
    const int id = r.indexOf(QStringLiteral("id"));
    if (id >= 0)
        c->id = q.value(id).toUInt();
    c->name = q.value(r.indexOf(QStringLiteral("name"))).toString();
    c->i = q.value(r.indexOf(QStringLiteral("i"))).toUInt();
    c->x = q.value(r.indexOf(QStringLiteral("x"))).toUInt();
    return c;
}

} // namespace

// The repair runs after the base class's own setup and changes positions only, so ids held
// elsewhere keep naming the same collections.
void ColDao::init() {
    BaseDao::init();
    closeUpPositions();
}

unsigned int ColDao::getMaxId() const {
    return firstUInt(QStringLiteral("select max(id) as maxid from col"), "getMaxId error %1");
}

bool ColDao::add(Collect* c) {
    // The new id is written into the caller's record before the insert and stays there even when
    // the insert fails. The position i is stored as given and no row is moved to make room, so the
    // caller must have picked a free one.
    if (c->id == 0)
        c->id = increID();
    return db.execute(QStringLiteral("add col"),
                      QStringLiteral("insert into col(id, name, i, x) values(:id,:name,:i,:x)"),
                      [c](QSqlQuery& q) {
                          q.bindValue(QStringLiteral(":id"), c->id);
                          q.bindValue(QStringLiteral(":name"), notNull(c->name));
                          q.bindValue(QStringLiteral(":i"), c->i);
                          q.bindValue(QStringLiteral(":x"), c->x);
                      });
}

bool ColDao::del(unsigned int id) {
    // The position has to be read before the row goes, because the shift below needs it. With no
    // such row there is no position to close up after.
    const std::unique_ptr<Collect> c = getCollect(id);
    if (!c)
        return db.execute(QStringLiteral("del col"), QStringLiteral("delete from col where id=:id"),
                          [id](QSqlQuery& q) { q.bindValue(QStringLiteral(":id"), id); });
    // Delete and shift must land together. If position 0 were deleted without the shift, no row
    // would be left at 0 and firstID() would find no default collection.
    if (!db.transaction()) {
        const QString why = QSqlDatabase::database().lastError().text();
        logger.error(QStringLiteral("del col error %1").arg(why));
        db.failed(why);
        return false;
    }
    bool ok = db.execute(QStringLiteral("del col"), QStringLiteral("delete from col where id=:id"),
                         [id](QSqlQuery& q) { q.bindValue(QStringLiteral(":id"), id); });
    // Deleting position 2 out of 0 to 4 turns 3 into 2 and 4 into 3; the strict comparison leaves
    // 0 and 1 alone. The shift is skipped when the delete has already failed.
    ok = ok && db.execute(QStringLiteral("close up col"),
                          QStringLiteral("update col set i=i-1 where i>:i"),
                          [&c](QSqlQuery& q) { q.bindValue(QStringLiteral(":i"), c->i); });
    if (!ok) {
        // The reason is saved before the rollback and reported again after it, so the caller
        // learns why the change failed and not how the rollback went.
        const QString why = db.lastError();
        db.rollback();
        db.failed(why);
        return false;
    }
    if (!db.commit()) {
        // A commit that meets a lock leaves the transaction open: it goes, and with it the change.
        const QString why = QSqlDatabase::database().lastError().text();
        logger.error(QStringLiteral("del col error commit failed %1").arg(why));
        db.rollback();
        db.failed(why.isEmpty() ? QStringLiteral("commit failed") : why);
        return false;
    }
    return true;
}

// Renumbers the rows in the order getAll() gives them: positions 0, 2, 5 become 0, 1, 2. Two rows
// sharing a place are pulled apart as well, 0, 1, 1 becoming 0, 1, 2.
void ColDao::closeUpPositions() {
    const QList<Collect> all = getAll();
    unsigned int place = 0;
    bool gaps = false;
    // A dry run, so that a table in order costs no write. Once a mismatch is found, place is no
    // longer counted up, which is why it is set back to 0 before the second loop.
    for (const Collect& c : all)
        gaps = gaps || c.i != place++;
    if (!gaps)
        return;
    logger.info(QStringLiteral("close up %1 collection positions").arg(all.size()));
    // Without a transaction the updates still run, each on its own, and the commit at the end is
    // skipped.
    const bool tx = db.transaction();
    place = 0;
    for (const Collect& c : all) {
        const unsigned int i = place++;
        // Of the positions 0, 1, 3, 4 only the last two are written.
        if (c.i == i)
            continue;
        db.execute(QStringLiteral("close up col"),
                   QStringLiteral("update col set i=:i where id=:id"), [&](QSqlQuery& q) {
                       q.bindValue(QStringLiteral(":i"), i);
                       q.bindValue(QStringLiteral(":id"), c.id);
                   });
    }
    if (tx && !db.commit())
        db.rollback();
}

bool ColDao::updateName(unsigned int id, const QString& name) {
    return db.execute(QStringLiteral("update name"),
                      QStringLiteral("update col set name=:name where id=:id"), [&](QSqlQuery& q) {
                          q.bindValue(QStringLiteral(":id"), id);
                          q.bindValue(QStringLiteral(":name"), notNull(name));
                      });
}

bool ColDao::updateIndex(unsigned int id, unsigned int srcIndex, unsigned int dstIndex) {
    if (srcIndex == dstIndex)
        return true;
    // Moving from 1 to 3 takes the rows at 2 and 3 down to 1 and 2; moving from 3 to 1 takes the
    // rows at 1 and 2 up to 2 and 3. The moved row itself is outside both ranges and is placed by
    // the second statement.
    QString shift =
        srcIndex < dstIndex
            ? QStringLiteral("update col set i=i-1 where i > #srcIndex and i <=#dstIndex")
            : QStringLiteral("update col set i=i+1 where i < #srcIndex and i >=#dstIndex");
    QString place = QStringLiteral("update col set i = #dstIndex where id = #id");
    // Both texts get all three replacements; a name that a text lacks, such as #id in the shift,
    // is just not found. The values are unsigned integers, so only digits go in.
    for (QString* sql : {&shift, &place}) {
        sql->replace(QStringLiteral("#srcIndex"), QString::number(srcIndex));
        sql->replace(QStringLiteral("#dstIndex"), QString::number(dstIndex));
        sql->replace(QStringLiteral("#id"), QString::number(id));
    }
    // Both or neither: a shift without its placing would leave two collections at one place.
    if (!db.transaction())
        return false;
    // The shift has to come first. In a move from 1 to 3, a row placed at 3 beforehand would be
    // inside the shifted range and be pulled back to 2.
    db.execute(QStringLiteral("shift col"), shift);
    db.execute(QStringLiteral("place col"), place);
    return db.commit();
}

unsigned int ColDao::getMaxI() const {
    return firstUInt(QStringLiteral("select max(i) as maxI from col"), "getMaxI error %1");
}

std::unique_ptr<Collect> ColDao::getCollect(unsigned int id) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select name,i,x from col where id=:id"));
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec()) {
        logger.error(QStringLiteral("getCollect error %1").arg(q.lastError().text()));
        return nullptr;
    }
    std::unique_ptr<Collect> c = firstCollect(q);
    if (c)
        c->id = id;
    return c;
}

Stored<Collect> ColDao::findByIndex(unsigned int i) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select id,name,i,x from col where i=:i"));
    q.bindValue(QStringLiteral(":i"), i);
    if (!q.exec()) {
        const QString why = q.lastError().text();
        logger.error(QStringLiteral("getCollectByIndex error %1").arg(why));
        return Stored<Collect>::failure(why.isEmpty() ? QStringLiteral("unknown error") : why);
    }
    std::unique_ptr<Collect> c = firstCollect(q);
    // next() is false at the end of the rows and on a failed step alike, and only the error
    // separates them. Without this check a failed step would look like an empty position.
    if (!c && q.lastError().isValid()) {
        const QString why = q.lastError().text();
        logger.error(QStringLiteral("getCollectByIndex error %1").arg(why));
        return Stored<Collect>::failure(why);
    }
    return c ? Stored<Collect>::of(*c) : Stored<Collect>::none();
}

std::unique_ptr<Collect> ColDao::getCollectByIndex(unsigned int i) const {
    const Stored<Collect> c = findByIndex(i);
    return c.found ? std::make_unique<Collect>(c.value) : nullptr;
}

Stored<unsigned int> ColDao::firstID() const {
    const Stored<Collect> c = findByIndex(0);
    // The failure is passed on before found is looked at, so a read error is not taken for a
    // missing default collection.
    if (c.failed())
        return Stored<unsigned int>::failure(c.error);
    return c.found ? Stored<unsigned int>::of(c.value.id) : Stored<unsigned int>::none();
}

unsigned int ColDao::getFirstID() const {
    return firstID().value;
}

QList<Collect> ColDao::getAll() const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.exec(QStringLiteral("select id,name,i,0 as n,x from col order by i"));
    return fillData(q);
}

// A search of the collections: the key's condition, and the text index's query for its word
// when the index narrows it to few enough items to count them.
struct ColSearch final {
    KeySearch search;
    QString match;
    bool narrowed = false;
};

namespace {

// Whether the index narrows a search to few enough items is asked with a cap: at most this many
// candidates when the folders are to be found at once (reading more would take longer than
// finding each folder by its newest match), at most commonCap() when they are to be counted.
constexpr qint64 FIND_CAP = 4096;

// Logs why a list of collections could not be read and tells the caller.
void readFailed(const char* what, const QSqlQuery& q, QString* error) {
    const QString why = q.lastError().text();
    logger.error(QStringLiteral("%1 error %2").arg(QLatin1String(what), why));
    if (error)
        *error = why;
}

// Prepares a search for both callers: toFind picks the lower limit for findCollects(). A key of
// blanks never reaches tagDao and sets no condition here.
ColSearch colSearch(const QString& k, bool toFind) {
    ColSearch c;
    const QString key = k.trimmed();
    if (!key.isEmpty())
        c.search = tagDao.keySearch(key);
    // Only the items the text index proposes are counted (and tested as the scan does), unless
    // the word is in so many that reading them all costs more than the scan.
    if (c.search.byCont)
        c.match = searchindex::usableMatch(searchindex::Table::Items, c.search.word);
    // With toFind the smaller limit wins: a common cap of 10000 becomes 4096, while one of 1000
    // stays 1000.
    const qint64 cap = searchindex::commonCap(searchindex::Table::Items);
    c.narrowed =
        !c.match.isEmpty() && searchindex::fewCandidates(searchindex::Table::Items, c.match,
                                                         toFind ? std::min(cap, FIND_CAP) : cap);
    return c;
}

} // namespace

QList<Collect> ColDao::getCollects(const QString& k, QString* error) const {
    return counted(colSearch(k, false), error);
}

QList<Collect> ColDao::findCollects(const QString& k, bool* counted, QString* error) const {
    // A key without a text condition can be counted outright; one with text only when the index
    // narrows it. The flag is set before a query runs, so the caller has it even on a failure.
    const ColSearch c = colSearch(k, true);
    *counted = !c.search.byCont || c.narrowed;
    // The parameter hides the method of the same name, hence this->.
    if (*counted)
        return this->counted(c, error);
    // Each collection's newest match: a word in most items is found at once in each.
    QSqlQuery q;
    q.setForwardOnly(true);
    // exists stops at the first matching item of each collection, so there is no number to report
    // and n is a constant 0. This point is reached only with a text condition, so :k always has a
    // value.
    q.prepare(QStringLiteral("select col.id, col.name, col.i, col.x, 0 as n from col where "
                             "exists (select 1 from pk where pk.cid=col.id and cont like :k and "
                             "jm=0 ") +
              c.search.tagCond + QStringLiteral(") order by col.i"));
    q.bindValue(QStringLiteral(":k"), likeText(c.search.word));
    if (!q.exec()) {
        if (!db.cancelled())
            readFailed("findCollects", q, error);
        return {};
    }
    return fillData(q);
}

QList<Collect> ColDao::counted(const ColSearch& c, QString* error) const {
    QString sql = QStringLiteral(
        "select * from (select col.id, col.name, col.i, col.x, count(*) as n from pk join col on "
        "pk.cid == col.id where 1=1 #cont #tags group by pk.cid)t order by t.i");
    sql.replace(QStringLiteral("#cont"),
                c.search.byCont ? QStringLiteral("and cont like :k and jm=0") : QString());
    sql.replace(QStringLiteral("#tags"), c.search.tagCond);
    // The candidates are added to the like condition and do not replace it: the index proposes
    // items, and like decides which of them match.
    if (c.narrowed)
        sql.replace(QStringLiteral("where 1=1"),
                    QStringLiteral("where pk.id in (") +
                        searchindex::candidates(searchindex::Table::Items) + QLatin1Char(')'));
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(sql);
    if (c.search.byCont)
        q.bindValue(QStringLiteral(":k"), likeText(c.search.word));
    // The :m placeholder comes in with the candidates, so it is bound only when they are.
    if (c.narrowed)
        q.bindValue(QStringLiteral(":m"), c.match);
    if (!q.exec()) {
        // A search the window no longer wants stops with a failure of its own.
        if (!db.cancelled())
            readFailed("getCollects", q, error);
        return {};
    }
    return fillData(q);
}

unsigned int ColDao::count() const {
    return firstUInt(QStringLiteral("select count(*) as c from col"), "count col error %1");
}

unsigned int ColDao::getIDByName(const QString& name) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select id from col where name=:name"));
    q.bindValue(QStringLiteral(":name"), notNull(name));
    return firstUInt(q, "getIDByName error %1");
}

void ColDao::setX(unsigned int id, unsigned int x) {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("update col set x=:x where id=:id"));
    q.bindValue(QStringLiteral(":x"), x);
    q.bindValue(QStringLiteral(":id"), id);
    if (!q.exec())
        logger.error(
            QStringLiteral("coldao setX error %1 %2 %3").arg(q.lastError().text()).arg(id).arg(x));
}

// The column indexes are looked up once, before the rows. A query passed here must name all five
// columns, which is why those that count nothing select 0 as n.
QList<Collect> ColDao::fillData(QSqlQuery& q) {
    QList<Collect> list;
    const QSqlRecord r = q.record();
    const int id = r.indexOf(QStringLiteral("id"));
    const int name = r.indexOf(QStringLiteral("name"));
    const int i = r.indexOf(QStringLiteral("i"));
    const int n = r.indexOf(QStringLiteral("n"));
    const int x = r.indexOf(QStringLiteral("x"));
    while (q.next()) {
        Collect c;
        c.id = q.value(id).toUInt();
        c.name = q.value(name).toString();
        c.i = q.value(i).toUInt();
        c.n = q.value(n).toUInt();
        c.x = q.value(x).toUInt();
        list << c;
    }
    return list;
}
