#include "features/kindle.h"

#include "content/global.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "features/kindle/merge.h"
#include "store/envdao.h"
#include "store/notedao.h"
#include "store/sqlite_manager.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QtDebug>

#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace kindle {

namespace {

// A local date and clock as seconds since 1970, 0 outside the 32-bit range.
unsigned int localSecs(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid())
        return 0;
    const QDateTime dt(date, time, Qt::LocalTime);
    qint64 secs = 0;
    if (dt.isValid()) {
        secs = dt.toSecsSinceEpoch();
    } else {
        // A clock time the zone skips (the device kept another zone, or its clock was set by
        // hand): read with the offset in force a day before, as the clock on the wall went on.
        const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
        const time_t before = static_cast<time_t>(wall - 26 * 3600);
        tm local{};
        if (!localtime_r(&before, &local))
            return 0;
        secs = wall - local.tm_gmtoff;
    }
    if (secs < 0 || secs > std::numeric_limits<unsigned int>::max())
        return 0;
    return static_cast<unsigned int>(secs);
}

// Local times of many clippings. Each QDateTime conversion asks the C library's mktime, which
// looks at the zone file again every time (tens of thousands of file checks in an import), while
// the clippings of a file nearly all share one or two offsets. So the offset of the last result
// is tried first, and taken only where it cannot differ from what QDateTime gives: the clock
// read back through localtime_r (which uses the zone already loaded) is the one asked for, and
// the offset is the same 26 hours before and after (the widest span between two offsets of a
// zone), so that the clock is neither skipped nor repeated. Anything else, and times outside the
// range where QDateTime uses the C library as it is, go the slow way. One reader serves one
// import: a zone changed in between is seen by the next.
// The span the offset is known to hold over grows with each clipping checked: one whose 26 hours
// either side lie in it needs no check of its own, one that reaches past its end a check at that
// end only (the part past the old end is at most 52 hours long, so by the same reasoning the
// offset cannot leave and come back there).
class LocalClock final {
public:
    unsigned int toSecs(const QDate& date, const QTime& time) {
        const qint64 wall = (date.toJulianDay() - UNIX_EPOCH_DAY) * SECS_PER_DAY +
                            time.msecsSinceStartOfDay() / 1000;
        if (known && wall > MARGIN && wall < std::numeric_limits<qint32>::max() - MARGIN) {
            const qint64 secs = wall - offset;
            if (holds(secs - MARGIN, secs + MARGIN) && showsClock(secs, date, time))
                return static_cast<unsigned int>(secs);
        }
        const unsigned int secs = localSecs(date, time);
        if (secs != 0) {
            if (!known || offset != wall - secs)
                spanKnown = false;
            offset = wall - secs;
            known = true;
        }
        return secs;
    }

private:
    static constexpr qint64 UNIX_EPOCH_DAY = 2440588; // Julian day of 1970-01-01
    static constexpr qint64 SECS_PER_DAY = 86400;
    static constexpr qint64 MARGIN = 26 * 3600;
    // Seconds checked stay within the range the fast way is taken in.
    static constexpr qint64 LAST_CHECKED = std::numeric_limits<qint32>::max();

    // Whether the offset holds from lo to hi (hi - lo being 52 hours), checking what the span
    // checked before does not cover.
    bool holds(qint64 lo, qint64 hi) {
        if (spanKnown && lo >= spanLo && hi <= spanHi)
            return true;
        // Reaching past an end, the span grows by as much as it may at once (52 hours), so that
        // clippings that follow need no check; where the offset differs there, by as much as
        // this clipping needs.
        if (spanKnown && lo >= spanLo && lo <= spanHi) {
            if (spanHi + 2 * MARGIN < LAST_CHECKED && sameOffset(spanHi + 2 * MARGIN)) {
                spanHi += 2 * MARGIN;
                return true;
            }
            if (!sameOffset(hi))
                return false;
            spanHi = hi;
            return true;
        }
        if (spanKnown && hi >= spanLo && hi <= spanHi) {
            if (spanLo - 2 * MARGIN > 0 && sameOffset(spanLo - 2 * MARGIN)) {
                spanLo -= 2 * MARGIN;
                return true;
            }
            if (!sameOffset(lo))
                return false;
            spanLo = lo;
            return true;
        }
        if (!sameOffset(lo) || !sameOffset(hi))
            return false;
        spanLo = lo;
        spanHi = hi;
        spanKnown = true;
        return true;
    }

