#pragma once

// Reading a clippings file: its text, its pieces and the clippings they hold, in any device
// language.

#include "features/kindle/header.h"

#include <QList>
#include <QString>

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

} // namespace kindle
