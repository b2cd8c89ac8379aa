/*
 * Turns a picked item into the map the user interface shows and into a log line, and reads one
 * back from an exchange record's map. The two map directions are not mirror images: fill takes
 * fewer keys than toVMap writes, so tags, times and reference lists do not survive a round trip.
 * Nothing here touches the database.
 */
#include "store/pk.h"

#include "content/docparser.h"
#include "content/global.h"
#include "store/basedao.h"
#include "util/ut.h"

QVariantMap PK::toVMap(bool full) {
    // Changes the record itself, and comes first so that the text, its HTML and the image list
    // below share the same line ends.
    cont = toLineFeeds(cont);
    QVariantMap m;
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("cid"), cid);
    m.insert(QStringLiteral("simple_cont"), simple_cont);
    m.insert(QStringLiteral("simple_html"), doc_parser.docToHtml(simple_cont, 0));
    if (full) {
        m.insert(QStringLiteral("cont"), cont);
        m.insert(QStringLiteral("html"), doc_parser.docToHtml(cont, 0));
    }
    m.insert(QStringLiteral("img"), img);
    m.insert(QStringLiteral("time"), time);
    m.insert(QStringLiteral("lst"), lst);
    m.insert(QStringLiteral("bj"), bj);
    m.insert(QStringLiteral("jm"), jm);
    m.insert(QStringLiteral("tags"), tags);
    // Taken from the full text even when full is false.
    m.insert(QStringLiteral("imgs"), extractImgs(cont, false));
    m.insert(QStringLiteral("uuid"), uuid);
    m.insert(QStringLiteral("file"), file);
    m.insert(QStringLiteral("refids"), refids);
    m.insert(QStringLiteral("refimgids"), refimgids);
    return m;
}

// The four strings go in with one arg call, so a "%1" inside an image name is not taken for a
// place mark.
QString PK::toString() const {
    // For log lines: the item's text may be private (or decrypted), so only its length goes in.
    return QStringLiteral(
               "{id:%1 cid:%2 jm:%3 bj:%4 time:%5 lst:%6 len:%7 img:%8 tags:%9 refids:%10 "
               "refimgids:%11}")
        .arg(id)
        .arg(cid)
        .arg(jm)
        .arg(bj ? 1 : 0)
        .arg(time)
        .arg(lst)
        .arg(cont.size())
        .arg(img, tags, refids, refimgids);
}

void PK::fill(const QVariantMap& map) {
    id = map.value(QStringLiteral("id"), 0u).toUInt();
    cid = map.value(QStringLiteral("cid"), 0u).toUInt();
    cont = map.value(QStringLiteral("cont")).toString();
    img = map.value(QStringLiteral("img")).toString();
    jm = map.value(QStringLiteral("jm"), 0u).toUInt();
    bj = map.value(QStringLiteral("bj"), false).toBool();
    uuid = map.value(QStringLiteral("uuid")).toString();
}

QString PK::getImgLink() const {
    return img.isEmpty() ? QString() : QStringLiteral("!(") + img + QLatin1Char(')');
}

bool PK::hasTagId(unsigned int tid) const {
    // The marks on both sides keep tag 3 from matching "#13#" or "#35#".
    return tags.contains(QLatin1Char('#') + QString::number(tid) + QLatin1Char('#'));
}