    bool sameOffset(qint64 secs) const {
        const time_t t = static_cast<time_t>(secs);
        tm local{};
        return localtime_r(&t, &local) && local.tm_gmtoff == offset;
    }

    bool showsClock(qint64 secs, const QDate& date, const QTime& time) const {
        const time_t t = static_cast<time_t>(secs);
        tm local{};
        return localtime_r(&t, &local) && local.tm_gmtoff == offset &&
               local.tm_year + 1900 == date.year() && local.tm_mon + 1 == date.month() &&
               local.tm_mday == date.day() && local.tm_hour == time.hour() &&
               local.tm_min == time.minute() && local.tm_sec == time.second();
    }

    qint64 offset = 0;
    bool known = false;
    // Where the offset is known to hold.
    bool spanKnown = false;
    qint64 spanLo = 0;
    qint64 spanHi = 0;
};

// Where the author's parenthesis group of a book line opens: the last balanced group, which must
// close the line; -1 when there is none.
int closingGroupStart(const QString& line) {
    if (!line.endsWith(QLatin1Char(')')))
        return -1;
    int depth = 0;
    for (int i = line.size() - 1; i >= 0; --i) {
        if (line[i] == QLatin1Char(')'))
            ++depth;
        else if (line[i] == QLatin1Char('(') && --depth == 0)
            return i;
    }
    return -1;
}

// "1 bookmark" or "3 bookmarks".
QString counted(int n, const char* one, const char* many) {
    return n == 1 ? QObject::tr(one) : QObject::tr(many).arg(n);
}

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

unsigned int parseTime(const QString& header) {
    Header h;
    return readHeader(header, &h) ? localSecs(h.date, h.time) : 0;
}

QString parseBookName(const QString& line) {
    const QString l = line.trimmed();
    const int group = closingGroupStart(l);
    return group >= 0 ? l.left(group).trimmed() : l;
}

QString parseAuthorName(const QString& line) {
    const QString l = line.trimmed();
    const int group = closingGroupStart(l);
    return group >= 0 ? l.mid(group + 1, l.size() - group - 2).trimmed() : QString();
}

namespace {

// A clipping as its piece gives it: its moment still a local date and clock.
struct ReadPiece {
    Clipping clipping;
    QDate date;
    QTime time;
    int piece = 0;
    QStringRef header;
};

// Reads pieces[from..to) in order: the counts into *counts (with the index of the first
// unreadable piece in *firstAt, -1 for none), the clippings into *out. Nothing it does depends on
// the time zone, so readers may run on several threads at once.
class PieceReader final {
public:
    void read(const QVector<QStringRef>& pieces, int from, int to, Reading* counts, int* firstAt,
              QVector<ReadPiece>* out) {
        Reading& r = *counts;
        auto unreadable = [&r, firstAt](int i, const QStringRef& header) {
            if (r.unreadable++ == 0) {
                *firstAt = i;
                r.firstUnreadable = header.trimmed().toString();
            }
        };
        for (int i = from; i < to; ++i) {
            // The book line, the header, then the text from the third line on.
            const QStringRef p = pieces[i].trimmed();
            if (p.isEmpty())
                continue;
            ++r.total;
            const int headerAt = p.indexOf(QLatin1Char('\n'));
            if (headerAt < 0) {
                unreadable(i, p);
                continue;
            }
            const int textAt = p.indexOf(QLatin1Char('\n'), headerAt + 1);
            const QStringRef headerRef =
                textAt < 0 ? p.mid(headerAt + 1) : p.mid(headerAt + 1, textAt - headerAt - 1);
            Header h;
            bool chinese = false;
            if (!readHeader(headerRef, &h, &chinese)) {
                unreadable(i, headerRef);
                continue;
            }
            if (h.kind == Kind::Bookmark) {
                ++r.bookmarks;
                continue;
            }
            const QStringRef cont = textAt < 0 ? QStringRef() : p.mid(textAt + 1).trimmed();
            if (cont.isEmpty()) {
                ++r.empty;
                continue;
            }
            ReadPiece x;
            Clipping& c = x.clipping;
            c.cont = cont.toString();
            if (isClippingLimit(c.cont)) {
                ++r.limits;
                continue;
            }
            // A file holds few books: each book line is read once, its title and author shared.
            const QStringRef bookLine = p.left(headerAt);
            auto book = books.constFind(bookLine);
            if (book == books.constEnd()) {
                const QString line = bookLine.toString();
                book = books.insert(bookLine, {parseBookName(line), parseAuthorName(line)});
            }
            c.name = book->first;
            c.author = book->second;
            c.pos0 = h.pos0;
            c.pos1 = h.pos1;
            c.page = h.page;
            c.oldPos = h.oldPos;
            c.oldPos0 = h.oldPos0;
            c.oldPos1 = h.oldPos1;
            c.kind = h.kind;
            // The first Chinese form marks a typed note by the configured word wherever it
            // stands.
            c.bj = chinese
                       ? !cfg.kindle_note_mark.isEmpty() && headerRef.contains(cfg.kindle_note_mark)
                       : h.kind == Kind::Note;
            x.date = h.date;
            x.time = h.time;
            x.piece = i;
            x.header = headerRef;
            *out << x;
        }
    }

private:
    QHash<QStringRef, QPair<QString, QString>> books; // views into the text
};

// Pieces one thread reads when a text is shared out; a smaller text is read on one.
constexpr int PIECES_PER_THREAD = 2000;
constexpr int MAX_THREADS = 4;

} // namespace

