/*
 * Stores picked items in table pk and answers questions about them: pages of a collection, the
 * next item, and how often an image is used. The item queries built here select the columns of
 * PK_SELECT, and gets turns their rows into records. Storing a plain text also stores which items
 * and images it refers to; image names become ids through getIDByImg, so the item that owns an
 * image has to be in the table before a text that shows it is stored. Methods returning Stored
 * keep a failed read apart from an empty result, which deletePK needs before it removes an image
 * file.
 */
#include "store/pkdao.h"

#include "content/global.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/searchindex.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"
#include "util/ut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

PKDao pkDao;

namespace {

// The main image file of an item, when its name stays inside the image directory. Names come
// from exchange files too, and such a name must never make a deletion reach other files.
QString imageFile(const QString& img) {
    // An absolute name is refused, and a relative one is resolved before it is compared: with root
    // "/data/img", the name "a/../../x.png" becomes "/data/x.png" and gives an empty result.
    if (img.isEmpty() || QDir::isAbsolutePath(img))
        return QString();
    const QString root = QDir::cleanPath(cfg.img_dir);
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + img);
    // The slash belongs to the test: without it "/data/img2/x.png" would pass for a file below
    // "/data/img".
    if (!path.startsWith(root + QLatin1Char('/')))
        return QString();
    return path;
}

// Every stored column of an item; PKDao::gets reads them by position.
const QString PK_SELECT =
    QStringLiteral("select id,cid,cont,img,time,lst,tags,bj,jm,refids,refimgids from pk");

// Gives back a query that is prepared and bound but not yet run; the callers run it through
// firstValue or firstUInt. A null string would be bound as SQL NULL, and a comparison with NULL
// matches no row.
QSqlQuery countImgQuery(const QString& img) {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select count(*) from pk where img=:img"));
    q.bindValue(QStringLiteral(":img"), notNull(img));
    return q;
}

} // namespace

// Looks up one id per image name, in the order extractImgsAsList gives them: images of items 4 and
// 9 yield "#4#9#". A name that belongs to no item is left out, and it stays out until the text is
// stored again.
QString extractRefimgids(const QString& text) {
    QString ids;
    for (const QString& name : extractImgsAsList(text, true)) {
        const unsigned int id = pkDao.getIDByImg(name);
        if (id != 0)
            ids += QLatin1Char('#') + QString::number(id);
    }
    // Without any id the result stays empty rather than a lone "#".
    if (!ids.isEmpty())
        ids += QLatin1Char('#');
    return ids;
}

unsigned int PKDao::getMaxId() const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select max(id) as maxid from pk"));
    return firstUInt(q, "getMaxId error %1");
}

// Completes the caller's record as it goes: id, reference lists and time are set in it even when
// the insert then fails. Lists that are already filled are kept, so an encrypted item can bring
// those of its plain text. The time is always replaced by the current one.
bool PKDao::add(PK* pk) {
    if (pk->id == 0)
        pk->id = increID();
    if (pk->refids.isEmpty())
        pk->refids = extractRefIDs(pk->cont);
    if (pk->refimgids.isEmpty())
        pk->refimgids = extractRefimgids(pk->cont);
    pk->time = ut::time::getTime();
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("insert into pk(id, cid, cont, img, time, lst, tags, bj, jm, refids, "
                             "refimgids) values(?,?,?,?,?,?,?,?,?,?,?)"));
    // Binding is by position, so these eleven calls must keep the order of the column list above.
    q.addBindValue(pk->id);
    q.addBindValue(pk->cid);
    q.addBindValue(notNull(pk->cont));
    q.addBindValue(notNull(pk->img));
    q.addBindValue(pk->time);
    q.addBindValue(pk->lst);
    q.addBindValue(notNull(pk->tags));
    q.addBindValue(pk->bj);
    q.addBindValue(pk->jm);
    q.addBindValue(notNull(pk->refids));
    q.addBindValue(notNull(pk->refimgids));
    if (q.exec())
        return true;
    // This insert runs on its own query instead of db.execute, so the failure is handed to db
    // here, with a stand-by text when the driver gives no reason.
    const QString why = q.lastError().text();
    logger.error(QStringLiteral("add pk error %1 %2").arg(why, pk->toString()));
    db.failed(why.isEmpty() ? QStringLiteral("unknown error") : why);
    return false;
}

