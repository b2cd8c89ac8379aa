/*
 * Converts a picked item into the map the user interface shows, into a log line and into the link
 * text for its image, and fills one from an exchange record's map. toVMap and fill are not
 * inverses: fill reads seven keys and leaves the times, tags and reference lists as they were.
 * Nothing here reads the database, so the caller has the record ready, simple_cont included,
 * before toVMap runs.
 */
#include "store/pk.h"

#include "content/docparser.h"
#include "content/global.h"
#include "store/basedao.h"
#include "store/recordmap.h"
#include "util/ut.h"

QVariantMap PK::toVMap(bool full) {
    // Changes the record itself and has to come first: the image list and both HTML forms below
    // are made from this text.
    cont = toLineFeeds(cont);
    const QString imgs = extractImgs(cont, false);
    const QString simpleHtml = doc_parser.docToHtml(previewText(simple_cont, cont), 0);
    // The values come in the order of the keys.
    if (full) {
        // Built on the first call and reused. Keys and values pair up by position, 17 of each, so
        // a new key needs its value at the same place in the make call.
        static const RecordMap FULL{
            QLatin1String("bj"),          QLatin1String("cid"),         QLatin1String("cont"),
            QLatin1String("file"),        QLatin1String("html"),        QLatin1String("id"),
            QLatin1String("img"),         QLatin1String("imgs"),        QLatin1String("jm"),
            QLatin1String("lst"),         QLatin1String("refids"),      QLatin1String("refimgids"),
            QLatin1String("simple_cont"), QLatin1String("simple_html"), QLatin1String("tags"),
            QLatin1String("time"),        QLatin1String("uuid")};
        return FULL.make(bj, cid, cont, file, doc_parser.docToHtml(cont, 0), id, img, imgs, jm, lst,
                         refids, refimgids, simple_cont, simpleHtml, tags, time, uuid);
    }
    // Lists leave out the full text and its HTML.
    static const RecordMap LIST{
        QLatin1String("bj"),        QLatin1String("cid"),         QLatin1String("file"),
        QLatin1String("id"),        QLatin1String("img"),         QLatin1String("imgs"),
        QLatin1String("jm"),        QLatin1String("lst"),         QLatin1String("refids"),
        QLatin1String("refimgids"), QLatin1String("simple_cont"), QLatin1String("simple_html"),
        QLatin1String("tags"),      QLatin1String("time"),        QLatin1String("uuid")};
    return LIST.make(bj, cid, file, id, img, imgs, jm, lst, refids, refimgids, simple_cont,
                     simpleHtml, tags, time, uuid);
}

// The last four strings go in with one arg call, which replaces in a single pass: a "%1" inside an
// image name or the tags stays as it is.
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

// A key missing from the map resets its field to zero, false or empty; the old value is not kept.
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

// The signs on both sides keep ids apart: tag 3 looks for "#3#", which "#13#5#" does not hold.
bool PK::hasTagId(unsigned int tid) const {
    return tags.contains(QLatin1Char('#') + QString::number(tid) + QLatin1Char('#'));
}
