/*
 * Keeps the notes of books in the table note and lists the books they belong to. Searches split
 * the key with filterK() and tagDao.keySearch(), build a scan as SQL text and add the text index's
 * candidates when noteMatch() finds them few enough. Full notes are read by readNotes(), which
 * depends on the column order of the select, while books are read by column name. Deletion only
 * marks a row: del is 0 for a live note, 1 for a deleted one and 2 for one hidden by a merge, and
 * the lists take 0 alone.
 */
#include "store/notedao.h"

#include "content/global.h"
#include "core/log.h"
#include "store/pkdao.h"
#include "store/searchindex.h"
#include "store/sqlite_manager.h"
#include "store/tagdao.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

NoteDao noteDao;

namespace {

// Notes from rows of the columns id, wid, pos0, pos1, time, cont, tags, bj, refids, refimgids,
// page.
QList<Note> readNotes(Rows& rows) {
    // A failed step ends the loop just as the last row does, so the callers ask rows.ok() before
    // they use the list.
    QList<Note> notes;
    while (rows.next()) {
        Note n;
        n.id = static_cast<unsigned int>(rows.integer(0));
        n.wid = static_cast<unsigned int>(rows.integer(1));
        n.pos0 = static_cast<unsigned int>(rows.integer(2));
        n.pos1 = static_cast<unsigned int>(rows.integer(3));
        n.time = static_cast<unsigned int>(rows.integer(4));
        n.cont = rows.text(5);
        n.tags = rows.text(6);
        n.bj = rows.integer(7) != 0;
        n.refids = rows.text(8);
        n.refimgids = rows.text(9);
        n.page = rows.text(10);
        notes << n;
    }
    return notes;
}

void fillRefs(Note& note) {
    // Both kinds of reference start with "!": a text without one (most notes) refers to
    // nothing, and one quick scan tells.
    if (!note.cont.contains(QLatin1Char('!')))
        return;
    // Ids that came with the note are kept; only an empty field is worked out from the text.
    if (note.refids.isEmpty())
        note.refids = extractRefIDs(note.cont);
    if (note.refimgids.isEmpty())
        note.refimgids = extractRefimgids(note.cont);
}

// The text index's query for a word searched in the notes' texts, when the index narrows the
// search: empty for the scan.
QString noteMatch(const QString& word, qint64 cap) {
    // An empty word never reaches the index, and the candidates are weighed against the cap only
    // once the index can use the word at all.
    const QString m =
        word.isEmpty() ? QString() : searchindex::usableMatch(searchindex::Table::Notes, word);
    if (m.isEmpty() || !searchindex::fewCandidates(searchindex::Table::Notes, m, cap))
        return QString();
    return m;
}

} // namespace

unsigned int NoteDao::getMaxId() const {
    return firstUInt(QStringLiteral("select max(id) as maxid from note"), "get getMaxId error %1");
}

namespace {

// Prepares the statement on first use.
void ready(QSqlQuery& q, const QString& sql) {
    // The text of the last query is empty until the first prepare, which marks a fresh statement.
    // Later calls return here whatever sql they pass, so one query object must serve one statement
    // for its whole life.
    if (!q.lastQuery().isEmpty())
        return;
    q.setForwardOnly(true);
    // A failed prepare shows in the exec that follows, which logs it.
    q.prepare(sql);
}

} // namespace

// Gives 0 both when no note has this time and when the read failed. The row's del is not looked
// at, so deleted and hidden notes are found as well.
unsigned int NoteDao::Lookup::idByTime(unsigned int time) {
    ready(byTime, QStringLiteral("select id from note where time=:time"));
    byTime.bindValue(QStringLiteral(":time"), time);
    if (!byTime.exec()) {
        logger.error(QStringLiteral("get note error %1").arg(byTime.lastError().text()));
        return 0;
    }
    const unsigned int id = byTime.next() ? byTime.value(0).toUInt() : 0;
    // Releases the read at once: the statement is kept, its open result would hold the lock.
    byTime.finish();
    return id;
}

