#include "features/kindle/timeline.h"

#include "core/log.h"
#include "store/notedao.h"
#include "store/sqlite_manager.h"
#include "store/workdao.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>
#include <memory>
#include <set>

namespace kindle {

namespace {

// A taken second of the clippings' timeline.
struct Occupant {
    bool stored = false; // a note in the database; otherwise placed by this import
    bool deleted = false;
    // Out of sight, superseded by a resized form of its highlight (its text is there).
    bool hidden = false;
    bool tagged = false;
    // A clipping of the text being imported was found to be this note.
    bool claimed = false;
    bool orphan = false; // deleted, and its book is gone
    unsigned int wid = 0;
    unsigned int pos0 = 0;
    unsigned int pos1 = 0;
    bool bj = false;
    // The text: a stored note's own, or one of the clippings this import places, which outlives
    // the timeline (so that taking a second does not touch the text's shared data).
    QString storedCont;
    const QString* placed = nullptr;

    const QString& cont() const { return placed ? *placed : storedCont; }
};

using EditKey = QPair<QPair<unsigned int, unsigned int>, QPair<unsigned int, bool>>;

EditKey editKey(unsigned int wid, unsigned int pos0, unsigned int pos1, bool bj) {
    return {{wid, pos0}, {pos1, bj}};
}

bool anyIn(const std::set<quint64>* seconds, quint64 from, quint64 to) {
    if (!seconds)
        return false;
    const auto it = seconds->lower_bound(from);
    return it != seconds->end() && *it < to;
}

template <typename K>
const std::set<quint64>* find(const QHash<K, std::set<quint64>>& h, const K& k) {
    const auto it = h.constFind(k);
    return it == h.constEnd() ? nullptr : &it.value();
}

constexpr quint64 LAST_SECOND = std::numeric_limits<unsigned int>::max();
constexpr quint64 MAX_TRIES = 10000;

// One timeline for a whole batch: which seconds are taken (by stored notes, read from the
// database the first time a second is asked for, and by the notes this import places), what
// stands there, and where the next free second after a run of taken ones is (a union-find with
// path compression, so that a burst of clippings in one second is walked once, not once per
// clipping).
class Timeline final {
public:
    // Only the text tells two clippings apart (the notes collided on insert are compared with
    // the notes just inserted, which share books and positions).
    explicit Timeline(bool byTextOnly = false) : textOnly(byTextOnly) {
        q.prepare(
            QStringLiteral("select wid,pos0,pos1,bj,cont,del,tags<>'' from note where time=:time"));
    }

    // Reads the stored notes of the seconds from..to at once, when they are not many more than
    // the clippings that ask: one query instead of one per second asked for.
    void preload(quint64 from, quint64 to, int asking) {
        if (from > to || to > LAST_SECOND)
            return;
        QSqlQuery n;
        n.setForwardOnly(true);
        n.prepare(QStringLiteral("select count(*) from note where time between :a and :b"));
        n.bindValue(QStringLiteral(":a"), from);
        n.bindValue(QStringLiteral(":b"), to);
        if (!n.exec() || !n.next() || n.value(0).toLongLong() > 2 * qint64(asking) + 1000)
            return;
        n.finish();
        QSqlQuery all;
        all.setForwardOnly(true);
        all.prepare(QStringLiteral("select time,wid,pos0,pos1,bj,cont,del,tags<>'' from note "
                                   "where time between :a and :b"));
        all.bindValue(QStringLiteral(":a"), from);
        all.bindValue(QStringLiteral(":b"), to);
        if (!all.exec())
            return;
        while (all.next()) {
            const quint64 s = all.value(0).toULongLong();
            if (!taken.contains(s))
                place(s, read(all, 1));
        }
        loadedFrom = from;
        loadedTo = to;
        loaded = true;
    }

    void reserve(int seconds) { taken.reserve(seconds); }

    bool isTaken(quint64 s) { return at(s) != nullptr; }

    // The first free second from s on (past the last second when there is none).
    quint64 nextFree(quint64 s) {
        QVector<quint64> path;
        while (s <= LAST_SECOND && at(s)) {
            path << s;
            const auto it = next.constFind(s);
            s = it == next.constEnd() ? s + 1 : it.value();
        }
        for (quint64 p : path)
            next.insert(p, s);
        return s;
    }

    // cont must outlive the timeline.
    void take(quint64 s, const QString& cont) {
        Occupant o;
        o.placed = &cont;
        taken.insert(s, o);
        free.remove(s);
        if (indexed)
            byText[cont].insert(s);
    }

