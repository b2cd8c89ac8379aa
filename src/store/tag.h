#pragma once

#include <QString>
#include <QVariantMap>

// A tag name; records refer to it by id in their tag string (#3#5#).
struct Tag final {
    unsigned int id = 0;
    QString tag;
    // Number of records that carry the tag; filled by the tag operations, never stored.
    unsigned int n = 0;

    [[nodiscard]] QVariantMap toVMap() const;
    [[nodiscard]] QString toString() const;
};
