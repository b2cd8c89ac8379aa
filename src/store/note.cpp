#include "store/note.h"

#include "content/docparser.h"
#include "content/global.h"
#include "store/basedao.h"
#include "store/recordmap.h"
#include "util/ut.h"

QVariantMap Note::toVMap() {
    cont = toLineFeeds(cont);
    static const RecordMap MAP{
        QLatin1String("bj"),        QLatin1String("cont"), QLatin1String("html"),
        QLatin1String("id"),        QLatin1String("imgs"), QLatin1String("page"),
        QLatin1String("pos0"),      QLatin1String("pos1"), QLatin1String("refids"),
        QLatin1String("refimgids"), QLatin1String("tags"), QLatin1String("time"),
        QLatin1String("wid")};
    // The values come in the order of the keys.
    return MAP.make(bj, cont, doc_parser.docToHtml(cont, 0), id, extractImgs(cont, false), page,
                    pos0, pos1, refids, refimgids, tags, time, wid);
}

QString Note::toString() const {
    // For log lines: the note's text stays out, only its length goes in.
    return QStringLiteral("{id:%1 wid:%2 time:%3 pos:%4-%5 page:%9 bj:%6 len:%7 tags:%8}")
        .arg(id)
        .arg(wid)
        .arg(time)
        .arg(pos0)
        .arg(pos1)
        .arg(bj ? 1 : 0)
        .arg(cont.size())
        .arg(tags)
        .arg(page);
}
