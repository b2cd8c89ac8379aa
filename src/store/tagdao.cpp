/*
 * Reads and writes tag names, counts the records that carry them, and turns a search key into an
 * SQL condition. Records hold their tags as a string of ids between hash marks, so counting and
 * searching work on that text rather than on a join table. A key goes from keySearch through
 * parseKeyTags to the tag names, then through getTagCondByTags, which looks up the ids of each
 * name and writes them into the condition. Failed statements are logged, and some methods also
 * hand the reason to the caller.
 */
#include "store/tagdao.h"

#include "core/log.h"
#include "store/sqlite_manager.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

TagDao tagDao;

namespace {

// Any value other than TARGET_NOTE selects the items.
QString tableOf(unsigned int target) {
    return target == TagDao::TARGET_NOTE ? QStringLiteral("note") : QStringLiteral("pk");
}

// Deleted notes keep their row (and tags); they count for nothing.
QString delCondOf(unsigned int target) {
    return target == TagDao::TARGET_NOTE ? QStringLiteral("and del=0") : QString();
}

// Takes one step on a query that has already been run. Null means either no row or a failed step;
// the caller can tell them apart by q.lastError(), as findByName does.
std::unique_ptr<Tag> readTag(QSqlQuery& q) {
    if (!q.next())
        return nullptr;
    auto t = std::make_unique<Tag>();
    const QSqlRecord r = q.record();
    // Columns are found by name, since the callers select * and the column order of the table is
    // not fixed here.
    t->id = q.value(r.indexOf(QStringLiteral("id"))).toUInt();
    t->tag = q.value(r.indexOf(QStringLiteral("tag"))).toString();
    return t;
}

} // namespace

unsigned int TagDao::getMaxId() const {
    return firstUInt(QStringLiteral("select max(id) as maxid from tag"), "getMaxId error %1");
}

bool TagDao::add(Tag* t) {
    // The new id is written into the caller's record before the insert, so it stays there even
    // when the insert fails.
    if (t->id == 0)
        t->id = increID();
    return db.execute(QStringLiteral("add tag"),
                      QStringLiteral("insert into tag(id, tag) values(:id,:tag)"),
                      [t](QSqlQuery& q) {
                          q.bindValue(QStringLiteral(":id"), t->id);
                          q.bindValue(QStringLiteral(":tag"), notNull(t->tag));
                      });
}

// Null stands for a missing tag as well as for a failed read; findByName shows how the two are
// kept apart where it matters.
std::unique_ptr<Tag> TagDao::get(unsigned int id) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select * from tag where id=") + QString::number(id))) {
        logger.error(QStringLiteral("get tag error %1").arg(q.lastError().text()));
        return nullptr;
    }
    return readTag(q);
}

Stored<Tag> TagDao::findByName(const QString& name) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select * from tag where tag=:tag"));
    q.bindValue(QStringLiteral(":tag"), notNull(name));
    if (!q.exec()) {
        const QString why = q.lastError().text();
        logger.error(QStringLiteral("getByName error %1").arg(why));
        return Stored<Tag>::failure(why.isEmpty() ? QStringLiteral("unknown error") : why);
    }
    const std::unique_ptr<Tag> t = readTag(q);
    // No tag together with a valid error means that the step to the first row failed, which must
    // not pass for "no such tag": a caller might then add the name a second time.
    if (!t && q.lastError().isValid())
        return Stored<Tag>::failure(q.lastError().text());
    return t ? Stored<Tag>::of(*t) : Stored<Tag>::none();
}

// Folds failure and "not found" into null; use findByName where the difference counts.
std::unique_ptr<Tag> TagDao::getByName(const QString& name) const {
    Stored<Tag> t = findByName(name);
    return t.found ? std::make_unique<Tag>(t.value) : nullptr;
}

QList<Tag> TagDao::list(const QString& k, QString* error) const {
    // The 1=1 lets the search term be appended as a plain "and ...". The :k placeholder is in the
    // text only for a non-empty k, so it is bound under the same condition.
    QString sql = QStringLiteral("select id,tag from tag where 1=1 #search");
    sql.replace(QStringLiteral("#search"),
                k.isEmpty() ? QString() : QStringLiteral("and tag like :k"));
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(sql);
    if (!k.isEmpty())
        q.bindValue(QStringLiteral(":k"), likeText(k));
    QList<Tag> tags;
    if (!q.exec()) {
        logger.error(QStringLiteral("list tag error %1").arg(q.lastError().text()));
        if (error)
            *error = q.lastError().text();
        return tags;
    }
    while (q.next()) {
        Tag t;
        t.id = q.value(0).toUInt();
        t.tag = q.value(1).toString();
        tags << t;
    }
    // next() returns false at the end and on an error alike. After an error the rows read so far
    // are dropped, so that a partial list is not taken for the whole.
    if (q.lastError().isValid()) {
        logger.error(QStringLiteral("list tag error %1").arg(q.lastError().text()));
        if (error)
            *error = q.lastError().text();
        return {};
    }
    return tags;
}

bool TagDao::del(unsigned int id) {
    return db.execute(QStringLiteral("del tag"), QStringLiteral("delete from tag where id=:id"),
                      [id](QSqlQuery& q) { q.bindValue(QStringLiteral(":id"), id); });
}