// Newest first, by descending id. fromId is the last id of the page before, or 0 for the first
// page: after a page that ends at id 120, the next one starts at 119 or below, so no item comes
// twice.
QList<PK> PKDao::getPKList(const QString& k, unsigned int cid, unsigned int fromId) const {
    // A quote is never part of what is searched for: "it's" finds "its".
    QString key = k;
    // Quotes go before the blanks are trimmed, so that "' abc'" becomes "abc" without a leading
    // blank. A key of nothing but quotes ends up empty and lists the collection unfiltered.
    key.remove(QLatin1Char('\''));
    key = key.trimmed();
    KeySearch search;
    if (!key.isEmpty())
        search = tagDao.keySearch(key);
    // A search of the text: the plain scan while it soon fills the page, then the rows the text
    // index proposes, tested as below.
    if (search.byCont && searchindex::tuning().enabled) {
        QString error;
        QList<PK> list = searchindex::itemPage(cid, fromId, search, &error);
        if (!error.isEmpty()) {
            // A cancelled search arrives here as an error too, but is not worth a log line; the
            // caller gets an empty list either way.
            if (!db.cancelled())
                logger.error(QStringLiteral("getPKList error %1").arg(error));
            return {};
        }
        return list;
    }
    // The few forms a page takes are each prepared once (the tag condition holds the tag ids).
    QString sql = PK_SELECT + QStringLiteral(" where cid=:cid");
    // The placeholders :id and :k are in the statement only under these conditions, and the binds
    // further down must repeat the same conditions.
    if (fromId)
        sql += QStringLiteral(" and id<:id");
    // Encrypted items are left out, since a match within ciphertext would mean nothing.
    if (search.byCont)
        sql += QStringLiteral(" and cont like :k and jm=0");
    // Joined with a mere blank, so the condition has to bring its own "and".
    if (!search.tagCond.isEmpty())
        sql += QLatin1Char(' ') + search.tagCond;
    sql += QStringLiteral(" order by id desc limit :size");
    Rows rows = db.rows(sql);
    rows.bind(":cid", cid);
    if (fromId)
        rows.bind(":id", fromId);
    rows.bind(":size", PAGE_SIZE);
    if (search.byCont)
        rows.bind(":k", likeText(search.word));
    QList<PK> list = gets(rows);
    if (!rows.ok()) {
        if (!db.cancelled())
            logger.error(QStringLiteral("getPKList error %1").arg(rows.error()));
        return {};
    }
    LOG_DEBUG(QStringLiteral("getPKList sql [%1] args [%2 %3 %4] res %5")
                  .arg(sql, search.word)
                  .arg(cid)
                  .arg(fromId)
                  .arg(list.size()));
    return list;
}

// Pages the other way from getPKList: ids above fromId, smallest first. To go on, the caller
// passes the last id it received; 0 starts at the oldest item.
QList<PK> PKDao::getNewPKList(unsigned int cid, unsigned int fromId) const {
    Rows rows = db.rows(PK_SELECT +
                        QStringLiteral(" where cid=:cid and id>:id order by id asc limit :size"));
    rows.bind(":cid", cid);
    rows.bind(":id", fromId);
    rows.bind(":size", PAGE_SIZE);
    QList<PK> list = gets(rows);
    if (!rows.ok()) {
        logger.error(QStringLiteral("getNewPKList error %1").arg(rows.error()));
        return {};
    }
    return list;
}

Stored<PK> PKDao::find(unsigned int id) const {
    Rows rows = db.rows(PK_SELECT + QStringLiteral(" where id=:id"));
    rows.bind(":id", id);
    QList<PK> list = gets(rows);
    // Has to be asked before the list is judged empty, or a failed read would pass for a missing
    // item.
    if (!rows.ok()) {
        logger.error(QStringLiteral("getPK error %1").arg(rows.error()));
        return Stored<PK>::failure(rows.error());
    }
    if (list.isEmpty())
        return Stored<PK>::none();
    return Stored<PK>::of(list.first());
}

// A null result means not found or a failed read; a caller that must tell them apart uses find.
std::unique_ptr<PK> PKDao::getPK(unsigned int id) const {
    Stored<PK> pk = find(id);
    return pk.found ? std::make_unique<PK>(std::move(pk.value)) : nullptr;
}

