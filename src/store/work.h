#pragma once

#include <QString>
#include <QVariantMap>

// A book of the notes domain.
struct Work final {
    unsigned int id = 0;
    QString name;
    QString author;
    // For an imported book the time of its oldest clipping.
    unsigned int time = 0;
    // Number of live notes; only the book list fills it.
    unsigned int total = 0;
    // 0 for a book made by the import, 1 for one added or edited by the user.
    unsigned int t = 0;

    [[nodiscard]] QVariantMap toVMap() const;
    [[nodiscard]] QString toString() const;
};
