#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Line counting for excerpts, and the tag engine the renderer is built on.
namespace ut::str {

// Scans from `pos` (inclusive) towards the start and returns the index of the `n`-th line feed
// met, or -1 when fewer are met. A negative `pos` is returned unchanged.
[[nodiscard]] int findFrontLine(const QString& text, unsigned int n, int pos);
// `text` cut before its `n`-th line feed; the whole text when it has fewer.
[[nodiscard]] QString frontLine(const QString& text, unsigned int n);

} // namespace ut::str