Reading readClippings(const QString& text) {
    Reading r;
    const QString& sep = cfg.kindle_separator;
    if (sep.isEmpty() || !text.contains(sep))
        return r;
    QString clean = text;
    if (clean.contains(QChar(0xFEFF)))
        clean.remove(QChar(0xFEFF));
    // Line ends as a text-mode read gives them: carriage returns dropped.
    if (clean.contains(QLatin1Char('\r')))
        clean.remove(QLatin1Char('\r'));
    // Views into the text: a large file holds tens of thousands of pieces. Only a line that is
    // the separator and nothing else ends a clipping: a text may end in "==========" too.
    QVector<QStringRef> pieces;
    int start = 0;
    for (int at = clean.indexOf(sep); at >= 0; at = clean.indexOf(sep, at + 1)) {
        const int end = at + sep.size();
        if ((at > 0 && clean.at(at - 1) != QLatin1Char('\n')) ||
            (end < clean.size() && clean.at(end) != QLatin1Char('\n')))
            continue;
        pieces << clean.midRef(start, at - start);
        start = end;
        at = end - 1;
    }
    if (pieces.isEmpty())
        return r;
    pieces << clean.midRef(start);
    const int n = pieces.size();
    // Every piece stands on its own: a large text's consecutive runs of pieces are read at the
    // same time and joined in file order.
    const int threads = qBound(
        1, qMin(n / PIECES_PER_THREAD, static_cast<int>(std::thread::hardware_concurrency())),
        MAX_THREADS);
    std::vector<Reading> counts(threads);
    std::vector<int> firstAt(threads, -1);
    std::vector<QVector<ReadPiece>> parts(threads);
    auto share = [&](int t) {
        const int from = static_cast<int>(qint64(n) * t / threads);
        const int to = static_cast<int>(qint64(n) * (t + 1) / threads);
        parts[t].reserve(to - from);
        PieceReader().read(pieces, from, to, &counts[t], &firstAt[t], &parts[t]);
    };
    std::vector<std::thread> running;
    for (int t = 1; t < threads; ++t)
        running.emplace_back(share, t);
    share(0);
    for (std::thread& t : running)
        t.join();
    int total = 0;
    for (const QVector<ReadPiece>& part : parts)
        total += part.size();
    r.clippings.reserve(total);
    // The moments are turned into seconds here, one after the other in file order: the C
    // library's local time conversion keeps state between calls (which of a repeated hour it
    // gives may depend on the calls before), so it must see the calls one thread makes.
    LocalClock clock;
    int firstUnreadableAt = std::numeric_limits<int>::max();
    for (int t = 0; t < threads; ++t) {
        const Reading& c = counts[t];
        r.total += c.total;
        r.bookmarks += c.bookmarks;
        r.empty += c.empty;
        r.limits += c.limits;
        r.unreadable += c.unreadable;
        if (firstAt[t] >= 0 && firstAt[t] < firstUnreadableAt) {
            firstUnreadableAt = firstAt[t];
            r.firstUnreadable = c.firstUnreadable;
        }
        for (ReadPiece& x : parts[t]) {
            x.clipping.time = clock.toSecs(x.date, x.time);
            if (x.clipping.time == 0) {
                ++r.unreadable;
                if (x.piece < firstUnreadableAt) {
                    firstUnreadableAt = x.piece;
                    r.firstUnreadable = x.header.trimmed().toString();
                }
                continue;
            }
            r.clippings << x.clipping;
        }
    }
    return r;
}

