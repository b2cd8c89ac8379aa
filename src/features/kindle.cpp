#include "features/kindle.h"

#include "content/global.h"
#include "core/app.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/log.h"
#include "store/envdao.h"
#include "store/notedao.h"
#include "store/sqlite_manager.h"
#include "store/workdao.h"
#include "util/ut.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QtDebug>

#include <ctime>
#include <limits>
#include <memory>

const QRegularExpression Reg_Kindle_Note(QStringLiteral("-.+您在.+[0-9]+.*的.+[|].+添加于.+"));

namespace kindle {

namespace {

const QString ADDED_AT = QStringLiteral("添加于");
const QString AFTERNOON = QStringLiteral("下午");
const QString MORNING = QStringLiteral("上午");

// A whole decimal number, or -1. The date and clock readers work on views of the header:
// an import reads tens of thousands of them.
int number(const QStringRef& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

const QChar YEAR(0x5E74);  // 年
const QChar MONTH(0x6708); // 月
const QChar DAY(0x65E5);   // 日

// "yyyy年M月d日" followed by the weekday.
QDate readDate(const QStringRef& text) {
    const int y = text.indexOf(YEAR);
    const int m = text.indexOf(MONTH, y + 1);
    const int d = text.indexOf(DAY, m + 1);
    if (y < 0 || m < 0 || d < 0)
        return QDate();
    return QDate(number(text.left(y)), number(text.mid(y + 1, m - y - 1)),
                 number(text.mid(m + 1, d - m - 1)));
}

// "h:mm:ss" (seconds optional) on the clock the marker names: 12 hours after "下午", 12 hours
// before it after "上午" (上午12 is the hour after midnight), 24 hours without a marker.
QTime readClock(const QStringRef& text, const QString& marker) {
    const QVector<QStringRef> parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return QTime();
    int h = number(parts[0]);
    const int m = number(parts[1]);
    const int s = parts.size() == 3 ? number(parts[2]) : 0;
    if (h < 0 || m < 0 || s < 0)
        return QTime();
    if (marker == AFTERNOON && h >= 1 && h <= 11)
        h += 12;
    else if (marker == MORNING && h == 12)
        h = 0;
    return QTime(h, m, s);
}

// Where the author's parenthesis group of a book line that ends with ")" opens, matching nested
// groups: -1 when the line does not end with ")" or its last group never opens.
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

// The date and clock after "添加于", on a 24-hour clock; false when the header holds none or
// they cannot be read.
bool readAddedAt(const QString& header, QDate* date, QTime* time) {
    const int at = header.indexOf(ADDED_AT);
    if (at < 0)
        return false;
    const QStringRef rest = header.midRef(at + ADDED_AT.size());
    QString marker = AFTERNOON;
    int markerAt = rest.indexOf(AFTERNOON);
    if (markerAt < 0) {
        marker = MORNING;
        markerAt = rest.indexOf(MORNING);
    }
    QStringRef clock;
    if (markerAt >= 0) {
        clock = rest.mid(markerAt + marker.size());
    } else {
        // No marker: a 24-hour clock after the date and the weekday.
        marker.clear();
        clock = rest.mid(rest.indexOf(DAY) + 1).trimmed();
        clock = clock.mid(clock.lastIndexOf(QLatin1Char(' ')) + 1);
    }
    *date = readDate(markerAt >= 0 ? rest.left(markerAt) : rest);
    *time = readClock(clock, marker);
    // QDateTime reads an invalid time as midnight; a clipping whose clock is unreadable gets no
    // made-up time.
    return date->isValid() && time->isValid();
}

// A local date and clock as seconds since 1970, 0 outside the 32-bit range.
unsigned int localSecs(const QDate& date, const QTime& time) {
    const QDateTime dt(date, time, Qt::LocalTime);
    if (!dt.isValid())
        return 0;
    const qint64 secs = dt.toSecsSinceEpoch();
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
class LocalClock final {
public:
    unsigned int toSecs(const QDate& date, const QTime& time) {
        const qint64 wall = (date.toJulianDay() - UNIX_EPOCH_DAY) * SECS_PER_DAY +
                            time.msecsSinceStartOfDay() / 1000;
        if (known && wall > MARGIN && wall < std::numeric_limits<qint32>::max() - MARGIN) {
            const qint64 secs = wall - offset;
            if (sameOffset(secs - MARGIN) && sameOffset(secs + MARGIN) &&
                showsClock(secs, date, time))
                return static_cast<unsigned int>(secs);
        }
        const unsigned int secs = localSecs(date, time);
        if (secs != 0) {
            offset = wall - secs;
            known = true;
        }
        return secs;
    }

private:
    static constexpr qint64 UNIX_EPOCH_DAY = 2440588; // Julian day of 1970-01-01
    static constexpr qint64 SECS_PER_DAY = 86400;
    static constexpr qint64 MARGIN = 26 * 3600;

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
};

} // namespace

unsigned int parseTime(const QString& header) {
    QDate date;
    QTime time;
    return readAddedAt(header, &date, &time) ? localSecs(date, time) : 0;
}

QString parseBookName(const QString& line) {
    const QString l = line.trimmed();
    const int group = closingGroupStart(l);
    if (group >= 0)
        return l.left(group).trimmed();
    const int open = l.lastIndexOf(QLatin1Char('('));
    return open < 0 ? l : l.left(open).trimmed();
}

QString parseAuthorName(const QString& line) {
    const QString l = line.trimmed();
    const int group = closingGroupStart(l);
    if (group >= 0)
        return l.mid(group + 1, l.size() - group - 2).trimmed();
    const int close = l.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return QString();
    // Without "(" this is the text before ")"; a ")" before the last "(" leaves the rest of the
    // line after that "(".
    const int open = l.lastIndexOf(QLatin1Char('('));
    return open < close ? l.mid(open + 1, close - open - 1).trimmed() : l.mid(open + 1).trimmed();
}

std::pair<unsigned int, unsigned int> parsePos(const QString& header) {
    constexpr unsigned int max = std::numeric_limits<unsigned int>::max();
    unsigned int pos[2] = {0, 0};
    int n = 0;
    bool seen = false;
    const QByteArray bytes = header.toUtf8();
    for (const char c : bytes) {
        if (c >= '0' && c <= '9') {
            const unsigned int d = static_cast<unsigned int>(c - '0');
            pos[n] = pos[n] > (max - d) / 10 ? max : pos[n] * 10 + d;
            seen = true;
        } else if (seen) {
            if (n == 1)
                break;
            n = 1;
        }
    }
    return {pos[0], pos[1]};
}

QList<Clipping> readClippings(const QString& text) {
    QList<Clipping> out;
    const QString& sep = cfg.kindle_separator;
    if (sep.isEmpty() || !text.contains(sep))
        return out;
    QString clean = text;
    if (clean.contains(QChar(0xFEFF)))
        clean.remove(QChar(0xFEFF));
    // Line ends as a text-mode read gives them: carriage returns dropped.
    if (clean.contains(QLatin1Char('\r')))
        clean.remove(QLatin1Char('\r'));
    // Views into the text: a large file holds tens of thousands of pieces.
    const QVector<QStringRef> pieces = clean.splitRef(sep);
    out.reserve(pieces.size());
    LocalClock clock;
    for (const QStringRef& piece : pieces) {
        // The book line, the header, then the text from the third line on.
        const QStringRef p = piece.trimmed();
        const int headerAt = p.indexOf(QLatin1Char('\n'));
        const int textAt = headerAt < 0 ? -1 : p.indexOf(QLatin1Char('\n'), headerAt + 1);
        if (textAt < 0)
            continue;
        const QString header = p.mid(headerAt + 1, textAt - headerAt - 1).toString();
        if (!Reg_Kindle_Note.match(header).hasMatch())
            continue;
        const QString bookLine = p.left(headerAt).toString();
        Clipping c;
        c.name = parseBookName(bookLine);
        c.author = parseAuthorName(bookLine);
        QDate date;
        QTime time;
        c.time = readAddedAt(header, &date, &time) ? clock.toSecs(date, time) : 0;
        std::tie(c.pos0, c.pos1) = parsePos(header);
        c.cont = p.mid(textAt + 1).trimmed().toString();
        c.bj = !cfg.kindle_note_mark.isEmpty() && header.contains(cfg.kindle_note_mark);
        out << c;
    }
    return out;
}

QString readClippingsFile(const QString& path, bool* ok) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return QString();
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *ok = false;
        return QString();
    }
    *ok = true;
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QString text = QString::fromUtf8(ut::byte::removeBom(bytes));
    text.remove(QLatin1Char('\r'));
    return text;
}

std::pair<QList<Work>, QList<Note>> parseNote(const QString& text, int* clippingCount) {
    QList<Work> works;
    QList<Note> notes;
    // Books met in this parse, by title and author: the index into works, or -1 for a stored
    // book (kept in stored).
    QHash<QPair<QString, QString>, int> seen;
    QHash<QPair<QString, QString>, Work> stored;
    const QList<Clipping> clippings = readClippings(text);
    if (clippingCount)
        *clippingCount = clippings.size();
    // One read transaction for the lookups: SQLite then takes its file lock once instead of once
    // per clipping. A stored book whose time is lowered is saved inside it.
    const bool tx = db.transaction();
    NoteDao::Lookup taken;
    for (const Clipping& c : clippings) {
        if (taken.idByTime(c.time) != 0)
            continue;
        Note n;
        n.name = c.name;
        n.author = c.author;
        n.time = c.time;
        n.pos0 = c.pos0;
        n.pos1 = c.pos1;
        n.cont = c.cont;
        n.bj = c.bj;

        const QPair<QString, QString> key(c.name, c.author);
        auto it = seen.constFind(key);
        if (it == seen.constEnd()) {
            const std::unique_ptr<Work> w = workDao.get(c.name, c.author);
            if (w) {
                stored.insert(key, *w);
                it = seen.insert(key, -1);
            } else {
                Work nw;
                nw.id = workDao.increID();
                nw.name = c.name;
                nw.author = c.author;
                nw.time = c.time;
                works << nw;
                it = seen.insert(key, works.size() - 1);
            }
        }
        if (it.value() >= 0) {
            Work& w = works[it.value()];
            w.time = qMin(w.time, c.time);
            n.wid = w.id;
        } else {
            Work& w = stored[key];
            if (c.time < w.time) {
                w.time = c.time;
                workDao.update(w);
            }
            n.wid = w.id;
        }
        notes << n;
    }
    if (tx && !db.commit()) {
        logger.error(QStringLiteral("parse clippings commit error"));
        db.rollback();
    }
    return {works, notes};
}

int redoDuplicates(const QList<Note>& notes) {
    constexpr unsigned int maxTries = 10000;
    // Each note walks the seconds from its own time on to the first free one, and is dropped when
    // a second on the way holds its text. Notes of one second walk the same seconds again and
    // again: a burst of n clippings would cost n * n / 2 lookups. So the seconds already walked
    // from each starting time are kept (they only fill up during the walk), with their texts,
    // and the next note of that time goes on from where the last one stopped.
    struct Walk {
        unsigned int next = 0; // first second not yet known to be taken
        QSet<QString> texts;   // the texts of the seconds walked
    };
    QHash<unsigned int, Walk> walks;
    int stored = 0;
    // Every single insert outside a transaction would wait for the disk on its own.
    const bool tx = !notes.isEmpty() && db.transaction();
    NoteDao::Lookup taken;
    for (Note n : notes) {
        if (logger.isDebug())
            logger.debug(QStringLiteral("-> ") + n.toString());
        const unsigned int start = n.time;
        auto it = walks.find(start);
        if (it == walks.end())
            it = walks.insert(start, Walk{start, {}});
        Walk& w = it.value();
        if (w.texts.contains(n.cont))
            continue;
        while (w.next - start < maxTries) {
            const unsigned int id = taken.idByTime(w.next);
            if (id == 0) {
                n.time = w.next;
                noteDao.insert(n);
                ++stored;
                if (logger.isDebug())
                    logger.debug(QStringLiteral("<- ") + n.toString());
                w.texts.insert(n.cont);
                ++w.next;
                break;
            }
            const std::unique_ptr<Note> other = taken.get(id);
            if (other)
                w.texts.insert(other->cont);
            if (w.next == std::numeric_limits<unsigned int>::max())
                break;
            ++w.next;
            if (other && other->cont == n.cont)
                break;
        }
    }
    if (tx && !db.commit()) {
        logger.error(QStringLiteral("redo dups commit error"));
        db.rollback();
        stored = 0;
    }
    if (logger.isDebug())
        logger.debug(QStringLiteral("redo dups %1/%2").arg(stored).arg(notes.size()));
    return stored;
}

void importFile(const QString& path, const QPointer<QObject>& obj, ImportStats* stats) {
    bool readable = false;
    const QString text = readClippingsFile(path, &readable);
    if (!readable) {
        // The settings stay as they were, so that the change check keeps watching the file that
        // was imported last and picks this one up once it can be read.
        logger.error(QStringLiteral("import %1 error: the file cannot be read").arg(path));
        if (obj)
            invoke(obj, "onFinished", {CONT_TYPE_BOOK, 0, 0, 0});
        return;
    }
    int clippings = 0;
    auto [works, notes] = parseNote(text, &clippings);
    if (logger.isDebug())
        logger.debug(QStringLiteral("parsed path %1 cont length %2 workds %3 notes %4")
                         .arg(path)
                         .arg(text.size())
                         .arg(works.size())
                         .arg(notes.size()));
    QElapsedTimer timer;
    timer.start();
    const int total = notes.size();
    workDao.add(works);
    const QList<Note> collided = noteDao.insert(notes, [&obj, total](int i) {
        if (obj && i + 1 < total)
            invoke(obj, "onFinished", {CONT_TYPE_BOOK, i + 1, total, 0});
    });
    const int redone = redoDuplicates(collided);
    if (stats) {
        stats->readable = true;
        stats->clippings = clippings;
        stats->books = works.size();
        stats->notes = total - collided.size() + redone;
    }
    envDao.set(ENV_K_LAST_IMP_PATH, path);
    envDao.set(ENV_K_LAST_IMP_TIME, ut::time::getTime());
    if (obj)
        invoke(obj, "onFinished", {CONT_TYPE_BOOK, total, total, 0});
    logger.info(QStringLiteral("import finished %1 cost %2 ms").arg(total).arg(timer.elapsed()));
}

void checkImport() {
    const QString path = ut::str::removePrefix(envDao.get(ENV_K_LAST_IMP_PATH), getFilePre());
    if (path.isEmpty() || !ut::file::exists(path))
        return;
    const unsigned int last = envDao.getUInt(ENV_K_LAST_IMP_TIME);
    const qint64 modified = QFileInfo(path).lastModified().toSecsSinceEpoch();
    if (modified > last) {
        qDebug() << "import" << path << modified << last;
        importFile(path, nullptr);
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
        if (ut::file::exists(file) && logger.isDebug())
            logger.debug(QStringLiteral("exchange %1 version %2")
                             .arg(file, envDao.get(ENV_K_LAST_EXCHANGE_VERSION)));
    });
}

void App::getLastPath(QObject* obj) {
    DB_Async.exe([target = QPointer<QObject>(obj)] {
        const QStringList last{envDao.get(ENV_K_LAST_IMP_PATH), envDao.get(ENV_K_LAST_IMP_TIME)};
        invoke(target, "onGetLastPath", {QVariant(last)});
    });
}
