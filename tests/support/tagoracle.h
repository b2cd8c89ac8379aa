/*
 * Finds one span at a time by growing a buffer character by character, then rebuilds the text
 * around it. replaceTag passes through three states: looking for the start tag, checking what
 * follows it, and looking for the end tag. replaceAllTag repeats this from the returned index, and
 * filter is a separate step on line breaks.
 */
#pragma once

// A character-by-character reading of the tag engine's rules, kept deliberately naive (it copies
// the whole text per replacement). Tests and the fuzz target compare the real engine with it.

#include "util/strtag.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

namespace oracle {

// Each "{k}" of the template by element k. Inserted values are not searched again, so a value
// that holds "{1}" stays as it is.
inline QString fill(const QString& tmpl, const QList<QVariant>& values) {
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d{1,4})\\}"));
    QString out;
    int last = 0;
    auto it = placeholder.globalMatch(tmpl);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int k = m.captured(1).toInt();
        // A number without an element keeps its placeholder: last stays put, so the braces are
        // copied with the following text. With two values, the second being "X", "a{1}b{7}"
        // becomes "aXb{7}".
        if (k >= values.size())
            continue;
        out += tmpl.mid(last, m.capturedStart() - last) + values.at(k).toString();
        last = m.capturedEnd();
    }
    return out + tmpl.mid(last);
}

inline QList<QVariant> replaceTag(const QString& text, int from, const QString& startTag,
                                  const QString& endTag, const QString& newStart,
                                  const QString& newEnd, int mode, const QString& extra,
                                  ut::str::TagCallback callback) {
    if (from < 0 || from >= text.size())
        return {text, -1};
    QString buf;
    int contentStart = -1;
    int end = -1;
    bool opened = false;
    const int tagLen = startTag.size();
    for (int i = from; i < text.size(); ++i) {
        buf += text.at(i);
        if (contentStart < 0 && !opened) {
            if (startTag.startsWith(buf)) {
                if (buf == startTag) {
                    // Index of the character before the tag, -1 at the start of the text. It may
                    // lie before from, so the ">" of an end inserted by the previous replacement
                    // counts too.
                    const int d = i - tagLen;
                    const bool accepted = mode == ut::str::TAG_LINE
                                              ? (d < 0 || text.at(d) == QLatin1Char('\n') ||
                                                 text.at(d) == QLatin1Char('>'))
                                              : (d < 0 || text.at(d) != QLatin1Char('`'));
                    if (accepted)
                        opened = true;
                }
            } else {
                // The character that broke the match is dropped as well, so the tag "# " is not
                // found in "## ".
                buf.clear();
            }
        } else if (contentStart < 0) {
            if (buf.endsWith(startTag)) {
                buf.clear();
            } else {
                // Rejects a start tag inside a longer run of its character. For "**" in "***x", i
                // is 3 and p is 1; characters 0 and 1 are equal, so the search starts over. In
                // "a**x" they differ and the content starts at 3.
                const int p = i - tagLen;
                if (p >= 1 && text.at(p - 1) == text.at(p))
                    opened = false;
                else
                    contentStart = i;
                // The first content character leaves the buffer, so the end tag cannot begin on it
                // and content is never empty.
                buf.clear();
            }
        } else if (buf.endsWith(endTag)) {
            // A backtick before the end tag makes it ordinary content, and the search goes on to
            // the next one.
            const int d = i - endTag.size();
            if (!(d >= 0 && text.at(d) == QLatin1Char('`'))) {
                end = i + 1;
                break;
            }
        }
    }
    if (contentStart < 0 || end < 0)
        return {text, -1};
    // In "**a**" the content starts at 2 and end is 5, so its length is 5 - 2 - 2 = 1.
    QString content = text.mid(contentStart, end - endTag.size() - contentStart);
    QString ns = newStart;
    QString ne = newEnd;
    if (callback) {
        const QList<QVariant> values = callback(startTag, endTag, newStart, newEnd, content, extra);
        if (!values.isEmpty()) {
            if (values.at(0).toString() != content)
                content = values.at(0).toString();
            ns = fill(ns, values);
            ne = fill(ne, values);
        }
    }
    QString out = text.left(contentStart - tagLen) + ns + content + ne;
    const int next = out.size();
    out += text.mid(end);
    return {out, next};
}

inline QString replaceAllTag(QString text, const QString& startTag, const QString& endTag,
                             const QString& newStart, const QString& newEnd, int mode,
                             const QString& extra, ut::str::TagCallback callback) {
    int pos = 0;
    // Stops when fewer than two characters remain. Inserted text lies before pos and is not
    // searched again, so the unread rest shrinks with each replacement and the loop ends.
    while (pos < text.size() - 1) {
        const QList<QVariant> r =
            replaceTag(text, pos, startTag, endTag, newStart, newEnd, mode, extra, callback);
        text = r.at(0).toString();
        pos = r.at(1).toInt();
        if (pos < 0)
            break;
    }
    return text;
}

// The four line-break replacements, one after another.
inline QString filter(QString text) {
    // The order matters: the general "\n<" would otherwise swallow the breaks before links and
    // bold text. "x\n<b>" becomes "x<br/><b>", but "x\n<h1>" becomes "x<h1>".
    text.replace(QStringLiteral("\n<a"), QStringLiteral("<br/><a"));
    text.replace(QStringLiteral("\n<b>"), QStringLiteral("<br/><b>"));
    text.replace(QStringLiteral("\n<"), QStringLiteral("<"));
    text.replace(QStringLiteral("\n"), QStringLiteral("<br/>"));
    return text;
}

} // namespace oracle