    // Whether a second in [from, to) holds a note that may be this clipping: its text, or, for a
    // stored note, the same book, positions and kind (its text edited by the user), or a deleted
    // note of the book (or of a book that is gone), whose text is no longer there to compare.
    // old (may be null) holds the positions an earlier reading of the clipping's header gave:
    // a note stored with them is the clipping too.
    bool mayHold(quint64 from, quint64 to, const QString& cont, unsigned int wid, unsigned int pos0,
                 unsigned int pos1, bool bj,
                 const QPair<unsigned int, unsigned int>* old = nullptr) {
        if (to <= from)
            return false;
        // A few seconds are looked at one by one; only a long run of taken ones (a device whose
        // clock stood still) needs the indexes, made the first time one comes.
        if (to - from <= SCAN) {
            for (quint64 s = from; s < to; ++s) {
                const auto it = taken.constFind(s);
                if (it != taken.constEnd() &&
                    (mayBe(it.value(), cont, wid, pos0, pos1, bj) ||
                     (old && mayBe(it.value(), cont, wid, old->first, old->second, bj))))
                    return true;
            }
            return false;
        }
        index();
        if (anyIn(find(byText, cont), from, to))
            return true;
        if (textOnly)
            return false;
        if (wid != 0 &&
            (anyIn(find(byEdit, editKey(wid, pos0, pos1, bj)), from, to) ||
             (old && anyIn(find(byEdit, editKey(wid, old->first, old->second, bj)), from, to)) ||
             anyIn(find(deletedOf, wid), from, to)))
            return true;
        return anyIn(&orphans, from, to);
    }

    // The stored note in [from, to) that a clipping with this text is, when it is to be out of
    // sight (toHidden) or shown: one, not deleted, without tags and with exactly the text, that
    // no clipping of the text took before. One already so is taken first (nothing to change:
    // -1); else the first the other way, whose second is returned and which is turned.
    qint64 turn(quint64 from, quint64 to, const QString& cont, bool toHidden) {
        qint64 other = -1;
        auto look = [&](quint64 s, Occupant& o) {
            if (!o.stored || o.deleted || o.tagged || o.claimed || o.cont() != cont)
                return false;
            if (o.hidden == toHidden) {
                o.claimed = true;
                return true;
            }
            if (other < 0)
                other = static_cast<qint64>(s);
            return false;
        };
        if (to - from <= SCAN) {
            for (quint64 s = from; s < to; ++s) {
                const auto it = taken.find(s);
                if (it != taken.end() && look(s, it.value()))
                    return -1;
            }
        } else {
            index();
            if (const std::set<quint64>* at = find(byText, cont))
                for (auto it = at->lower_bound(from); it != at->end() && *it < to; ++it)
                    if (look(*it, taken[*it]))
                        return -1;
        }
        if (other >= 0) {
            Occupant& o = taken[static_cast<quint64>(other)];
            o.hidden = toHidden;
            o.claimed = true;
        }
        return other;
    }

private:
    static constexpr quint64 SCAN = 64;

    // Whether the note at a second may be this clipping (as mayHold says).
    bool mayBe(const Occupant& o, const QString& cont, unsigned int wid, unsigned int pos0,
               unsigned int pos1, bool bj) const {
        if (!o.deleted && o.cont() == cont)
            return true;
        if (textOnly || !o.stored)
            return false;
        if (o.deleted)
            return o.orphan || (wid != 0 && o.wid == wid);
        return wid != 0 && o.wid == wid && o.pos0 == pos0 && o.pos1 == pos1 && o.bj == bj;
    }

    void index() {
        if (indexed)
            return;
        indexed = true;
        for (auto it = taken.constBegin(); it != taken.constEnd(); ++it)
            addToIndex(it.key(), it.value());
    }

    void addToIndex(quint64 s, const Occupant& o) {
        if (!o.stored)
            byText[o.cont()].insert(s);
        else if (!o.deleted) {
            byText[o.cont()].insert(s);
            byEdit[editKey(o.wid, o.pos0, o.pos1, o.bj)].insert(s);
        } else if (!o.orphan) {
            deletedOf[o.wid].insert(s);
        } else {
            orphans.insert(s);
        }
    }

