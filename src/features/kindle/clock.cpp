#include "features/kindle/clock.h"

#include <QDateTime>

namespace kindle {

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

} // namespace kindle
