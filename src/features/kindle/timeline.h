#pragma once

// Which clippings are new and at which second each is stored: the timeline of taken seconds and
// the plan of an import.

#include "features/kindle/reader.h"
#include "store/note.h"
#include "store/work.h"

#include <QList>
#include <QVector>

#include <utility>

namespace kindle {

// What an import adds: new books (ids given) and the new notes with their times resolved.
struct Plan {
    QList<Work> works;
    QList<Note> notes;
    // Clippings already stored (or earlier in the same text).
    int known = 0;
    // Clippings that found no free second within 10000 seconds of their own.
    int dropped = 0;
    // Distinct books of the new notes that show.
    int books = 0;
    // Indexes into notes of the superseded highlights: stored out of sight.
    QVector<int> hidden;
    // The times of stored notes that superseded clippings of the text are: put out of sight.
    QList<unsigned int> hide;
    // The times of notes out of sight that clippings of the text are, none superseded: shown
    // again (when the text is imported without merging).
    QList<unsigned int> show;
    // Highlights this import puts out of sight: hidden and hide together.
    int merged = 0;
};

// Decides which clippings are new and at which second each is stored. A clipping is known when
// a note at its second, or along its walk over the following taken seconds, may be it: the same
// text, or a note the user edited (same book and positions) or deleted. Otherwise it keeps its
// own second when that is free, or moves on to the next free one. With `write`, new books get
// their ids and a stored book that meets an older clipping gets that clipping's time at once;
// without it nothing is written (a dry run). A superseded clipping (markSuperseded) is stored
// out of sight, or puts the stored note it is out of sight; with `showAgain` a clipping that is
// not superseded shows the stored note it is again.
[[nodiscard]] Plan plan(const QList<Clipping>& clippings, bool write = true,
                        bool showAgain = false);

// The books and notes a clippings text adds to the store, in the order they are stored.
[[nodiscard]] std::pair<QList<Work>, QList<Note>> parseNote(const QString& text);

// Stores notes whose time was taken when they were inserted, each at the next free second
// unless a note along the way has the same text. Returns how many were stored.
int redoDuplicates(const QList<Note>& notes);

} // namespace kindle