    const Occupant* at(quint64 s) {
        const auto it = taken.constFind(s);
        if (it != taken.constEnd())
            return &it.value();
        if (s > LAST_SECOND || free.contains(s) || (loaded && s >= loadedFrom && s <= loadedTo))
            return nullptr;
        q.bindValue(QStringLiteral(":time"), s);
        if (!q.exec()) {
            logger.error(QStringLiteral("get note error %1").arg(q.lastError().text()));
            free.insert(s);
            return nullptr;
        }
        if (!q.next()) {
            q.finish();
            free.insert(s);
            return nullptr;
        }
        Occupant o = read(q, 0);
        // Releases the read at once: the statement is kept, its open result would hold the lock.
        q.finish();
        return place(s, o);
    }

    // A stored note from columns wid, pos0, pos1, bj, cont, del, tagged starting at `first`.
    static Occupant read(const QSqlQuery& r, int first) {
        Occupant o;
        o.stored = true;
        o.wid = r.value(first).toUInt();
        o.pos0 = r.value(first + 1).toUInt();
        o.pos1 = r.value(first + 2).toUInt();
        o.bj = r.value(first + 3).toBool();
        o.storedCont = r.value(first + 4).toString();
        const int del = r.value(first + 5).toInt();
        o.deleted = del != NOTE_LIVE && del != NOTE_MERGED;
        o.hidden = del == NOTE_MERGED;
        o.tagged = r.value(first + 6).toBool();
        return o;
    }

    const Occupant* place(quint64 s, Occupant o) {
        o.orphan = o.deleted && !bookExists(o.wid);
        if (indexed)
            addToIndex(s, o);
        return &taken.insert(s, o).value();
    }

    bool bookExists(unsigned int wid) {
        const auto it = books.constFind(wid);
        if (it != books.constEnd())
            return it.value();
        const bool exists = workDao.get(wid) != nullptr;
        books.insert(wid, exists);
        return exists;
    }

