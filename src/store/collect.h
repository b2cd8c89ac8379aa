#pragma once

#include <QString>
#include <QVariantMap>

// One collection (a folder of picked items).
struct Collect final {
    unsigned int id = 0;
    QString name;
    // Number of items; only the listing queries fill it.
    unsigned int n = 0;
    // Position in the user's order, 0-based; position 0 is the default collection.
    unsigned int i = 0;
    // A stored extra number, 0 for every collection made here; carried in the map as "x".
    unsigned int x = 0;

    [[nodiscard]] QVariantMap toVMap() const;
    [[nodiscard]] QString toString() const;
};