std::unique_ptr<Note> NoteDao::Lookup::get(unsigned int id) {
    Rows rows = db.rows(QStringLiteral(
        "select id,wid,pos0,pos1,time,cont,tags,bj,refids,refimgids,page from note where id=:id"));
    rows.bind(":id", id);
    QList<Note> notes = readNotes(rows);
    if (!rows.ok()) {
        logger.error(QStringLiteral("get note error %1").arg(rows.error()));
        return nullptr;
    }
    if (notes.isEmpty())
        return nullptr;
    return std::make_unique<Note>(notes.first());
}

std::unique_ptr<Note> NoteDao::get(unsigned int id) const {
    return Lookup().get(id);
}

Stored<Note> NoteDao::find(unsigned int id) const {
    Rows rows = db.rows(QStringLiteral(
        "select id,wid,pos0,pos1,time,cont,tags,bj,refids,refimgids from note where id=:id"));
    rows.bind(":id", id);
    QList<Note> notes = readNotes(rows);
    // The error is checked before the list: after a failed step an empty list would otherwise pass
    // for a note that does not exist.
    if (!rows.ok()) {
        logger.error(QStringLiteral("get note error %1").arg(rows.error()));
        return Stored<Note>::failure(rows.error());
    }
    return notes.isEmpty() ? Stored<Note>::none() : Stored<Note>::of(notes.first());
}

unsigned int NoteDao::getIdByTime(unsigned int time) const {
    // A Lookup made for one call prepares its statement anew; a loop over many times is cheaper
    // with one Lookup kept throughout.
    return Lookup().idByTime(time);
}

// The new id and the reference ids are written into the caller's note before the insert, so they
// are there even when the insert fails.
bool NoteDao::insert(Note& note) {
    if (note.id == 0)
        note.id = increID();
    fillRefs(note);
    return db.execute(
        QStringLiteral("insert note"),
        QStringLiteral("insert into note(id, wid, pos0, pos1, time, cont, tags, bj, "
                       "refids,refimgids,page) values(:id,:wid,:pos0,:pos1,:time,:cont, "
                       ":tags,:bj,:refids,:refimgids,:page);"),
        [&note](QSqlQuery& q) {
            q.bindValue(QStringLiteral(":id"), note.id);
            q.bindValue(QStringLiteral(":wid"), note.wid);
            q.bindValue(QStringLiteral(":pos0"), note.pos0);
            q.bindValue(QStringLiteral(":pos1"), note.pos1);
            q.bindValue(QStringLiteral(":time"), note.time);
            q.bindValue(QStringLiteral(":cont"), notNull(note.cont));
            q.bindValue(QStringLiteral(":tags"), notNull(note.tags));
            q.bindValue(QStringLiteral(":bj"), note.bj);
            q.bindValue(QStringLiteral(":refids"), notNull(note.refids));
            q.bindValue(QStringLiteral(":refimgids"), notNull(note.refimgids));
            q.bindValue(QStringLiteral(":page"), notNull(note.page));
        });
}

