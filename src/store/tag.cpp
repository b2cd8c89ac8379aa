/*
 * Puts a tag's fields into a map, from which its text form is built.
 */
#include "store/tag.h"

#include "util/ut.h"

QVariantMap Tag::toVMap() const {
    QVariantMap m;
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("tag"), tag);
    m.insert(QStringLiteral("n"), n);
    return m;
}

QString Tag::toString() const {
    return ut::str::mapToStr(toVMap());
}
