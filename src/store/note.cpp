#include "store/note.h"

#include "content/docparser.h"
#include "content/global.h"
#include "store/basedao.h"
#include "util/ut.h"

QVariantMap Note::toVMap() {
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
    // A copy: log lines must not change the record.
    Note n = *this;
    return ut::str::mapToStr(n.toVMap());
}
