#pragma once

// Resized highlights. When a reader extends or shortens a highlight, the device writes the new
// form as a clipping of its own and keeps the old one: the old one is superseded and shows no
// more.

#include "features/kindle.h"

#include <QList>
#include <QString>

namespace kindle {

// A text as the merge compares it: every run of blanks (spaces, tabs, line feeds, no-break and
// ideographic spaces) one space, none at the ends.
[[nodiscard]] QString mergeText(const QString& text);

// Marks the superseded highlights of `clippings` (their `superseded`) and returns how many. A
// highlight is superseded by a later highlight of the same book (later by the time the device
// wrote, then by file order) whose position range overlaps its own and whose text contains its
// text or is contained in it, as mergeText gives them. A single position is a range of one. Two
// clippings of the same moment and text are one clipping written twice, not a resize. Typed
// notes and article clippings are never merged.
int markSuperseded(QList<Clipping>& clippings);

} // namespace kindle
