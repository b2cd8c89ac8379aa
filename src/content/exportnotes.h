#pragma once

#include "store/note.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// Exports for notes apps, spreadsheets, Anki and scripts: Markdown (books, collections, items),
// CSV, Anki text and JSON (books).
enum class DataFormat { Markdown, Csv, Anki, Json };
enum class DataScope { Book, AllBooks, Collection, Item };

struct DataExport {
    // The file or folder written; empty when nothing was.
    QString path;
    // Why nothing was written, for the user.
    QString error;
    // Encrypted items left out.
    int leftOut = 0;
    // Books or items written.
    int written = 0;
};

// Writes the export into `dir` (the files folder when empty). A book's or a collection's export
// replaces its earlier export in the same place; any other never takes another file's name.
// Runs on the database worker.
[[nodiscard]] DataExport exportData(DataFormat format, DataScope scope, unsigned int id,
                                    const QString& dir = QString());

// Whether the form exists for the scope (CSV, Anki and JSON are for books).
[[nodiscard]] bool dataScopeFits(DataFormat format, DataScope scope);

// A note as the JSON export and the tool's notes list give it: id, wid, kind ("highlight" or
// "note"), text, page, pos0, pos1, time (seconds), date (ISO 8601), tags (names) and, for a typed
// note, highlight (the id of the highlight it belongs to, 0 for none).
[[nodiscard]] QVariantMap noteJson(const Note& n, const QStringList& tags,
                                   unsigned int highlight = 0);