QString readClippingsFile(const QString& path, bool* ok, bool* tooLarge) {
    if (tooLarge)
        *tooLarge = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return QString();
    }
    if (f.size() > MAX_CLIPPINGS_FILE) {
        *ok = false;
        if (tooLarge)
            *tooLarge = true;
        return QString();
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *ok = false;
        return QString();
    }
    *ok = true;
    if (bytes.isNull())
        return QString();
    // One pass over the bytes instead of a pass for each: drop every NUL, every
    // byte-order mark (EF BB BF, matched left to right in the bytes as read) and most carriage
    // returns. A carriage return is dropped here only where dropping it cannot change how the
    // text decodes: after an ASCII byte, which ends any sequence before it, and not before the
    // first byte kept (a mark left at the start would then be skipped by the decoder). The
    // others are removed from the decoded text.
    char* d = bytes.data();
    const int n = bytes.size();
    // The next carriage return and the next 0xEF (a mark starts with it) at or after i.
    auto next = [d, n](int i, char c) {
        const void* p = i < n ? std::memchr(d + i, c, static_cast<size_t>(n - i)) : nullptr;
        return p ? static_cast<int>(static_cast<const char*>(p) - d) : n;
    };
    int cr = next(0, '\r');
    int ef = next(0, '\xEF');
    int nul = next(0, '\0');
    int o = 0;
    bool afterAscii = true;
    bool crLeft = false;
    for (int i = 0; i < n;) {
        const int j = qMin(qMin(cr, ef), nul);
        if (j > i) {
            afterAscii = static_cast<unsigned char>(d[j - 1]) < 0x80;
            std::memmove(d + o, d + i, static_cast<size_t>(j - i));
            o += j - i;
            i = j;
            if (i == n)
                break;
        }
        if (i == nul) {
            ++i;
            nul = next(i, '\0');
        } else if (i == ef) {
            if (i + 2 < n && static_cast<unsigned char>(d[i + 1]) == 0xBB &&
                static_cast<unsigned char>(d[i + 2]) == 0xBF) {
                i += 3;
            } else {
                d[o++] = d[i++];
                afterAscii = false;
            }
            ef = next(i, '\xEF');
        } else {
            if (!afterAscii || o == 0) {
                d[o++] = '\r';
                crLeft = true;
            }
            ++i;
            afterAscii = true;
            cr = next(i, '\r');
        }
    }
    QString text = QString::fromUtf8(d, o);
    if (crLeft)
        text.remove(QLatin1Char('\r'));
    return text;
}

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

QString summary(const ImportStats& s) {
    if (!s.ok)
        return s.error;
    QStringList parts;
    if (s.notes == 0)
        parts << QObject::tr("No new notes");
    else
        parts << (s.notes == 1 ? QObject::tr("Imported 1 new note")
                               : QObject::tr("Imported %1 new notes").arg(s.notes)) +
                     QLatin1Char(' ') +
                     counted(s.books, QT_TRANSLATE_NOOP("QObject", "from 1 book"),
                             QT_TRANSLATE_NOOP("QObject", "from %1 books"));
    if (s.merged)
        parts << counted(s.merged, QT_TRANSLATE_NOOP("QObject", "1 resized highlight merged"),
                         QT_TRANSLATE_NOOP("QObject", "%1 resized highlights merged"));
    if (s.known)
        parts << QObject::tr("%1 known").arg(s.known);
    if (s.bookmarks)
        parts << counted(s.bookmarks, QT_TRANSLATE_NOOP("QObject", "1 bookmark"),
                         QT_TRANSLATE_NOOP("QObject", "%1 bookmarks"));
    if (s.empty)
        parts << counted(s.empty, QT_TRANSLATE_NOOP("QObject", "1 empty highlight"),
                         QT_TRANSLATE_NOOP("QObject", "%1 empty highlights"));
    if (s.limits)
        parts << counted(s.limits, QT_TRANSLATE_NOOP("QObject", "1 clipping-limit notice"),
                         QT_TRANSLATE_NOOP("QObject", "%1 clipping-limit notices"));
    if (s.unreadable)
        parts << QObject::tr("%1 unreadable").arg(s.unreadable);
    if (s.dropped)
        parts << QObject::tr("%1 not stored (no free second)").arg(s.dropped);
    return parts.join(QStringLiteral("; "));
}

