#pragma once

// Local clock times of clippings as seconds since 1970.

#include <QDate>
#include <QTime>
#include <QtGlobal>

#include <ctime>
#include <limits>

namespace kindle {

// A local date and clock as seconds since 1970, 0 outside the 32-bit range.
[[nodiscard]] unsigned int localSecs(const QDate& date, const QTime& time);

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

} // namespace kindle
