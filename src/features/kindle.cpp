#include "features/kindle.h"

#include "core/cfg.h"
#include "util/ut.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <limits>

const QRegularExpression Reg_Kindle_Note(QStringLiteral("-.+您在.+[0-9]+.*的.+[|].+添加于.+"));

namespace kindle {

namespace {

const QString ADDED_AT = QStringLiteral("添加于");
const QString AFTERNOON = QStringLiteral("下午");
const QString MORNING = QStringLiteral("上午");

// A whole decimal number, or -1.
int number(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

// "yyyy年M月d日" followed by the weekday.
QDate readDate(const QString& text) {
    const int y = text.indexOf(QStringLiteral("年"));
    const int m = text.indexOf(QStringLiteral("月"), y + 1);
    const int d = text.indexOf(QStringLiteral("日"), m + 1);
    if (y < 0 || m < 0 || d < 0)
        return QDate();
    return QDate(number(text.left(y)), number(text.mid(y + 1, m - y - 1)),
                 number(text.mid(m + 1, d - m - 1)));
}

// "h:mm:ss" (seconds optional) on the clock the marker names: 12 hours after "下午", 12 hours
// before it after "上午" (上午12 is the hour after midnight), 24 hours without a marker.
QTime readClock(const QString& text, const QString& marker) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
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

} // namespace

unsigned int parseTime(const QString& header) {
    const int at = header.indexOf(ADDED_AT);
    if (at < 0)
        return 0;
    const QString rest = header.mid(at + ADDED_AT.size());
    QString marker = AFTERNOON;
    int markerAt = rest.indexOf(AFTERNOON);
    if (markerAt < 0) {
        marker = MORNING;
        markerAt = rest.indexOf(MORNING);
    }
    QString clock;
    if (markerAt >= 0) {
        clock = rest.mid(markerAt + marker.size());
    } else {
        // No marker: a 24-hour clock after the date and the weekday.
        marker.clear();
        clock = rest.mid(rest.indexOf(QStringLiteral("日")) + 1)
                    .trimmed()
                    .section(QLatin1Char(' '), -1);
    }
    const QDate date = readDate(markerAt >= 0 ? rest.left(markerAt) : rest);
    const QTime time = readClock(clock, marker);
    // QDateTime reads an invalid time as midnight; a clipping whose clock is unreadable gets no
    // made-up time.
    if (!date.isValid() || !time.isValid())
        return 0;
    const QDateTime dt(date, time, Qt::LocalTime);
    if (!dt.isValid())
        return 0;
    const qint64 secs = dt.toSecsSinceEpoch();
    if (secs < 0 || secs > std::numeric_limits<unsigned int>::max())
        return 0;
    return static_cast<unsigned int>(secs);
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
    clean.remove(QChar(0xFEFF));
    clean.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList pieces = clean.split(sep);
    for (const QString& piece : pieces) {
        const QString p = piece.trimmed();
        if (p.isEmpty())
            continue;
        const QStringList lines = p.split(QLatin1Char('\n'));
        if (lines.size() < 3 || !Reg_Kindle_Note.match(lines[1]).hasMatch())
            continue;
        Clipping c;
        c.name = parseBookName(lines[0]);
        c.author = parseAuthorName(lines[0]);
        c.time = parseTime(lines[1]);
        std::tie(c.pos0, c.pos1) = parsePos(lines[1]);
        c.cont = lines.mid(2).join(QLatin1Char('\n')).trimmed();
        c.bj = !cfg.kindle_note_mark.isEmpty() && lines[1].contains(cfg.kindle_note_mark);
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
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace kindle