// Stores the notes one by one inside a single transaction and returns copies of those that met a
// unique value already taken. A returned note keeps the id it was given here, so inserting it
// again draws no further id.
QList<Note> NoteDao::insert(QList<Note>& notes, const std::function<void(int)>& progress) {
    QList<Note> collisions;
    if (!db.transaction()) {
        logger.error(QStringLiteral("insert note failed to start transaction mode"));
        return collisions;
    }
    // Written through SQLite's own interface: the texts go in as the UTF-8 they are stored as,
    // without a round through QVariant and UTF-16 for every value. Values are bound, never
    // pasted into the statement.
    const QString sql = QStringLiteral(
        "insert into note(id, wid, pos0, pos1, time, cont, tags, bj, refids, refimgids, page) "
        "values(:id,:wid,:pos0,:pos1,:time,:cont,:tags,:bj,:refids,:refimgids,:page)");
    // The levels are asked once for the batch, and the clock only when its figure is logged.
    const bool trace = logger.isOn(LOG_LEVEL_TRACE_VAL);
    const bool debug = logger.isOn(LOG_LEVEL_DEBUG_VAL);
    // The text index takes the new notes in later, queued together when the batch ends.
    searchindex::QueuedBatch queued(searchindex::Table::Notes);
    for (int i = 0; i < notes.size(); ++i) {
        Note& note = notes[i];
        const qint64 start = debug ? QDateTime::currentMSecsSinceEpoch() : 0;
        if (note.id == 0)
            note.id = increID();
        fillRefs(note);
        if (trace)
            logger.trace(QStringLiteral("insert note %1").arg(note.toString()));
        Rows q = db.rows(sql);
        q.bind(":id", note.id);
        q.bind(":wid", note.wid);
        q.bind(":pos0", note.pos0);
        q.bind(":pos1", note.pos1);
        q.bind(":time", note.time);
        q.bind(":cont", notNull(note.cont));
        q.bind(":tags", notNull(note.tags));
        q.bind(":bj", note.bj);
        q.bind(":refids", notNull(note.refids));
        q.bind(":refimgids", notNull(note.refimgids));
        q.bind(":page", notNull(note.page));
        (void)q.next();
        // An insert yields no rows, so next() is called just to run the statement and its result
        // says nothing; ok() tells whether the note was stored.
        const bool ok = q.ok();
        // Only stored notes are queued for the index; a collision has no row under this id.
        if (ok)
            queued.inserted(note.id);
        if (!ok) {
            const QString& err = q.error();
            logger.error(QStringLiteral("insert note(%1) error: %2").arg(note.toString(), err));
            // A taken second is for the caller to resolve; any other failure dooms the batch
            // and the work it is part of.
            if (err.contains(QStringLiteral("UNIQUE constraint failed")))
                collisions << note;
            else
                db.fail();
        }
        if (debug)
            logger.debug(QStringLiteral("insert %1 cost %2 ms st %3")
                             .arg(note.id)
                             .arg(QDateTime::currentMSecsSinceEpoch() - start)
                             .arg(ok ? 1 : 0));
        // Called with the 0-based index for failed notes too, so a batch of 100 ends with 99.
        if (progress)
            progress(i);
    }
    queued.finish();
    // A commit that fails can leave the transaction open, and the rollback ends it. The collisions
    // are returned either way.
    if (!db.commit()) {
        logger.error(QStringLiteral("insert note error commit failed %1")
                         .arg(QSqlDatabase::database().lastError().text()));
        db.rollback();
    }
    return collisions;
}

// Splits a search key. A leading "a " searches by author and "b " by book name; the word after it
// becomes k1 and the rest k2, so "a smith red sea" gives k1 "smith" and k2 "red sea". Any other
// key goes whole into k1. The prefix is tested before trimming, so a key that starts with a blank
// is always a plain one.
NoteKey NoteDao::filterK(const QString& k) {
    NoteKey f;
    f.byAuthor = k.startsWith(QStringLiteral("a "));
    f.byName = k.startsWith(QStringLiteral("b "));
    if (!f.byAuthor && !f.byName) {
        f.k1 = k.trimmed();
        return f;
    }
    const QString rest = k.mid(2).trimmed();
    const int blank = rest.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        f.k1 = rest;
    } else {
        f.k1 = rest.left(blank);
        f.k2 = rest.mid(blank + 1);
    }
    return f;
}

