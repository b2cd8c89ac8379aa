/*
 * Turns a collection into a map, with its count n under the key "total", and into text made from
 * that map.
 */
#include "store/collect.h"

#include "util/ut.h"

QVariantMap Collect::toVMap() const {
    QVariantMap m;
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("total"), n);
    m.insert(QStringLiteral("i"), i);
    m.insert(QStringLiteral("x"), x);
    return m;
}

QString Collect::toString() const {
    return ut::str::mapToStr(toVMap());
}
