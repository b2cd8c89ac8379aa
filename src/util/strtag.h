#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Line counting for excerpts, and the tag engine the renderer is built on.
namespace ut::str {

// Scans from `pos` (inclusive) towards the start and returns the index of the `n`-th line feed
// met, or -1 when fewer are met. A negative `pos` is returned unchanged.
[[nodiscard]] int findFrontLine(const QString& text, unsigned int n, int pos);
// `text` cut before its `n`-th line feed; the whole text when it has fewer.
[[nodiscard]] QString frontLine(const QString& text, unsigned int n);

// How a start tag is accepted: a line tag only at the start of the text or after a line feed or
// a ">" (earlier rules may have replaced the line feed by a closing tag); an inline tag anywhere
// except after a backtick.
constexpr int TAG_LINE = 0;
constexpr int TAG_INLINE = 1;

// Computes parts of the replacement from (start tag, end tag, new start, new end, content,
// extra). Element 0, when it differs from the content, replaces it; element k fills every "{k}"
// of the new start and the new end. An empty list changes nothing.
using TagCallback = QList<QVariant> (*)(const QString& startTag, const QString& endTag,
                                        const QString& newStart, const QString& newEnd,
                                        const QString& content, const QString& extra);

// Replaces the first span (start tag, content, end tag) found from `from` by new start, content
// and new end. Returns [new text, index just after the inserted new end], or [text, -1] when no
// complete span follows. Tags must not be empty.
[[nodiscard]] QList<QVariant> replaceTag(const QString& text, int from, const QString& startTag,
                                         const QString& endTag, const QString& newStart,
                                         const QString& newEnd, int mode, const QString& extra,
                                         TagCallback callback);
// Applies replaceTag from the start of the text, each time from where the last replacement ended,
// until no complete span follows. Runs in one pass, so its cost grows linearly with the text.
[[nodiscard]] QString replaceAllTag(const QString& text, const QString& startTag,
                                    const QString& endTag, const QString& newStart,
                                    const QString& newEnd, int mode, const QString& extra,
                                    TagCallback callback);
// replaceAllTag writing into `out`, whose storage is reused; returns false, leaving `out` as it
// was, when nothing was replaced. `out` must not be `text`.
bool replaceAllTagInto(const QString& text, const QString& startTag, const QString& endTag,
                       const QString& newStart, const QString& newEnd, int mode,
                       const QString& extra, TagCallback callback, QString* out);

} // namespace ut::str
