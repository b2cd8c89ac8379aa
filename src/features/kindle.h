#pragma once

#include "features/kindle_layouts.h"
#include "store/note.h"
#include "store/work.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <utility>

// "onFinished" type of book-notes results (picked items use 0).
constexpr unsigned int CONT_TYPE_BOOK = 1;

namespace kindle {

// The moment a clipping was made, read in the local time zone from a header in any known
// layout: seconds since 1970-01-01 UTC, 0 when the header holds no readable date.
[[nodiscard]] unsigned int parseTime(const QString& header);
// Title and author from the book line "Title (Author)": the author is the last balanced
// parenthesis group that closes the line; a line without one has no author.
[[nodiscard]] QString parseBookName(const QString& line);
[[nodiscard]] QString parseAuthorName(const QString& line);

// One clipping that becomes a note, before any book or note exists for it.
struct Clipping {
    QString name;
    QString author;
    unsigned int time = 0;
    unsigned int pos0 = 0;
    unsigned int pos1 = 0;
    // The page as the header writes it, empty when it names none.
    QString page;
    // The positions an earlier reading of the header gave, when they differ (notes stored then
    // keep them).
    bool oldPos = false;
    unsigned int oldPos0 = 0;
    unsigned int oldPos1 = 0;
    QString cont;
    bool bj = false;
    Kind kind = Kind::Highlight;
    // A highlight the reader resized later: kept out of sight (markSuperseded decides).
    bool superseded = false;
};

// What a clippings text holds.
struct Reading {
    // The clippings that become notes, in file order.
    QList<Clipping> clippings;
    // Every clipping of the text (each non-empty piece between separators).
    int total = 0;
    int bookmarks = 0;
    // Highlights without text.
    int empty = 0;
    // Texts that are only the device's clipping-limit notice.
    int limits = 0;
    // Pieces without a header in a known layout, or whose date cannot be read.
    int unreadable = 0;
    // The header (or first line) of the first unreadable piece.
    QString firstUnreadable;
};

[[nodiscard]] Reading readClippings(const QString& text);

// The largest clippings file read (a device's file of many years is a few tens of MB): a larger
// one is refused before anything is allocated for it.
constexpr qint64 MAX_CLIPPINGS_FILE = qint64(256) << 20;

// The text of a clippings file: UTF-8, byte-order marks removed wherever they stand (the Kindle
// writes one before many titles), NUL bytes (a damaged file system leaves runs of them) and
// carriage returns dropped. False in *ok when the file cannot be read; then *tooLarge (may be
// null) tells whether it is larger than MAX_CLIPPINGS_FILE.
[[nodiscard]] QString readClippingsFile(const QString& path, bool* ok, bool* tooLarge = nullptr);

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

// What one import read and did.
struct ImportStats {
    // The file could be read, held clippings and at least one of them could be read.
    bool ok = false;
    // Why not, for the user: "No Kindle clippings found in notes.txt".
    QString error;
    bool dryRun = false;
    int clippings = 0;
    int notes = 0;      // notes added
    int books = 0;      // books the added notes belong to
    int booksAdded = 0; // books created
    int known = 0;
    int bookmarks = 0;
    int empty = 0;
    int limits = 0;
    int unreadable = 0;
    int dropped = 0;
    // Resized highlights put out of sight: superseded by their later form.
    int merged = 0;
    // The notes the import set out to store: where its progress ends (0 after an error).
    int planned = 0;
    QString firstUnreadable;
};

// The line the window shows after an import: "Imported 120 new notes from 3 books; 14 known;
// 2 unreadable", or the error.
[[nodiscard]] QString summary(const ImportStats& s);

// Hears of the notes stored so far (done of total) while an import stores them.
using ImportProgress = std::function<void(int done, int total)>;

// The whole import of a clippings file, on the thread it is called on (the database worker):
// what it read and did. progress (may be empty) hears of each stored note but the last. A dry
// run reads and decides but stores nothing.
[[nodiscard]] ImportStats importClippings(const QString& path, bool dryRun = false,
                                          const ImportProgress& progress = {});

// The import as the window runs it: obj (may be null) receives "onFinished" with the progress
// and the end, then "setStat" with the summary; stats (may be null) what was read and added.
void importFile(const QString& path, const QPointer<QObject>& obj, ImportStats* stats = nullptr,
                bool dryRun = false);

// The import as the command-line tool runs it: progress hears of the stored notes, and the
// window (when there is one, that is when the app runs it) hears of them as of an import it
// started itself: "onFinished" with the progress and the end, then "setStat" with the summary.
[[nodiscard]] ImportStats importToWindow(const QString& path, const ImportProgress& progress);

// Imports the last imported file again when it changed after that import.
void checkImport();

} // namespace kindle