// Works in a fixed order: read the item, count the users of its image, delete the row, then remove
// the file. A failed read or delete stops it with the file untouched. The result speaks of the row
// alone: it is true as well when the file is kept or could not be removed.
bool PKDao::deletePK(unsigned int id) {
    const Stored<PK> pk = find(id);
    if (pk.failed())
        return false;
    // An imported resource item can carry the same image name as another item: the file goes
    // only with the last item whose main image it is, and only once the row is gone.
    bool removeFile = false;
    if (pk.found && !pk.value.img.isEmpty()) {
        QSqlQuery q = countImgQuery(pk.value.img);
        // The row is still there, so the item counts itself: 1 means it is the last user of the
        // image, 2 means another item shares the file and it stays.
        const Stored<unsigned int> n = firstValue(q, "countImg error %1");
        // Unknown whether another item still shows it: the file stays.
        removeFile = !n.failed() && n.value <= 1;
    }
    if (!db.execute(QStringLiteral("deletePK"), QStringLiteral("delete from pk where id=:id"),
                    [id](QSqlQuery& q) { q.bindValue(QStringLiteral(":id"), id); }))
        return false;
    if (!removeFile)
        return true;
    const QString path = imageFile(pk.value.img);
    if (path.isEmpty())
        logger.warn(QStringLiteral("deletePK %1 keeps image %2 outside the image folder")
                        .arg(id)
                        .arg(pk.value.img));
    else
        QFile::remove(path);
    return true;
}

// Text and jm change in one statement, so a row does not end up with ciphertext marked as plain or
// the reverse. The caller supplies lst.
bool PKDao::updatePK(unsigned int id, const QString& cont, unsigned int jm, unsigned int lst) {
    LOG_TRACE(QStringLiteral("updatePK id %1 cont %2 jm %3 lst %4")
                  .arg(id)
                  .arg(cont.size())
                  .arg(jm)
                  .arg(lst));
    // Ciphertext shows nothing, yet the plaintext under it still refers to its items and images:
    // an encrypted text keeps the lists of the text it was made from, so that the images it
    // shows are still counted as shown.
    if (jm != 0) {
        return db.execute(QStringLiteral("updatePK"),
                          QStringLiteral("update pk set cont=:cont,lst=:lst,jm=:jm where id=:id"),
                          [&](QSqlQuery& q) {
                              q.bindValue(QStringLiteral(":id"), id);
                              q.bindValue(QStringLiteral(":cont"), notNull(cont));
                              q.bindValue(QStringLiteral(":lst"), lst);
                              q.bindValue(QStringLiteral(":jm"), jm);
                          });
    }
    // The new lists replace the old ones whole: when the image of item 9 is taken out of the text,
    // "#4#9#" becomes "#4#".
    const QString refids = extractRefIDs(cont);
    const QString refimgids = extractRefimgids(cont);
    return db.execute(
        QStringLiteral("updatePK"),
        QStringLiteral("update pk set cont=:cont,lst=:lst,jm=:jm,refids=:refids,refimgids=:"
                       "refimgids where id=:id"),
        [&](QSqlQuery& q) {
            q.bindValue(QStringLiteral(":id"), id);
            q.bindValue(QStringLiteral(":cont"), notNull(cont));
            q.bindValue(QStringLiteral(":lst"), lst);
            q.bindValue(QStringLiteral(":jm"), jm);
            q.bindValue(QStringLiteral(":refids"), notNull(refids));
            q.bindValue(QStringLiteral(":refimgids"), notNull(refimgids));
        });
}

// Changes the name in the row and nothing else: the former image file stays on disk, and a failure
// is not reported to the caller.
void PKDao::updateImg(unsigned int id, const QString& img) {
    db.execute(QStringLiteral("updateImg"), QStringLiteral("update pk set img=:img where id=:id"),
               [&](QSqlQuery& q) {
                   q.bindValue(QStringLiteral(":id"), id);
                   q.bindValue(QStringLiteral(":img"), notNull(img));
               });
}

// The item keeps its id, and lists are ordered by id, so it appears in the new collection at the
// place of its id and not at the top.
bool PKDao::updateCid(unsigned int id, unsigned int cid) {
    return db.execute(QStringLiteral("updateCid"),
                      QStringLiteral("update pk set cid=:cid where id=:id"), [&](QSqlQuery& q) {
                          q.bindValue(QStringLiteral(":id"), id);
                          q.bindValue(QStringLiteral(":cid"), cid);
                      });
}

// Replaces the whole tag list. It must have the "#3#5#" form with a sign at both ends, as
// PK::hasTagId searches for an id between two signs.
bool PKDao::updatePKTags(unsigned int id, const QString& tags) {
    return db.execute(QStringLiteral("updatePKTags"),
                      QStringLiteral("update pk set tags=:tags where id=:id"), [&](QSqlQuery& q) {
                          q.bindValue(QStringLiteral(":id"), id);
                          q.bindValue(QStringLiteral(":tags"), notNull(tags));
                      });
}

