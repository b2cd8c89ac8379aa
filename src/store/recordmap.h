#pragma once

#include <QLatin1String>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>

// Builds the maps of one kind of record, which all hold the same keys. Inserting key after key
// into a new map compares keys and rebalances the tree at every step, which for a list item
// costs more than its values; a copy of one map that already holds every key is made node by
// node without either, and its values are then set in the map's own order, that of the keys.
class RecordMap final {
public:
    // The keys every map holds, in ascending order as the map keeps them (checked: any other
    // order ends the program at its first map).
    explicit RecordMap(std::initializer_list<QLatin1String> keys);

    // The map whose k-th key holds the k-th value: one value for each key, in the keys' order.
    template <typename... Values> [[nodiscard]] QVariantMap make(const Values&... values) const {
        checkCount(int(sizeof...(Values)));
        QVariantMap m = shape;
        // begin() makes the copy of the shape this map's own.
        auto it = m.begin();
        ((it.value() = QVariant(values), ++it), ...);
        return m;
    }

private:
    void checkCount(int values) const;

    QVariantMap shape;
    bool ordered = true;
};
