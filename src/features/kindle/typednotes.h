#pragma once

// How the notes of a book relate to each other and read to a reader: the highlight a typed note
// annotates, and a note's place in the book as one short text.

#include "store/note.h"

#include <QHash>
#include <QList>
#include <QString>

namespace kindle {

// The highlight each typed note of `notes` belongs to, by the typed note's id: the highlight of
// the same book whose position range (pos0 to pos1, or pos0 alone) holds the typed note's
// position (pos0), where the device writes a note: at the end of what it annotates. When several
// do, the latest made before the note (or, when none was made before, the first made after it:
// a highlight resized after its note was typed). Typed notes without one are left out. The
// notes are taken as shown: pass only live notes.
[[nodiscard]] QHash<unsigned int, unsigned int> highlightsOfTypedNotes(const QList<Note>& notes);

// A note's place in the book as the rows and exports show it: "p. 22 · 335-336" (page and
// location), "p. xi", "p. 12-13" (a page only), "335-336" or "810" (a location only), empty
// when the note has neither.
[[nodiscard]] QString positionText(const Note& note);

} // namespace kindle