// Counts encrypted items too, as a text search does not.
unsigned int PKDao::countCol(unsigned int cid) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select count(*) as n from pk where cid=:cid"));
    q.bindValue(QStringLiteral(":cid"), cid);
    return firstUInt(q, "countCol error %1");
}

// Loses the difference between no reference and a failed read; imgRefrences keeps it.
unsigned int PKDao::countImgRefrence(const QString& s, unsigned int owner) const {
    return imgRefrences(s, owner).value;
}

// Adds up three counts: plain items whose text holds s, encrypted items that list owner among
// their images, and live notes of existing books whose text holds s. Ciphertext cannot be searched
// for s, hence the detour over the id: owner 7 looks for "#7#", which "#4#7#9#" holds and "#17#"
// does not. A text that shows the image twice counts once, and main images are not part of the
// sum; countImg covers those.
Stored<unsigned int> PKDao::imgRefrences(const QString& s, unsigned int owner) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "select (select count(*) from pk where jm=0 and cont like :k1) + (select count(*) from pk "
        "where jm<>0 and refimgids like :r) + (select count(*) from note n join work w on "
        "w.id=n.wid where n.del=0 and n.cont like :k2) as ref"));
    q.bindValue(QStringLiteral(":k1"), likeText(s));
    q.bindValue(QStringLiteral(":k2"), likeText(s));
    // No item has id 0, so without an owner no encrypted item is counted.
    q.bindValue(QStringLiteral(":r"),
                owner ? likeText(QLatin1Char('#') + QString::number(owner) + QLatin1Char('#'))
                      : QStringLiteral("#0#"));
    return firstValue(q, "countImgRefrence error %1");
}

// Goes round the collection by ascending id: with items 3, 8 and 12, 3 leads to 8 and 12 back to
// 3. A single item is its own successor, and an empty collection gives not found. The given id
// need not exist.
Stored<unsigned int> PKDao::findNextID(unsigned int cid, unsigned int id) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select id from pk where cid=:cid and id>:id order by id limit 1"));
    q.bindValue(QStringLiteral(":cid"), cid);
    q.bindValue(QStringLiteral(":id"), id);
    const Stored<unsigned int> next = firstValue(q, "getNextID error %1");
    // A failure is returned at once; starting over is only for a search that found nothing
    // further.
    if (next.found || next.failed())
        return next;
    QSqlQuery first;
    first.setForwardOnly(true);
    first.prepare(QStringLiteral("select id from pk where cid=:cid order by id limit 1"));
    first.bindValue(QStringLiteral(":cid"), cid);
    return firstValue(first, "getNextID error %1");
}

unsigned int PKDao::getNextID(unsigned int cid, unsigned int id) const {
    return findNextID(cid, id).value;
}

unsigned int PKDao::countImg(const QString& img) const {
    QSqlQuery q = countImgQuery(img);
    return firstUInt(q, "countImg error %1");
}

// Several items can share an image name, and without an order in the statement it is not fixed
// which of their ids comes back. extractRefimgids takes 0 as no such item.
unsigned int PKDao::getIDByImg(const QString& img) const {
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select id from pk where img=:img"));
    q.bindValue(QStringLiteral(":img"), notNull(img));
    return firstUInt(q, "getIDByImg error %1");
}

// The loop ends at the last row and on a failure alike, so callers check rows.ok() before they use
// the list. simple_cont, uuid and file are not columns and stay empty.
QList<PK> PKDao::gets(Rows& rows) {
    QList<PK> list;
    while (rows.next()) {
        PK pk;
        // The columns of PK_SELECT, in order.
        pk.id = static_cast<unsigned int>(rows.integer(0));
        pk.cid = static_cast<unsigned int>(rows.integer(1));
        pk.cont = rows.text(2);
        pk.img = rows.text(3);
        pk.time = static_cast<unsigned int>(rows.integer(4));
        pk.lst = static_cast<unsigned int>(rows.integer(5));
        pk.tags = rows.text(6);
        pk.bj = rows.integer(7) != 0;
        // A stored value other than 0 is read as 1, so code that gets its items here meets just
        // these two.
        pk.jm = rows.integer(8) != 0 ? 1 : 0;
        pk.refids = rows.text(9);
        pk.refimgids = rows.text(10);
        list << pk;
    }
    return list;
}