// Gives one page of books, with the number of live notes in total: all of a book's notes without a
// key, the matching ones with a key. A fromTime of 0 sets no bound. Otherwise it is compared with
// the book's time in the plain list and with the note's time in a search.
QList<Work> NoteDao::getWorkList(const QString& k, unsigned int fromTime, QString* error) const {
    const NoteKey f = filterK(k);
    QString sql;
    bool bindK1 = false;
    QString k1 = f.k1;
    QString match;
    if (f.k1.isEmpty()) {
        // The page of books first, then the live notes of just those books, counted through
        // the note(wid) index: the cost follows the books shown, not every note there is. Books
        // without live notes count 0. Every live note is counted, also on later pages.
        const QString limit = QString::number(PAGE_SIZE);
        sql = QStringLiteral("select w.*,(select count(*) from note n where n.wid=w.id and "
                             "n.del=0) as c from (select id,name,author,`time` from work "
                             "#cond_time order by `time` desc limit ") +
              limit + QStringLiteral(") w order by w.`time` desc");
        // The bound goes into the inner select, ahead of the limit, so that newer books do not use
        // up places on the page.
        sql.replace(QStringLiteral("#cond_time"),
                    fromTime ? QStringLiteral("where `time`<:time") : QString());
    } else {
        // The join starts from the notes, so a book without a matching live note does not appear,
        // unlike in the plain list.
        sql = QStringLiteral("select w.id, w.name,author,w.time,count(*) as c from note n join "
                             "work w on w.id=n.wid where del=0 #cond_time #cont #tags group by "
                             "n.wid order by n.time desc limit ") +
              QString::number(PAGE_SIZE);
        sql.replace(QStringLiteral("#cond_time"),
                    fromTime ? QStringLiteral("and n.time<:time") : QString());
        QString cont;
        QString tags;
        if (f.byAuthor || f.byName) {
            // The column is one of two fixed names; the searched text itself is bound. k1 picks
            // the books, and k2, when there is one, narrows the notes within them.
            const QString col = f.byAuthor ? QStringLiteral("w.author") : QStringLiteral("w.name");
            cont = QStringLiteral("and ") + col + QStringLiteral(" like :k1");
            if (!f.k2.isEmpty())
                cont += QStringLiteral(" and cont like :k2");
            bindK1 = true;
        } else {
            // A plain key can search tags, text or both, as keySearch() decides. Without a text
            // condition the statement has no :k1, so bindK1 stays false.
            const KeySearch s = tagDao.keySearch(f.k1);
            tags = s.tagCond;
            if (s.byCont) {
                cont = QStringLiteral("and cont like :k1");
                k1 = s.word;
                bindK1 = true;
            }
        }
        sql.replace(QStringLiteral("#cont"), cont);
        sql.replace(QStringLiteral("#tags"), tags);
        // The notes the text index proposes, grouped as above. A book's "time" column there is
        // that of the first of its matching notes (the scan reads them by book, in id order),
        // named here.
        match = noteMatch(f.byAuthor || f.byName ? f.k2
                          : bindK1               ? k1
                                                 : QString(),
                          searchindex::commonCap(searchindex::Table::Notes));
        // The inner select groups the matching notes by book and keeps the lowest note id as nid;
        // joined back, that note's time orders the books. Matches with the ids 5, 9 and 12 in one
        // book give c = 3 and nid = 5.
        if (!match.isEmpty()) {
            sql = QStringLiteral("select w.id,w.name,w.author,w.time,g.c as c from (select "
                                 "n.wid,count(*) as c,min(n.id) as nid from note n join work w on "
                                 "w.id=n.wid where del=0 #cond_time #cont #tags and n.id in (") +
                  searchindex::candidates(searchindex::Table::Notes) +
                  QStringLiteral(") group by n.wid) g join note f on f.id=g.nid join work w on "
                                 "w.id=g.wid order by f.time desc limit ") +
                  QString::number(PAGE_SIZE);
            // This is a new text, so its placeholders are filled again, with the same conditions
            // as the scan: a note the index proposes still has to pass them.
            sql.replace(QStringLiteral("#cond_time"),
                        fromTime ? QStringLiteral("and n.time<:time") : QString());
            sql.replace(QStringLiteral("#cont"), cont);
            sql.replace(QStringLiteral("#tags"), tags);
        }
    }
    QSqlQuery q;
    q.setForwardOnly(true);
    q.prepare(sql);
    // Each value is bound under the condition that put its placeholder into the text; :m comes in
    // with the candidates.
    if (fromTime)
        q.bindValue(QStringLiteral(":time"), fromTime);
    if (bindK1)
        q.bindValue(QStringLiteral(":k1"), likeText(k1));
    if (!f.k2.isEmpty() && sql.contains(QStringLiteral(":k2")))
        q.bindValue(QStringLiteral(":k2"), likeText(f.k2));
    if (!match.isEmpty())
        q.bindValue(QStringLiteral(":m"), match);
    QList<Work> works;
    if (!q.exec()) {
        logger.error(QStringLiteral("get getWorkList error %1").arg(q.lastError().text()));
        if (error)
            *error = q.lastError().text();
        return works;
    }
    // The forms of the statement differ, but each yields the columns id, name, author, time and c,
    // so one reader serves them all.
    const QSqlRecord r = q.record();
    const int id = r.indexOf(QStringLiteral("id"));
    const int name = r.indexOf(QStringLiteral("name"));
    const int author = r.indexOf(QStringLiteral("author"));
    const int time = r.indexOf(QStringLiteral("time"));
    const int c = r.indexOf(QStringLiteral("c"));
    while (q.next()) {
        Work w;
        w.id = q.value(id).toUInt();
        w.name = q.value(name).toString();
        w.author = q.value(author).toString();
        w.time = q.value(time).toUInt();
        w.total = q.value(c).toUInt();
        works << w;
    }
    // A step that fails ends the rows as well.
    if (q.lastError().isValid()) {
        logger.error(QStringLiteral("get getWorkList error %1").arg(q.lastError().text()));
        if (error)
            *error = q.lastError().text();
        // The books read so far are dropped, so that a cut-off list does not pass for a full page.
        return {};
    }
    return works;
}

