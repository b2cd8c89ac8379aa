/*
 * Turns a note into a map for display and into a short log line. The HTML and the image list are
 * derived from the text on each call and not stored in the record.
 */
#include "store/note.h"

#include "content/docparser.h"
#include "content/global.h"
#include "store/basedao.h"
#include "util/ut.h"

QVariantMap Note::toVMap() {
    // Must come before cont is used below, so that the text, its HTML and its images all come from
    // the same line ends.
    cont = toLineFeeds(cont);
    QVariantMap m;
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("wid"), wid);
    m.insert(QStringLiteral("time"), time);
    m.insert(QStringLiteral("pos0"), pos0);
    m.insert(QStringLiteral("pos1"), pos1);
    m.insert(QStringLiteral("cont"), cont);
    m.insert(QStringLiteral("html"), doc_parser.docToHtml(cont, 0));
    m.insert(QStringLiteral("imgs"), extractImgs(cont, false));
    m.insert(QStringLiteral("tags"), tags);
    m.insert(QStringLiteral("bj"), bj);
    m.insert(QStringLiteral("refids"), refids);
    m.insert(QStringLiteral("refimgids"), refimgids);
    return m;
}

QString Note::toString() const {
    // For log lines: the note's text stays out, only its length goes in.
    return QStringLiteral("{id:%1 wid:%2 time:%3 pos:%4-%5 bj:%6 len:%7 tags:%8}")
        .arg(id)
        .arg(wid)
        .arg(time)
        .arg(pos0)
        .arg(pos1)
        .arg(bj ? 1 : 0)
        .arg(cont.size())
        .arg(tags);
}
