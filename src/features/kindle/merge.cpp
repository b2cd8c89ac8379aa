#include "features/kindle/merge.h"

#include <QHash>
#include <QPair>
#include <QVector>

#include <algorithm>

namespace kindle {

QString mergeText(const QString& text) {
    // QChar::isSpace holds for every blank above (the no-break and ideographic spaces are
    // separators too).
    return text.simplified();
}

int markSuperseded(QList<Clipping>& clippings) {
    struct Span {
        int at; // index into clippings
        unsigned int lo;
        unsigned int hi;
    };
    QHash<QPair<QString, QString>, QVector<Span>> books;
    for (int i = 0; i < clippings.size(); ++i) {
        Clipping& c = clippings[i];
        c.superseded = false;
        if (c.bj || c.kind != Kind::Highlight)
            continue;
        books[{c.name, c.author}] << Span{i, c.pos0, qMax(c.pos0, c.pos1)};
    }
    QVector<QString> texts(clippings.size());
    auto text = [&](int i) -> const QString& {
        QString& t = texts[i];
        if (t.isNull())
            t = mergeText(clippings[i].cont);
        return t;
    };
    // The earlier of two clippings: by the device's time, then by file order.
    auto earlier = [&](int a, int b) {
        const unsigned int ta = clippings[a].time, tb = clippings[b].time;
        return ta != tb ? ta < tb : a < b;
    };
    int marked = 0;
    for (QVector<Span>& spans : books) {
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
            return a.lo != b.lo ? a.lo < b.lo : a.at < b.at;
        });
        // Every pair whose ranges overlap: the later starts before the earlier ends.
        for (int i = 0; i < spans.size(); ++i) {
            for (int j = i + 1; j < spans.size() && spans[j].lo <= spans[i].hi; ++j) {
                const int a = spans[i].at, b = spans[j].at;
                const QString& ta = text(a);
                const QString& tb = text(b);
                const bool contained = ta.size() <= tb.size() ? tb.contains(ta) : ta.contains(tb);
                if (!contained)
                    continue;
                if (clippings[a].time == clippings[b].time && ta == tb)
                    continue;
                Clipping& old = clippings[earlier(a, b) ? a : b];
                if (!old.superseded) {
                    old.superseded = true;
                    ++marked;
                }
            }
        }
    }
    return marked;
}

} // namespace kindle