// Reads just what is needed to place the notes in a book. Text, tags, page and reference ids stay
// empty, so these records must not be written back. The shorter column list is also why
// readNotes() cannot be used here, and the rows come in no promised order.
QList<Note> NoteDao::getPlaces(unsigned int wid) const {
    Rows rows = db.rows(
        QStringLiteral("select id,wid,pos0,pos1,time,bj from note where wid=:wid and del=0"));
    rows.bind(":wid", wid);
    QList<Note> notes;
    while (rows.next()) {
        Note n;
        n.id = static_cast<unsigned int>(rows.integer(0));
        n.wid = static_cast<unsigned int>(rows.integer(1));
        n.pos0 = static_cast<unsigned int>(rows.integer(2));
        n.pos1 = static_cast<unsigned int>(rows.integer(3));
        n.time = static_cast<unsigned int>(rows.integer(4));
        n.bj = rows.integer(5) != 0;
        notes << n;
    }
    if (!rows.ok()) {
        logger.error(QStringLiteral("getPlaces error %1").arg(rows.error()));
        return {};
    }
    return notes;
}

// Gives one page of a book's live notes, narrowed by the same kind of key as getWorkList().
QList<Note> NoteDao::getNoteList(const QString& k, unsigned int wid, unsigned int page,
                                 const QString& sort, QString* error) const {
    QString sql = QStringLiteral(
        "select n.id,wid,pos0,pos1,n.time,cont,tags,bj,refids,refimgids,page from note n join "
        "work w on w.id=n.wid where del=0 and n.wid=:wid #cont #tags order by #sort limit "
        ":start,:size");
    // The sort value is compared and never pasted in. Anything but "p", the empty string included,
    // gives the newest first; with "p", notes at the same position are ordered by time.
    sql.replace(QStringLiteral("#sort"), sort == QLatin1String("p")
                                             ? QStringLiteral("pos0 asc,n.time asc")
                                             : QStringLiteral("n.time desc"));
    const NoteKey f = filterK(k);
    QString cont;
    QString tags;
    QString word;
    if (!f.k1.isEmpty()) {
        // The book is already fixed by wid, so the author or name part is dropped: "a smith red"
        // searches this book's notes for "red", and "a smith" lists them all.
        if (f.byAuthor || f.byName) {
            word = f.k2;
        } else {
            const KeySearch s = tagDao.keySearch(f.k1);
            tags = s.tagCond;
            if (s.byCont)
                word = s.word;
        }
        if (!word.isEmpty())
            cont = QStringLiteral("and cont like :k");
    }
    // The conditions go in before the index is asked; a key that sets none leaves both places
    // empty, and all live notes of the book are listed.
    sql.replace(QStringLiteral("#cont"), cont);
    sql.replace(QStringLiteral("#tags"), tags);
    // A book's notes are few: the text index is asked only when it proposes fewer still.
    const QString match =
        cont.isEmpty() ? QString() : noteMatch(word, searchindex::tuning().bookCap);
    // The candidates become one more condition in front of the ordering. The like condition stays,
    // because the index only proposes notes.
    if (!match.isEmpty())
        sql.replace(QStringLiteral(" order by"),
                    QStringLiteral(" and n.id in (") +
                        searchindex::candidates(searchindex::Table::Notes) +
                        QStringLiteral(") order by"));
    // A book's pages run the same few statements, each prepared once.
    Rows rows = db.rows(sql);
    if (!match.isEmpty())
        rows.bind(":m", match);
    rows.bind(":wid", wid);
    // Pages count from 0: with a page size of 50, page 2 would start at row 100. The product is
    // made in 64 bits so that a large page number does not wrap around.
    rows.bind(":start", qint64(page) * PAGE_SIZE);
    rows.bind(":size", PAGE_SIZE);
    if (!cont.isEmpty())
        rows.bind(":k", likeText(word));
    QList<Note> notes = readNotes(rows);
    if (!rows.ok()) {
        logger.error(QStringLiteral("getNoteList error %1").arg(rows.error()));
        if (error)
            *error = rows.error();
        return {};
    }
    return notes;
}

