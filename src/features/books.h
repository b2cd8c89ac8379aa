#pragma once

#include "features/result.h"
#include "store/basedao.h"
#include "store/note.h"
#include "store/work.h"

#include <QList>
#include <QString>

#include <memory>

// The book and note operations; they run on the thread they are called on.
namespace books {

// A page of books, newest first, below fromTime (0: from the newest). When the books cannot be
// read, none, and error (when given) says why in the user's words.
[[nodiscard]] QList<Work> works(const QString& k, unsigned int fromTime, QString* error = nullptr);
// The book, not found, or the database's failure.
[[nodiscard]] Stored<Work> work(unsigned int id);
// The writes answer the record as stored, or why not in the user's words: the database's
// refusal ("Not saved: database is locked") or that the record is no longer there.
// A book made by the user (type 1), with its new id.
[[nodiscard]] Result<Work> addWork(const QString& name, const QString& author, unsigned int time);
// The book as changed.
[[nodiscard]] Result<Work> updateWork(unsigned int id, const QString& name, const QString& author,
                                      unsigned int time);
// Empty when deleted (or already gone), else why not.
[[nodiscard]] QString deleteWork(unsigned int id);

// A page of a book's notes ("p" book order, "t" newest first); error as for works.
[[nodiscard]] QList<Note> notes(const QString& k, unsigned int wid, unsigned int page,
                                const QString& sort, QString* error = nullptr);
[[nodiscard]] std::unique_ptr<Note> note(unsigned int id);
// The maps of notes as the window and the tool show them: the record's map with "place" (page
// and positions as one text, "p. 22 · 335-336"), "highlight" (for a typed note the id of the
// highlight it belongs to, else 0) with "highlight_cont" (that highlight's text), and
// "remarks" (for a highlight the texts of its typed notes, oldest first, as a list).
[[nodiscard]] QVariantList noteMaps(QList<Note> notes);
// A typed note at a time of its own (a second note within the same second takes the next free
// one), as stored.
[[nodiscard]] Result<Note> addNote(unsigned int wid, const QString& cont, unsigned int pos0,
                                   unsigned int pos1, bool bj);
// The note as stored afterwards.
[[nodiscard]] Result<Note> updateNote(unsigned int id, const QString& cont, unsigned int pos0,
                                      unsigned int pos1, bool bj);
[[nodiscard]] Result<Note> updateNoteTags(unsigned int id, const QString& tags);
// Empty when deleted (or already gone), else why not.
[[nodiscard]] QString deleteNote(unsigned int id);

} // namespace books
