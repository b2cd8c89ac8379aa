#include "util/strtag.h"

#include <QStringView>

#include <algorithm>

namespace ut::str {

int findFrontLine(const QString& text, unsigned int n, int pos) {
    if (pos < 0 || n == 0)
        return pos;
    unsigned int met = 0;
    for (int i = std::min(pos, int(text.size()) - 1); i >= 0; --i) {
        if (text.at(i) == QLatin1Char('\n') && ++met == n)
            return i;
    }
    return -1;
}

QString frontLine(const QString& text, unsigned int n) {
    if (n == 0)
        return QString();
    int from = 0;
    for (unsigned int met = 1;; ++met) {
        const int lf = text.indexOf(QLatin1Char('\n'), from);
        if (lf < 0)
            return text;
        if (met == n)
            return text.left(lf);
        from = lf + 1;
    }
}

namespace {

// Where one span lies: the start tag at tagStart, the content from contentStart up to
// endStart, the end tag from endStart up to end.
struct Span {
    int tagStart;
    int contentStart;
    int endStart;
    int end;
};

// The text being rewritten is whatever has already been rewritten, followed by text[from...].
// Tags are matched in text[from...] only; the checks of the character in front of a tag may reach
// one character back, into the rewritten part, which `before` stands for.
struct Scan {
    QStringView text;
    int from;
    bool hasBefore;
    QChar before;

    [[nodiscard]] bool hasCharBefore(int j) const { return j > from || hasBefore; }
    [[nodiscard]] QChar charBefore(int j) const { return j > from ? text[j - 1] : before; }
};

// The next occurrence of a character at or after a position, remembering the last answer: the
// text does not change while one rule runs, and the positions asked for only move forward.
struct NextOf {
    QChar c;
    int askedFrom = -1;
    int pos = -1;

    int find(QStringView text, int from) {
        if (askedFrom < 0 || from < askedFrom || (pos >= 0 && from > pos)) {
            askedFrom = from;
            pos = int(text.indexOf(c, from));
        }
        return pos;
    }
};

// A line tag holding neither a line feed nor ">" can only be accepted right after one of them,
// and reading up to such a character always leaves no partial match behind; so its scan may jump
// from line start to line start. That pays when the tag begins with a letter, common in prose
// (http://, ftp://); tags that begin with rare marks ("#", "`") are quicker to look for directly.
struct LineStarts {
    bool usable;
    NextOf lf{QLatin1Char('\n')};
    NextOf gt{QLatin1Char('>')};