bool NoteDao::updateNote(unsigned int id, unsigned int pos0, unsigned int pos1, const QString& cont,
                         bool bj) {
    // Worked out from the new text every time, unlike in fillRefs(), which keeps ids already
    // there. A reference taken out of the text thus leaves the columns too.
    const QString refids = extractRefIDs(cont);
    const QString refimgids = extractRefimgids(cont);
    return db.execute(
        QStringLiteral("upateNote"),
        QStringLiteral("update note set cont=:cont,pos0=:pos0,pos1=:pos1,bj=:bj,refids=:"
                       "refids,refimgids=:refimgids where id=:id"),
        [&](QSqlQuery& q) {
            q.bindValue(QStringLiteral(":id"), id);
            q.bindValue(QStringLiteral(":cont"), notNull(cont));
            q.bindValue(QStringLiteral(":pos0"), pos0);
            q.bindValue(QStringLiteral(":pos1"), pos1);
            q.bindValue(QStringLiteral(":bj"), bj);
            q.bindValue(QStringLiteral(":refids"), notNull(refids));
            q.bindValue(QStringLiteral(":refimgids"), notNull(refimgids));
        });
}

// Replaces the whole tag text, so the caller passes the complete set and not just the tag that
// changed.
bool NoteDao::updateTags(unsigned int id, const QString& tags) {
    return db.execute(QStringLiteral("updateTags"),
                      QStringLiteral("update note set tags=:tags where id=:id"), [&](QSqlQuery& q) {
                          q.bindValue(QStringLiteral(":id"), id);
                          q.bindValue(QStringLiteral(":tags"), notNull(tags));
                      });
}

// Empties the note but keeps its row and its time. getIdByTime() therefore still finds the deleted
// note, and a new note with the same time meets the unique constraint.
bool NoteDao::deleteNote(unsigned int id) {
    return db.execute(
        QStringLiteral("deleteNote"),
        QStringLiteral("update note set del=1,pos0=0,pos1=0,cont='',bj=0,page='' where id=:id"),
        [id](QSqlQuery& q) { q.bindValue(QStringLiteral(":id"), id); });
}

// The del=0 condition leaves deleted notes at 1. Turned into 2, such a note could be brought back
// by setMergedAt(), with its text already gone.
void NoteDao::hideMerged(const QList<unsigned int>& ids) {
    for (const unsigned int id : ids)
        db.execute(QStringLiteral("hideMerged"),
                   QStringLiteral("update note set del=2 where id=:id and del=0"),
                   [id](QSqlQuery& q) { q.bindValue(QStringLiteral(":id"), id); });
}

// Hides the notes at these times or brings them back. Each direction changes only rows in the
// opposite state, 0 to 2 or 2 to 0, so a repeated call changes nothing and a deleted note stays
// deleted.
void NoteDao::setMergedAt(const QList<unsigned int>& times, bool hidden) {
    const QString sql = hidden ? QStringLiteral("update note set del=2 where time=:time and del=0")
                               : QStringLiteral("update note set del=0 where time=:time and del=2");
    for (const unsigned int time : times)
        db.execute(QStringLiteral("setMergedAt"), sql,
                   [time](QSqlQuery& q) { q.bindValue(QStringLiteral(":time"), time); });
}
