#pragma once

#include "store/note.h"
#include "store/work.h"

#include <QList>
#include <QString>

#include <memory>

// The book and note operations; they run on the thread they are called on.
namespace books {

// A page of books, newest first, below fromTime (0: from the newest).
[[nodiscard]] QList<Work> works(const QString& k, unsigned int fromTime);
[[nodiscard]] std::unique_ptr<Work> work(unsigned int id);
// A book made by the user (type 1), with its new id.
[[nodiscard]] Work addWork(const QString& name, const QString& author, unsigned int time);
// The book as changed, or null when there is none.
[[nodiscard]] std::unique_ptr<Work> updateWork(unsigned int id, const QString& name,
                                               const QString& author, unsigned int time);
void deleteWork(unsigned int id);

// A page of a book's notes ("p" book order, "t" newest first).
[[nodiscard]] QList<Note> notes(const QString& k, unsigned int wid, unsigned int page,
                                const QString& sort);
[[nodiscard]] std::unique_ptr<Note> note(unsigned int id);
// The maps of notes as the window and the tool show them: the record's map with "place" (page
// and positions as one text, "p. 22 · 335-336"), "highlight" (for a typed note the id of the
// highlight it belongs to, else 0) with "highlight_cont" (that highlight's text), and
// "remarks" (for a highlight the texts of its typed notes, oldest first, as a list).
[[nodiscard]] QVariantList noteMaps(QList<Note> notes);
// A typed note at a time of its own (a second note within the same second takes the next free
// one); the stored note, or null.
[[nodiscard]] std::unique_ptr<Note> addNote(unsigned int wid, const QString& cont,
                                            unsigned int pos0, unsigned int pos1, bool bj);
// The note as stored afterwards, or null.
[[nodiscard]] std::unique_ptr<Note> updateNote(unsigned int id, const QString& cont,
                                               unsigned int pos0, unsigned int pos1, bool bj);
[[nodiscard]] std::unique_ptr<Note> updateNoteTags(unsigned int id, const QString& tags);
void deleteNote(unsigned int id);

} // namespace books
