/*
 * Pairs typed notes with the highlights around them and words a note's place in its book. The
 * pairing takes two passes over the same list: the first gathers highlights per book as spans,
 * which are then sorted by start, and the second searches the spans of each typed note's book.
 */
#include "features/kindle/typednotes.h"

#include <QVector>

#include <algorithm>

namespace kindle {

namespace {

struct Span {
    unsigned int first;
    unsigned int last;
    unsigned int time;
    unsigned int id;
};

QString rangeText(unsigned int pos0, unsigned int pos1) {
    if (pos1 == 0 || pos1 == pos0)
        return QString::number(pos0);
    return QString::number(pos0) + QLatin1Char('-') + QString::number(pos1);
}

} // namespace

QHash<unsigned int, unsigned int> highlightsOfTypedNotes(const QList<Note>& notes) {
    // The highlights of each book, by where they start.
    QHash<unsigned int, QVector<Span>> byBook;
    // A single position has pos1 0, so qMax makes 810 and 0 the span 810 to 810.
    for (const Note& n : notes)
        if (!n.bj)
            byBook[n.wid] << Span{n.pos0, qMax(n.pos0, n.pos1), n.time, n.id};
    // The binary search below needs this order.
    for (QVector<Span>& spans : byBook)
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.first < b.first; });
    QHash<unsigned int, unsigned int> out;
    for (const Note& n : notes) {
        if (!n.bj)
            continue;
        const auto book = byBook.constFind(n.wid);
        if (book == byBook.constEnd())
            continue;
        const QVector<Span>& spans = book.value();
        // Only highlights that start at or before the note's position can hold it.
        const auto end =
            std::upper_bound(spans.begin(), spans.end(), n.pos0,
                             [](unsigned int pos, const Span& s) { return pos < s.first; });
        const Span* before = nullptr;
        const Span* after = nullptr;
        // Ends are not sorted, so an early long span may still reach the note and the scan starts
        // from the first.
        for (auto it = spans.begin(); it != end; ++it) {
            if (it->last < n.pos0)
                continue;
            // For a note at time 100 and highlights at 80, 95 and 120, before ends at 95 and after
            // at 120; before wins. Equal times go to the higher id here, the lower one below.
            if (it->time <= n.time) {
                if (!before || it->time > before->time ||
                    (it->time == before->time && it->id > before->id))
                    before = &*it;
            } else if (!after || it->time < after->time ||
                       (it->time == after->time && it->id < after->id)) {
                after = &*it;
            }
        }
        if (const Span* h = before ? before : after)
            out.insert(n.id, h->id);
    }
    return out;
}

QString positionText(const Note& note) {
    const bool located = note.pos0 != 0 || note.pos1 != 0;
    const QString where = located ? rangeText(note.pos0, note.pos1) : QString();
    if (note.page.isEmpty())
        return where;
    // Page "22" with pos0 22 and pos1 0 gives "p. 22", not the number twice.
    const QString page = QStringLiteral("p. ") + note.page;
    // A header with a page only gives its numbers as the positions too.
    if (!located || where == note.page)
        return page;
    return page + QStringLiteral(" · ") + where;
}

} // namespace kindle
