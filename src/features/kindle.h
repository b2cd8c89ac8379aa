#pragma once

#include "store/note.h"
#include "store/work.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>

#include <utility>

// Recognises the header line of a clipping in the Chinese layout of the Kindle's
// "My Clippings.txt", for example
// - 您在第 22 页（位置 #335-336）的标注 | 添加于 2020年4月12日星期日 下午3:04:05
extern const QRegularExpression Reg_Kindle_Note;

// "onFinished" type of book-notes results (picked items use 0).
constexpr unsigned int CONT_TYPE_BOOK = 1;

namespace kindle {

// The moment a clipping was made, read in the local time zone: seconds since 1970-01-01 UTC,
// 0 when the header holds no readable "添加于" date.
[[nodiscard]] unsigned int parseTime(const QString& header);
// Title and author from the book line "Title (Author)".
[[nodiscard]] QString parseBookName(const QString& line);
[[nodiscard]] QString parseAuthorName(const QString& line);
// The first two numbers of the position in a header (page or location); 0 when missing.
[[nodiscard]] std::pair<unsigned int, unsigned int> parsePos(const QString& header);

// One clipping as it stands in the file, before any book or note exists for it.
struct Clipping {
    QString name;
    QString author;
    unsigned int time = 0;
    unsigned int pos0 = 0;
    unsigned int pos1 = 0;
    QString cont;
    bool bj = false;
};

// Every clipping of a clippings text, in file order. Pieces that are no clipping (bookmarks,
// empty highlights, headers of another layout) are left out.
[[nodiscard]] QList<Clipping> readClippings(const QString& text);

// The text of a clippings file: UTF-8, byte-order marks removed wherever they stand (the Kindle
// writes one before many titles), cut at the first NUL, carriage returns dropped. False in *ok
// when the file cannot be read.
[[nodiscard]] QString readClippingsFile(const QString& path, bool* ok);

// The books and notes a clippings text adds to the store, in file order. A clipping whose time
// the store already holds (imported before, or deleted since) is left out. New books get their
// ids here; a stored book that meets an older clipping gets that clipping's time at once.
// clippingCount (may be null) receives how many clippings the text holds, known ones included.
[[nodiscard]] std::pair<QList<Work>, QList<Note>> parseNote(const QString& text,
                                                            int* clippingCount = nullptr);

// Stores the notes whose time was taken: a note with the same text at that time is the same
// clipping and is dropped, otherwise the note moves on to the next free second. Returns how
// many were stored.
int redoDuplicates(const QList<Note>& notes);

// What one import added.
struct ImportStats {
    bool readable = false;
    // In the file, known ones included.
    int clippings = 0;
    int books = 0;
    int notes = 0;
};

// The whole import of a clippings file, on the database worker. obj (may be null) receives
// "onFinished" with the progress and the end; stats (may be null) what was added.
void importFile(const QString& path, const QPointer<QObject>& obj, ImportStats* stats = nullptr);

// Imports the last imported file again when it changed after that import.
void checkImport();

} // namespace kindle
