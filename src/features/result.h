#pragma once

#include "util/result.h"

#include <QList>
#include <QVariant>
#include <QVariantList>

// The records of a list as the maps the user interface and the command-line tool show.
template <typename T, typename... A> QVariantList toVMaps(QList<T> list, A... args) {
    QVariantList out;
    out.reserve(list.size());
    for (T& r : list)
        out << r.toVMap(args...);
    return out;
}