    LineStarts(QStringView startTag, int mode)
        : usable(mode == TAG_LINE && !startTag.isEmpty() && startTag[0].isLetterOrNumber() &&
                 !startTag.contains(QLatin1Char('\n')) && !startTag.contains(QLatin1Char('>'))) {}
};

bool lineAccepts(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('>');
}

// Reading character by character from `i`: the index of the next start tag that is accepted, or
// -1 when the scan reaches the end first. A partial start tag that meets a wrong character drops
// that character as well; a full start tag that is not accepted drops the character after it.
int nextAcceptedTag(const Scan& s, QStringView startTag, int mode, int i, LineStarts* lines) {
    const int n = int(s.text.size());
    const int tagLen = int(startTag.size());
    if (lines->usable) {
        if (i == s.from && s.text.mid(i).startsWith(startTag) &&
            (!s.hasCharBefore(i) || lineAccepts(s.charBefore(i))))
            return i;
        int x = std::max(i, s.from + 1) - 1;
        for (;;) {
            const int a = lines->lf.find(s.text, x);
            const int b = lines->gt.find(s.text, x);
            if (a < 0 && b < 0)
                return -1;
            const int c = (a < 0 ? b : b < 0 ? a : std::min(a, b)) + 1;
            if (s.text.mid(c).startsWith(startTag))
                return c;
            x = c;
        }
    }
    const QChar first = startTag[0];
    for (;;) {
        const int j = int(s.text.indexOf(first, i));
        if (j < 0)
            return -1;
        int m = 1;
        while (m < tagLen && j + m < n && s.text[j + m] == startTag[m])
            ++m;
        if (m < tagLen) {
            if (j + m >= n)
                return -1;
            i = j + m + 1;
            continue;
        }
        if (!s.hasCharBefore(j))
            return j;
        const QChar c = s.charBefore(j);
        if (mode == TAG_LINE ? lineAccepts(c) : c != QLatin1Char('`'))
            return j;
        i = j + tagLen + 1;
    }
}

// One left-to-right scan for the next complete span. Besides the start tag rules above: a start
// tag directly preceded by its own first character (three asterisks, "!![") opens nothing, and an
// end tag right after a backtick does not close.
bool findSpan(const Scan& s, QStringView startTag, QStringView endTag, int mode, Span* span,
              LineStarts* lines) {
    const int n = int(s.text.size());
    const int tagLen = int(startTag.size());
    const int endLen = int(endTag.size());
    if (tagLen == 0 || endLen == 0 || s.from < 0 || s.from >= n)
        return false;
    int i = s.from;
    for (;;) {
        const int j = nextAcceptedTag(s, startTag, mode, i, lines);
        if (j < 0)
            return false;

        // Opened: the buffer text[bufStart..k] holds the tag; a repeated tag empties it.
        int bufStart = j;
        int k = j + tagLen - 1;
        int contentStart = -1;
        for (;;) {
            if (++k >= n)
                return false;
            if (k - bufStart + 1 >= tagLen && s.text.mid(k - tagLen + 1, tagLen) == startTag) {
                bufStart = k + 1;
                continue;
            }
            const int p = k - tagLen;
            if (!(s.hasCharBefore(p) && s.charBefore(p) == s.text[p]))
                contentStart = k;
            break;
        }
        if (contentStart < 0) {
            i = k + 1;
            continue;
        }

        // The first content character never belongs to the end tag, so content is never empty.
        int q = contentStart + 1;
        for (;;) {
            q = int(s.text.indexOf(endTag, q));
            if (q < 0)
                return false;
            if (s.text[q - 1] != QLatin1Char('`'))
                break;
            ++q;
        }
        *span = {contentStart - tagLen, contentStart, q, q + endLen};
        return true;
    }
}

// Appends the template with each "{k}" replaced by element k, in one pass, so that a value
// holding "{k}" itself is never expanded again.
void appendFilled(QString* out, const QString& tmpl, const QList<QVariant>& values) {
    const QChar* t = tmpl.constData();
    const int n = int(tmpl.size());
    int run = 0;
    for (int i = 0; i < n; ++i) {
        if (t[i] != QLatin1Char('{'))
            continue;
        int j = i + 1;
        int k = 0;
        while (j < n && j - i <= 4 && t[j] >= QLatin1Char('0') && t[j] <= QLatin1Char('9'))
            k = k * 10 + (t[j++].unicode() - '0');
        if (j == i + 1 || j >= n || t[j] != QLatin1Char('}') || k >= values.size())
            continue;
        out->append(t + run, i - run);
        *out += values.at(k).toString();
        run = j + 1;
        i = j;
    }
    out->append(t + run, n - run);
}

struct Rule {
    const QString& startTag;
    const QString& endTag;
    const QString& newStart;
    const QString& newEnd;
    int mode;
    const QString& extra;
    TagCallback callback;
};

// Appends new start, content and new end of one span.
void appendReplacement(QString* out, QStringView text, const Span& sp, const Rule& rule) {
    const QStringView content = text.mid(sp.contentStart, sp.endStart - sp.contentStart);
    if (rule.callback) {
        const QString cont = content.toString();
        const QList<QVariant> values =
            rule.callback(rule.startTag, rule.endTag, rule.newStart, rule.newEnd, cont, rule.extra);
        if (!values.isEmpty()) {
            appendFilled(out, rule.newStart, values);
            *out += values.at(0).toString();
            appendFilled(out, rule.newEnd, values);
            return;
        }
    }
    *out += rule.newStart;
    *out += content;
    *out += rule.newEnd;
}

} // namespace

QList<QVariant> replaceTag(const QString& text, int from, const QString& startTag,
                           const QString& endTag, const QString& newStart, const QString& newEnd,
                           int mode, const QString& extra, TagCallback callback) {
    if (from < 0 || from >= text.size())
        return {text, -1};
    const Scan scan{text, from, from > 0, from > 0 ? text.at(from - 1) : QChar()};
    Span sp{};
    LineStarts lines(startTag, mode);
    if (!findSpan(scan, startTag, endTag, mode, &sp, &lines))
        return {text, -1};
    const Rule rule{startTag, endTag, newStart, newEnd, mode, extra, callback};
    QString out;
    out.reserve(text.size() + newStart.size() + newEnd.size());
    out += QStringView(text).left(sp.tagStart);
    appendReplacement(&out, text, sp, rule);
    const int next = int(out.size());
    out += QStringView(text).mid(sp.end);
    return {out, next};
}

bool replaceAllTagInto(const QString& text, const QString& startTag, const QString& endTag,
                       const QString& newStart, const QString& newEnd, int mode,
                       const QString& extra, TagCallback callback, QString* out) {
    const Rule rule{startTag, endTag, newStart, newEnd, mode, extra, callback};
    LineStarts lines(startTag, mode);
    const QStringView src(text);
    const int n = int(text.size());
    int pos = 0;
    bool changed = false;
    // The search position in the rewritten text is out->size(); it must lie before the last
    // character, as in a loop of replaceTag calls.
    while (n - pos > 1) {
        const bool hasBefore = changed && !out->isEmpty();
        const Scan scan{src, pos, hasBefore, hasBefore ? out->back() : QChar()};
        Span sp{};
        if (!findSpan(scan, startTag, endTag, mode, &sp, &lines))
            break;
        if (!changed) {
            out->resize(0);
            out->reserve(text.size() + text.size() / 4 + 64);
            changed = true;
        }
        out->append(src.mid(pos, sp.tagStart - pos));
        appendReplacement(out, src, sp, rule);
        pos = sp.end;
    }
    if (changed)
        out->append(src.mid(pos));
    return changed;
}

QString replaceAllTag(const QString& text, const QString& startTag, const QString& endTag,
                      const QString& newStart, const QString& newEnd, int mode,
                      const QString& extra, TagCallback callback) {
    QString out;
    if (!replaceAllTagInto(text, startTag, endTag, newStart, newEnd, mode, extra, callback, &out))
        return text;
    return out;
}

} // namespace ut::str
