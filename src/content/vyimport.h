#pragma once

#include <QString>
#include <QVariantMap>

// Copies `from` into `dir` as stamp + suffix; when that name is taken, a counter goes into the
// time part (stamp_1 + suffix, ...), so the size parts stay last and no file is overwritten.
// The name given, or empty when the copy failed.
[[nodiscard]] QString copyImageAs(const QString& from, const QString& dir, const QString& stamp,
                                  const QString& suffix);

// Reads the exchange file without a password and shows it in the window ("openVY" on the root
// object); nothing happens when it cannot be read (the reader logs why). The command line of the
// first start and the hand-off file of a second start both come here.
void openVYInWindow(const QString& file);

// The import of a previewed item (the map of "uuid", "img", "cont", "jm"), on the database
// worker; ends with "onFinished" on the window.
void importVY0(const QVariantMap& pkdata);