// Records with the same tag string are counted by SQLite as one group, then each id in the string
// gets the group's number. Four records with "#3#5#" and two with "#3#" give 3 -> 6 and 5 -> 4.
// Tags that no record carries are missing from the map.
QMap<unsigned int, unsigned int> TagDao::countTag(unsigned int target, QString* error) const {
    QString sql = QStringLiteral("select tags,count(*) as n from ") + tableOf(target) +
                  QStringLiteral(" where tags!='' #del group by tags");
    sql.replace(QStringLiteral("#del"), delCondOf(target));
    QMap<unsigned int, unsigned int> counts;
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        logger.error(QStringLiteral("countTag error %1").arg(q.lastError().text()));
        if (error)
            *error = q.lastError().text();
        return counts;
    }
    while (q.next()) {
        const unsigned int n = q.value(1).toUInt();
        for (const QString& piece : parseTagIds(q.value(0).toString()))
            counts[piece.toUInt()] += n;
    }
    return counts;
}

Stored<unsigned int> TagDao::countTag(unsigned int tid, unsigned int target) const {
    QString sql = QStringLiteral("select count(*) as n from ") + tableOf(target) +
                  QStringLiteral(" where tags like :tid #del");
    sql.replace(QStringLiteral("#del"), delCondOf(target));
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(sql);
    // Both hash marks belong to the pattern: "%#3#%" finds "#3#5#" but not "#13#" or "#35#".
    q.bindValue(QStringLiteral(":tid"),
                QStringLiteral("%#") + QString::number(tid) + QStringLiteral("#%"));
    const Stored<unsigned int> n = firstValue(q, "countTag error %1");
    // A count has a row; none is as much a failure as the error.
    if (!n.failed() && !n.found)
        return Stored<unsigned int>::failure(QStringLiteral("no count"));
    return n;
}

// A failed query gives an empty list just as no match does, and getTagCondByTags then builds a
// condition that matches nothing.
QList<unsigned int> TagDao::findTagIdByTag(const QString& name) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select id from tag where tag like :tag"));
    q.bindValue(QStringLiteral(":tag"), likeText(name));
    QList<unsigned int> ids;
    if (!q.exec()) {
        logger.error(QStringLiteral("findTagIdByTag error %1").arg(q.lastError().text()));
        return ids;
    }
    while (q.next())
        ids << q.value(0).toUInt();
    return ids;
}

// A name that matches the tags 3 and 7 adds "and (tags like '%#3#%' or tags like '%#7#%' ) ". The
// text starts with "and", so it has to follow an existing where condition; no names give an empty
// string.
QString TagDao::getTagCondByTags(const QStringList& names) const {
    QString cond;
    for (const QString& name : names) {
        const QList<unsigned int> ids = findTagIdByTag(name);
        // The names are combined with AND, so one without a tag rules out every record, and the
        // terms built so far are dropped.
        if (ids.isEmpty())
            return QStringLiteral("and 0=1");
        QString terms;
        for (unsigned int tid : ids)
            terms +=
                QStringLiteral("tags like '%#") + QString::number(tid) + QStringLiteral("#%' or ");
        // Cuts the last "or " that the loop left behind.
        terms.chop(3);
        cond += QStringLiteral("and (") + terms + QStringLiteral(") ");
    }
    return cond;
}

KeySearch TagDao::keySearch(const QString& key) const {
    const QVariantList parsed = parseKeyTags(key);
    const QStringList names = parsed.value(0).toStringList();
    KeySearch s;
    // Without tag names the whole trimmed key is searched as text, including a key such as "#"
    // that holds only hash marks.
    if (names.isEmpty()) {
        s.byCont = true;
        s.word = key.trimmed();
        return s;
    }
    s.tagCond = getTagCondByTags(names);
    s.word = parsed.value(1).toString();
    s.byCont = !s.word.isEmpty();
    return s;
}

// Only a key that starts with # has tag names. "#sci fi#new robots" gives the names "sci fi" and
// "new" and the word "robots": a name may contain a space unless it is the last, where the first
// space ends the name.
QVariantList TagDao::parseKeyTags(const QString& key) {
    const QString k = key.trimmed();
    QStringList names;
    if (!k.startsWith(QLatin1Char('#')))
        return {names, k};
    QStringList pieces;
    // Blank pieces are dropped, so "##a" reads like "#a"; if nothing remains, the key counts as
    // plain text.
    for (const QString& p : k.split(QLatin1Char('#'), Qt::KeepEmptyParts)) {
        if (!p.trimmed().isEmpty())
            pieces << p;
    }
    if (pieces.isEmpty())
        return {names, k};
    for (int i = 0; i < pieces.size() - 1; ++i)
        names << pieces[i].trimmed();
    const QString last = pieces.last().trimmed();
    QString word;
    // The piece is trimmed, so a space found here stands between two words.
    if (last.contains(QLatin1Char(' '))) {
        const QStringList parts = last.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        names << parts.value(0);
        word = parts.value(1);
    } else {
        names << last;
    }
    return {names, word};
}

QStringList TagDao::parseTagIds(const QString& s) {
    return s.split(QLatin1Char('#'), Qt::SkipEmptyParts);
}
