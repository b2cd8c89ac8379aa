#pragma once

#include "store/basedao.h"
#include "store/note.h"
#include "store/work.h"

#include <QList>
#include <QSqlQuery>

#include <functional>
#include <memory>

// How the book and note lists read a search text: "a " searches authors, "b " titles, each with
// an optional word for the note texts after a blank; otherwise tags and text.
struct NoteKey final {
    bool byAuthor = false;
    bool byName = false;
    QString k1;
    QString k2;
};

// The values of column del: a live note, one the user deleted (emptied, its time kept), and one
// out of sight because a resized form of its highlight supersedes it (its text kept).
constexpr int NOTE_LIVE = 0;
constexpr int NOTE_DELETED = 1;
constexpr int NOTE_MERGED = 2;

// The notes (table note), the book list with note counts and the paged note list of a book.
class NoteDao final : public BaseDao {
public:
    // Note lookups through statements prepared once: an import asks for every clipping's time,
    // and preparing a statement each time costs more than the lookup itself. Keep it no longer
    // than the database connection it was made on, and use it on that connection's thread.
    class Lookup final {
    public:
        // The id of the note (live or deleted) with this time, 0 when none.
        [[nodiscard]] unsigned int idByTime(unsigned int time);
        [[nodiscard]] std::unique_ptr<Note> get(unsigned int id);

    private:
        QSqlQuery byTime;
    };

    [[nodiscard]] unsigned int getMaxId() const override;
    [[nodiscard]] std::unique_ptr<Note> get(unsigned int id) const;
    // The note, not found, or the database's failure.
    [[nodiscard]] Stored<Note> find(unsigned int id) const;
    // The id of the note (live or deleted) with this time, 0 when none.
    [[nodiscard]] unsigned int getIdByTime(unsigned int time) const;
    // A note with id 0 gets the next id; empty reference lists are computed from the text. False
    // when it was not stored (db.lastError() says why).
    bool insert(Note& note);
    // All notes in one transaction, calling progress(i) after note i. Returns the notes whose
    // time was already taken (they are not stored); any other failure stores none of them (nor
    // anything else of an enclosing transaction).
    QList<Note> insert(QList<Note>& notes, const std::function<void(int)>& progress = {});
    // A page of at most 50 books, newest first, before fromTime (0: the first page). A read that
    // fails gives no books, and error (when given) SQLite's reason.
    [[nodiscard]] QList<Work> getWorkList(const QString& k, unsigned int fromTime,
                                          QString* error = nullptr) const;
    // Every live note of a book with its id, book, positions, time and kind only (no text): what
    // ties typed notes to their highlights.
    [[nodiscard]] QList<Note> getPlaces(unsigned int wid) const;
    // A page of at most 50 live notes of a book; sort "p" is book order, else newest first. A
    // read that fails gives no notes, and error (when given) SQLite's reason.
    [[nodiscard]] QList<Note> getNoteList(const QString& k, unsigned int wid, unsigned int page,
                                          const QString& sort, QString* error = nullptr) const;
    // False when it was not stored (db.lastError() says why).
    bool updateNote(unsigned int id, unsigned int pos0, unsigned int pos1, const QString& cont,
                    bool bj);
    // False when it was not stored (db.lastError() says why).
    bool updateTags(unsigned int id, const QString& tags);
    // Empties the note and marks it deleted; its row and time stay, so that an import does not
    // bring it back. False when it was not stored (db.lastError() says why).
    bool deleteNote(unsigned int id);
    // Puts the live notes with these ids out of sight as superseded.
    void hideMerged(const QList<unsigned int>& ids);
    // The notes at these times: live ones out of sight as superseded (hidden), or superseded
    // ones live again (not hidden). Deleted notes stay as they are.
    void setMergedAt(const QList<unsigned int>& times, bool hidden);

    [[nodiscard]] static NoteKey filterK(const QString& k);
};

extern NoteDao noteDao;
