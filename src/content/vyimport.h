#pragma once

#include "store/collect.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// Copies `from` into `dir` as stamp + suffix; when that name is taken, a counter goes into the
// time part (stamp_1 + suffix, ...), so the size parts stay last and no file is overwritten.
// The name given, or empty when the copy failed.
[[nodiscard]] QString copyImageAs(const QString& from, const QString& dir, const QString& stamp,
                                  const QString& suffix);

// What an import stored: the new item's id (0 when the file's item could not be imported), how
// many items were added with it (its images as items of "resources"), and the "resources"
// collection with its count when there is one.
struct VYImport {
    // False when the item is no exchange file's (its identifier is not one): nothing was done.
    bool accepted = false;
    // True when the item could not be stored: nothing of it was (no item, no resource item, no
    // copied image).
    bool failed = false;
    unsigned int id = 0;
    unsigned int added = 0;
    std::optional<Collect> resources;
};

// The import of a previewed item (the map of "uuid", "img", "cont", "jm"); runs on the thread it
// is called on (the database worker). The item and its resource items are stored in one
// transaction, after their images were copied into the year folder.
[[nodiscard]] VYImport importVYItem(const QVariantMap& pkdata);

// Removes the copied images of imports that were cut short (the process killed between the
// copies and the stored item) that no item shows. Run once the database is open, by the process
// that holds the data folder.
void removeInterruptedImports();
