#pragma once

#include <QString>
#include <QVariantMap>

// A highlight or a typed note in a book.
struct Note final {
    unsigned int id = 0;
    // Title and author of the book: filled by the import only, to find or create the book.
    QString name;
    QString author;
    // The book (Work) the note belongs to.
    unsigned int wid = 0;
    // When the clipping was made; unique over the table, the note's identity for the import.
    unsigned int time = 0;
    // The position in the book (page or location), first and last.
    unsigned int pos0 = 0;
    unsigned int pos1 = 0;
    // The page as the Kindle header writes it ("22", "xi", "12-13"); empty when it names none.
    QString page;
    QString cont;
    // Tag ids ("#3#5#") and referenced item and image ids, as picked items keep them.
    QString tags;
    QString refids;
    QString refimgids;
    // True for a note typed by the reader, false for a highlight.
    bool bj = false;

    // Also turns the record's own line ends into line feeds.
    [[nodiscard]] QVariantMap toVMap();
    [[nodiscard]] QString toString() const;
};
