/*
 * Gives a book's fields as a map, with the note count included, and builds its text form from that
 * map.
 */
#include "store/work.h"

#include "util/ut.h"

QVariantMap Work::toVMap() const {
    QVariantMap m;
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("author"), author);
    m.insert(QStringLiteral("time"), time);
    m.insert(QStringLiteral("t"), t);
    m.insert(QStringLiteral("total"), total);
    return m;
}

QString Work::toString() const {
    return ut::str::mapToStr(toVMap());
}
