#pragma once

#include "store/note.h"
#include "store/work.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What every export form shares: names that never take another export's place, files and
// folders written whole, images copied beside the export, and a book read with its notes.
namespace exportkit {

// The folder an export goes to: `dir` when given, else the files folder. Empty when it cannot
// be made, with *error saying why.
[[nodiscard]] QString destination(const QString& dir, QString* error);

// dir/stem+ext when neither it nor dir/stem+companion is there, else dir/"stem (2)"+ext (and its
// companion), "stem (3)" ...; companion is a folder that goes with the file ("_files"), or empty.
[[nodiscard]] QString freePath(const QString& dir, const QString& stem, const QString& ext,
                               const QString& companion = QString());

// The file in which a marker file says the folder was written by an export (and may be replaced
// by the next export of the same book or collection).
inline const QString MARKER = QStringLiteral(".vesperly-export");

// The path a re-export of the same book or collection writes: dir/stem+ext, unless a folder
// (or the companion folder) of that name was not made by an export; then a free path as above.
[[nodiscard]] QString replacePath(const QString& dir, const QString& stem, const QString& ext,
                                  const QString& companion = QString());

// A folder filled by `fill` in a temporary folder beside `path` and then put in its place,
// replacing an earlier export's folder whole; nothing of it is left on failure. Empty on
// success, else the error.
QString writeFolder(const QString& path, const std::function<QString(const QString& tmp)>& fill);

// Writes a file whole (permissions 0644); empty on success, else the error.
QString writeFile(const QString& path, const QByteArray& data);

// The file an image reference names, when it lies inside the image folder and exists; empty
// otherwise (a name that leads out of the folder is never followed).
[[nodiscard]] QString imageFile(const QString& name);
// The name an image gets in an export's image folder: its path's parts joined by "_".
[[nodiscard]] QString flatImageName(const QString& name);
// Copies the image into folder `into` under its flat name; false when it is not there.
bool copyImage(const QString& name, const QString& into);
// A relative link to a file name, percent-encoded where a URL needs it.
[[nodiscard]] QString relativeUrl(const QString& folder, const QString& file);

// Times as ISO 8601 in local time with the offset ("2022-07-18T00:29:12+08:00"), and the day.
[[nodiscard]] QString isoTime(unsigned int seconds);
[[nodiscard]] QString isoDay(unsigned int seconds);

// The page a note names, as the Kindle wrote it; empty when none.
[[nodiscard]] QString page(const Note& n);
// Where a note stands in its book: "p. 22 · 335-336", the parts it has.
[[nodiscard]] QString location(const Note& n);
[[nodiscard]] QString positions(const Note& n);

// Tag names of tag strings ("#3#5#"), looked up once per id.
class TagNames final {
public:
    [[nodiscard]] QStringList names(const QString& tags);

private:
    QMap<unsigned int, QString> known;
};

// A highlight with the typed notes that belong to it; a typed note of no highlight stands alone.
struct Entry {
    Note note;
    QList<Note> typed;
    QStringList tags;
};

struct Book {
    Work work;
    QList<Entry> entries;
    int notes = 0;
    unsigned int first = 0;
    unsigned int last = 0;
};

// The book with its live notes in book order (sort "p") or newest first ("t"); none when there
// is no such book.
[[nodiscard]] std::optional<Book> readBook(unsigned int wid, TagNames& tags,
                                           const QString& sort = QStringLiteral("p"));
// The ids of every listed book, newest first.
[[nodiscard]] QList<unsigned int> allBooks();

// The stem of a book's exports: the start of its title and its id.
[[nodiscard]] QString bookStem(const Work& w);
// The stem of an item's or note's export: the start of its text and its id.
[[nodiscard]] QString textStem(const QString& text, unsigned int id);

} // namespace exportkit
