#include "features/kindle/reader.h"

#include "core/cfg.h"
#include "features/kindle/clock.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QStringList>

#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace kindle {

namespace {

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

} // namespace kindle
