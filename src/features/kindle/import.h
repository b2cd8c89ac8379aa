#pragma once

// The import of a clippings file: what it read and did, as the window and the tool run it, and
// the change check that imports the last file again.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// "onFinished" type of book-notes results (picked items use 0).
constexpr unsigned int CONT_TYPE_BOOK = 1;

namespace kindle {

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