namespace {
ImportStats importUnguarded(const QString& path, bool dryRun, const ImportProgress& progress);
} // namespace

ImportStats importClippings(const QString& path, bool dryRun, const ImportProgress& progress) {
    try {
        return importUnguarded(path, dryRun, progress);
    } catch (const std::bad_alloc&) {
        // Whatever was begun is undone: nothing is stored.
        if (db.inTransaction())
            db.rollback();
        ImportStats s;
        s.dryRun = dryRun;
        s.error = QObject::tr("The file is too large to be a clippings file.");
        logger.error(QStringLiteral("import %1 error: out of memory").arg(path));
        return s;
    }
}

namespace {

ImportStats importUnguarded(const QString& path, bool dryRun, const ImportProgress& progress) {
    ImportStats s;
    s.dryRun = dryRun;
    const QString name = QFileInfo(path).fileName();
    // The settings stay as they were after a failure, so that the change check keeps watching
    // the file that was imported last.
    bool readable = false;
    bool tooLarge = false;
    // The file as it is read now: the change check compares it with the file it meets later.
    const QFileInfo before(path);
    const QString text = readClippingsFile(path, &readable, &tooLarge);
    if (tooLarge) {
        s.error = QObject::tr("The file is too large to be a clippings file.");
        logger.error(QStringLiteral("import %1 error: %2 bytes").arg(path).arg(before.size()));
        return s;
    }
    if (!readable) {
        s.error = QObject::tr("Cannot read %1").arg(QDir::toNativeSeparators(path));
        logger.error(QStringLiteral("import %1 error: the file cannot be read").arg(path));
        return s;
    }
    Reading r = readClippings(text);
    if (cfg.kindle_merge)
        markSuperseded(r.clippings);
    s.clippings = r.total;
    s.bookmarks = r.bookmarks;
    s.empty = r.empty;
    s.limits = r.limits;
    s.unreadable = r.unreadable;
    s.firstUnreadable = r.firstUnreadable;
    if (r.total == 0)
        s.error = QObject::tr("No Kindle clippings found in %1").arg(name);
    else if (r.unreadable == r.total)
        s.error = QObject::tr("No clipping in %1 could be read; the first header is \"%2\"")
                      .arg(name, r.firstUnreadable.left(200));
    if (!s.error.isEmpty()) {
        logger.warn(QStringLiteral("import %1: %2").arg(path, s.error));
        return s;
    }
    // One transaction for the whole import: the books (and the times of stored ones), the
    // notes, the seconds found for collided ones and both settings are stored together or not
    // at all.
    if (!dryRun && !db.transaction()) {
        s.error = QObject::tr("The notes could not be stored; nothing was imported");
        logger.error(QStringLiteral("import %1 error: no transaction").arg(path));
        return s;
    }
    Plan p = plan(r.clippings, !dryRun, !cfg.kindle_merge);
    s.ok = true;
    s.merged = p.merged;
    s.known = p.known;
    s.dropped = p.dropped;
    s.books = p.books;
    s.booksAdded = p.works.size();
    s.planned = p.notes.size();
    LOG_DEBUG(QStringLiteral("parsed path %1 cont length %2 workds %3 notes %4")
                  .arg(path)
                  .arg(text.size())
                  .arg(p.works.size())
                  .arg(p.notes.size()));
    if (dryRun) {
        s.notes = p.notes.size() - p.hidden.size();
        return s;
    }
    QElapsedTimer timer;
    timer.start();
    const int total = p.notes.size();
    workDao.add(p.works);
    // Progress once the first note is in, then at most every 100 ms: a message per note would
    // cost more than storing it.
    QElapsedTimer shown;
    const QList<Note> collided = noteDao.insert(p.notes, [&progress, &shown, total](int i) {
        if (progress && i + 1 < total && (!shown.isValid() || shown.elapsed() >= 100)) {
            shown.start();
            progress(i + 1, total);
        }
    });
    const int stored = total - collided.size() + redoDuplicates(collided);
    // The superseded highlights just stored (collided ones keep their ids), and the stored
    // notes the text's clippings put out of sight or show again.
    QList<unsigned int> hidden;
    for (const int i : p.hidden)
        hidden << p.notes[i].id;
    noteDao.hideMerged(hidden);
    noteDao.setMergedAt(p.hide, true);
    noteDao.setMergedAt(p.show, false);
    envDao.set(ENV_K_LAST_IMP_PATH, path);
    envDao.set(ENV_K_LAST_IMP_TIME, ut::time::getTime());
    envDao.set(ENV_K_LAST_IMP_SIZE, QString::number(before.size()));
    envDao.set(ENV_K_LAST_IMP_MTIME, QString::number(before.lastModified().toMSecsSinceEpoch()));
    if (!db.commit()) {
        const int clippings = s.clippings;
        s = ImportStats();
        s.clippings = clippings;
        s.error = QObject::tr("The notes could not be stored; nothing was imported");
        logger.error(QStringLiteral("import %1 error: rolled back").arg(path));
        return s;
    }
    s.notes = qMax(0, stored - int(p.hidden.size()));
    logger.info(QStringLiteral("import finished %1 cost %2 ms").arg(total).arg(timer.elapsed()));
    return s;
}

// An import whose progress, end and summary go to tell (a window's functions).
using Tell = std::function<void(const char* method, const QVariantList& args)>;
ImportStats importTelling(const QString& path, bool dryRun, const ImportProgress& progress,
                          const Tell& tell) {
    const ImportStats s = importClippings(path, dryRun, [&](int done, int total) {
        tell("onFinished", {CONT_TYPE_BOOK, done, total, 0});
        if (progress)
            progress(done, total);
    });
    tell("onFinished", {CONT_TYPE_BOOK, s.planned, s.planned, 0});
    tell("setStat", {s.ok ? 0u : 1u, summary(s)});
    return s;
}

} // namespace

