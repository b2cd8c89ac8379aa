#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <utility>

// What an operation gives back when it can be refused: the value, or the reason in the user's
// words (empty when it succeeded).
template <typename T> struct Result {
    T value{};
    QString error;
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// The records of a list as the maps the user interface and the command-line tool show.
template <typename T, typename... A> QVariantList toVMaps(QList<T> list, A... args) {
    QVariantList out;
    out.reserve(list.size());
    for (T& r : list)
        out << r.toVMap(args...);
    return out;
}