    bool textOnly;
    QSqlQuery q;
    QHash<quint64, Occupant> taken;
    QSet<quint64> free;
    QHash<quint64, quint64> next;
    QHash<QString, std::set<quint64>> byText;
    QHash<EditKey, std::set<quint64>> byEdit;
    QHash<unsigned int, std::set<quint64>> deletedOf;
    std::set<quint64> orphans;
    bool indexed = false;
    QHash<unsigned int, bool> books;
    bool loaded = false;
    quint64 loadedFrom = 0;
    quint64 loadedTo = 0;
};

} // namespace

Plan plan(const QList<Clipping>& clippings, bool write, bool showAgain) {
    Plan out;
    const int n = clippings.size();
    // Stored books by title and author, looked up once each (none: not stored).
    using Key = QPair<QString, QString>;
    QHash<Key, std::shared_ptr<Work>> stored;
    auto storedBook = [&stored](const Clipping& c) -> Work* {
        const Key key(c.name, c.author);
        auto it = stored.find(key);
        if (it == stored.end())
            it = stored.insert(key, std::shared_ptr<Work>(workDao.get(c.name, c.author)));
        return it.value().get();
    };
    // One read transaction for the lookups: SQLite then takes its file lock once instead of once
    // per clipping. A stored book whose time is lowered is saved inside it.
    const bool tx = db.transaction();
    Timeline line;
    if (n > 0) {
        quint64 first = LAST_SECOND;
        quint64 last = 0;
        for (const Clipping& c : clippings) {
            first = qMin<quint64>(first, c.time);
            last = qMax<quint64>(last, c.time);
        }
        line.reserve(n);
        line.preload(first, last, n);
    }
    QVector<quint64> at(n, 0); // the second each new clipping gets, 0 for none
    QVector<int> deferred;
    auto known = [&](int i, quint64 from, quint64 to) {
        const Clipping& c = clippings[i];
        const Work* w = storedBook(c);
        const QPair<unsigned int, unsigned int> old(c.oldPos0, c.oldPos1);
        return line.mayHold(from, to, c.cont, w ? w->id : 0, c.pos0, c.pos1, c.bj,
                            c.oldPos ? &old : nullptr);
    };
    // A known clipping and the stored note it is: out of sight when the clipping is superseded
    // (unless the user edited or tagged it), shown again when asked.
    auto settle = [&](int i, quint64 from, quint64 to) {
        const Clipping& c = clippings[i];
        if (c.superseded) {
            const qint64 s = line.turn(from, to, c.cont, true);
            if (s >= 0)
                out.hide << static_cast<unsigned int>(s);
        } else if (showAgain) {
            const qint64 s = line.turn(from, to, c.cont, false);
            if (s >= 0)
                out.show << static_cast<unsigned int>(s);
        }
    };
    // Every clipping whose own second is free keeps it; the others come after, in file order, so
    // that a clipping moved on by a collision never takes the second of one made in it.
    for (int i = 0; i < n; ++i) {
        const quint64 t = clippings[i].time;
        if (!line.isTaken(t)) {
            line.take(t, clippings[i].cont);
            at[i] = t;
        } else if (known(i, t, t + 1)) {
            ++out.known;
            settle(i, t, t + 1);
        } else {
            deferred << i;
        }
    }
    for (int i : deferred) {
        const quint64 t = clippings[i].time;
        const quint64 f = line.nextFree(t);
        if (known(i, t, qMin(f, t + MAX_TRIES))) {
            ++out.known;
            settle(i, t, qMin(f, t + MAX_TRIES));
        } else if (f - t >= MAX_TRIES || f > LAST_SECOND) {
            ++out.dropped;
            logger.warn(QStringLiteral("no free second for the clipping at %1 of %2")
                            .arg(t)
                            .arg(clippings[i].name));
        } else {
            line.take(f, clippings[i].cont);
            at[i] = f;
        }
    }

    // Books in file order; a book's time is its oldest note's.
    QVector<unsigned int> wid(n, 0);
    QHash<Key, int> fresh; // new books by title and author: index into out.works
    QSet<Key> books;
    for (int i = 0; i < n; ++i) {
        if (at[i] == 0)
            continue;
        const Clipping& c = clippings[i];
        const Key key(c.name, c.author);
        const unsigned int time = static_cast<unsigned int>(at[i]);
        if (!c.superseded)
            books.insert(key);
        const auto f = fresh.constFind(key);
        if (f != fresh.constEnd()) {
            Work& w = out.works[f.value()];
            w.time = qMin(w.time, time);
            wid[i] = w.id;
            continue;
        }
        if (Work* w = storedBook(c)) {
            if (time < w->time) {
                w->time = time;
                if (write)
                    workDao.update(*w);
            }
            wid[i] = w->id;
            continue;
        }
        Work nw;
        nw.id = write ? workDao.increID() : 0;
        nw.name = c.name;
        nw.author = c.author;
        nw.time = time;
        out.works << nw;
        fresh.insert(key, out.works.size() - 1);
        wid[i] = nw.id;
    }
    out.books = books.size();
    if (tx && !db.commit()) {
        logger.error(QStringLiteral("parse clippings commit error"));
        db.rollback();
    }

    // In file order, which gives the ids.
    out.notes.reserve(n);
    for (int i = 0; i < n; ++i)
        if (at[i] != 0) {
            const Clipping& c = clippings[i];
            Note note;
            note.name = c.name;
            note.author = c.author;
            note.wid = wid[i];
            note.time = static_cast<unsigned int>(at[i]);
            note.pos0 = c.pos0;
            note.pos1 = c.pos1;
            note.page = c.page;
            note.cont = c.cont;
            note.bj = c.bj;
            if (c.superseded)
                out.hidden << out.notes.size();
            out.notes << note;
        }
    out.merged = out.hidden.size() + out.hide.size();
    return out;
}

std::pair<QList<Work>, QList<Note>> parseNote(const QString& text) {
    Plan p = plan(readClippings(text).clippings);
    return {p.works, p.notes};
}

int redoDuplicates(const QList<Note>& notes) {
    int stored = 0;
    // Every single insert outside a transaction would wait for the disk on its own.
    const bool tx = !notes.isEmpty() && db.transaction();
    Timeline line(true);
    for (const Note& given : notes) {
        Note n = given;
        LOG_DEBUG(QStringLiteral("-> ") + n.toString());
        const quint64 t = n.time;
        const quint64 f = line.nextFree(t);
        if (line.mayHold(t, qMin(f, t + MAX_TRIES), n.cont, 0, 0, 0, false) || f - t >= MAX_TRIES ||
            f > LAST_SECOND)
            continue;
        n.time = static_cast<unsigned int>(f);
        noteDao.insert(n);
        line.take(f, given.cont);
        ++stored;
        LOG_DEBUG(QStringLiteral("<- ") + n.toString());
    }
    if (tx && !db.commit()) {
        logger.error(QStringLiteral("redo dups commit error"));
        db.rollback();
        stored = 0;
    }
    LOG_DEBUG(QStringLiteral("redo dups %1/%2").arg(stored).arg(notes.size()));
    return stored;
}

} // namespace kindle