void importFile(const QString& path, const QPointer<QObject>& obj, ImportStats* stats,
                bool dryRun) {
    const ImportStats s =
        importTelling(path, dryRun, {}, [obj](const char* m, const QVariantList& a) {
            if (obj)
                invoke(obj, m, a);
        });
    if (stats)
        *stats = s;
}

ImportStats importToWindow(const QString& path, const ImportProgress& progress) {
    return importTelling(path, false, progress,
                         [](const char* m, const QVariantList& a) { invokeRoot(m, a); });
}

void checkImport() {
    const QString path = ut::str::removePrefix(envDao.get(ENV_K_LAST_IMP_PATH), getFilePre());
    if (path.isEmpty() || !ut::file::exists(path))
        return;
    // The file changed when its size or its modification time is not what the last import
    // read; the clock of the device that wrote it, or of this machine, says nothing. An import
    // made before the two were kept goes by its end time once.
    const QFileInfo now(path);
    const QString size = envDao.get(ENV_K_LAST_IMP_SIZE);
    const QString mtime = envDao.get(ENV_K_LAST_IMP_MTIME);
    const bool changed =
        size.isEmpty() || mtime.isEmpty()
            ? now.lastModified().toSecsSinceEpoch() > envDao.getUInt(ENV_K_LAST_IMP_TIME)
            : size != QString::number(now.size()) ||
                  mtime != QString::number(now.lastModified().toMSecsSinceEpoch());
    if (changed) {
        qDebug() << "import" << path << now.size() << now.lastModified();
        // The books screen reads the result from the store when it is shown.
        static_cast<void>(importClippings(path));
    }
}

} // namespace kindle

void App::import(const QString& path, QObject* obj) {
    const QString p = ut::str::removePrefix(path, getFilePre());
    DB_Async.exe([p, target = QPointer<QObject>(obj)] { kindle::importFile(p, target); });
}

void App::checkImport() {
    DB_Async.exe([] { kindle::checkImport(); });
}

void App::checkExport() {
    if (cfg.exchange_data_dir.isEmpty())
        return;
    DB_Async.exe([] {
        const QString file = cfg.exchange_data_dir + QLatin1Char('/') + cfg.db_name;
        if (ut::file::exists(file))
            LOG_DEBUG(QStringLiteral("exchange %1 version %2")
                          .arg(file, envDao.get(ENV_K_LAST_EXCHANGE_VERSION)));
    });
}

void App::getLastPath(QObject* obj) {
    answer(obj, "onGetLastPath", [] {
        return reply(QStringList{envDao.get(ENV_K_LAST_IMP_PATH), envDao.get(ENV_K_LAST_IMP_TIME)});
    });
}
