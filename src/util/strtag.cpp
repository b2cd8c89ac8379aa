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

// One left-to-right scan for the next complete span. Reading character by character, a partial
// start tag that meets a wrong character drops that character as well; a full start tag that is
// not accepted drops the character after it; a start tag directly preceded by its own first
// character (three asterisks, "!![") opens nothing; an end tag right after a backtick does not
// close. Skipping to candidate characters keeps those rules and makes the scan cheap.
bool findSpan(const Scan& s, QStringView startTag, QStringView endTag, int mode, Span* span) {
    const int n = int(s.text.size());
    const int tagLen = int(startTag.size());
    const int endLen = int(endTag.size());
    if (tagLen == 0 || endLen == 0 || s.from < 0 || s.from >= n)
        return false;
    const QChar first = startTag[0];
    int i = s.from;
    for (;;) {
        const int j = int(s.text.indexOf(first, i));
        if (j < 0)
            return false;
        int m = 1;
        while (m < tagLen && j + m < n && s.text[j + m] == startTag[m])
            ++m;
        if (m < tagLen) {
            if (j + m >= n)
                return false;
            i = j + m + 1;
            continue;
        }
        bool accepted = !s.hasCharBefore(j);
        if (!accepted) {
            const QChar c = s.charBefore(j);
            accepted = mode == TAG_LINE ? (c == QLatin1Char('\n') || c == QLatin1Char('>'))
                                        : c != QLatin1Char('`');
        }
        if (!accepted) {
            i = j + tagLen + 1;
            continue;
        }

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

// The template with each "{k}" replaced by element k in one pass, so that a value holding "{k}"
// itself is never expanded again.
QString fill(const QString& tmpl, const QList<QVariant>& values) {
    if (!tmpl.contains(QLatin1Char('{')))
        return tmpl;
    QString out;
    out.reserve(tmpl.size());
    const int n = int(tmpl.size());
    int i = 0;
    while (i < n) {
        const QChar c = tmpl.at(i);
        if (c == QLatin1Char('{')) {
            int j = i + 1;
            while (j < n && tmpl.at(j).isDigit())
                ++j;
            if (j > i + 1 && j < n && tmpl.at(j) == QLatin1Char('}')) {
                bool ok = false;
                const int k = QStringView(tmpl).mid(i + 1, j - i - 1).toString().toInt(&ok);
                if (ok && k < values.size()) {
                    out += values.at(k).toString();
                    i = j + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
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
            *out += fill(rule.newStart, values);
            *out += values.at(0).toString();
            *out += fill(rule.newEnd, values);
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
    if (!findSpan(scan, startTag, endTag, mode, &sp))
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

QString replaceAllTag(const QString& text, const QString& startTag, const QString& endTag,
                      const QString& newStart, const QString& newEnd, int mode,
                      const QString& extra, TagCallback callback) {
    const Rule rule{startTag, endTag, newStart, newEnd, mode, extra, callback};
    const QStringView src(text);
    const int n = int(text.size());
    QString out;
    int pos = 0;
    bool changed = false;
    // The search position in the rewritten text is out.size(); it must lie before the last
    // character, as in a loop of replaceTag calls.
    while (n - pos > 1) {
        const Scan scan{src, pos, !out.isEmpty(), out.isEmpty() ? QChar() : out.back()};
        Span sp{};
        if (!findSpan(scan, startTag, endTag, mode, &sp))
            break;
        if (!changed) {
            out.reserve(text.size() + text.size() / 4 + 64);
            changed = true;
        }
        out += src.mid(pos, sp.tagStart - pos);
        appendReplacement(&out, src, sp, rule);
        pos = sp.end;
    }
    if (!changed)
        return text;
    out += src.mid(pos);
    return out;
}

} // namespace ut::str
