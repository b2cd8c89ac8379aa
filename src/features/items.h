#pragma once

#include "features/result.h"
#include "store/collect.h"
#include "store/pk.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// The collection and item operations. They run on the thread they are called on (the database
// worker in the app and the command-line tool) and know nothing of the window.
namespace items {

// The collections with their item counts; with a search text only those with matches. `error`
// says, for the window and the tool, why they could not be read.
[[nodiscard]] QList<Collect> collects(const QString& k, QString* error = nullptr);
// The collections with matches of a search, found at once (ColDao::findCollects).
[[nodiscard]] QList<Collect> findCollects(const QString& k, bool* counted, QString* error);
// A folder name is trimmed and must be non-empty, at most 30 characters and not another
// folder's; the refusal is the collections screen's own text.
[[nodiscard]] Result<Collect> addCollect(const QString& name);
[[nodiscard]] QString renameCollect(unsigned int id, const QString& name);
// Empty, or why the database refused it (nothing changed then).
[[nodiscard]] QString deleteCollect(unsigned int id);
// Empty when moved (the ones in between shifted with it), else why nothing changed.
[[nodiscard]] QString moveCollect(unsigned int id, unsigned int srcIndex, unsigned int dstIndex);
[[nodiscard]] unsigned int countCollect(unsigned int cid);
[[nodiscard]] bool collectExists(unsigned int id);

// Pages of a collection's items, excerpts filled for the search text.
[[nodiscard]] QList<PK> newItems(unsigned int cid, unsigned int fromId);
[[nodiscard]] QList<PK> list(const QString& k, unsigned int cid, unsigned int fromId);
// The item with its excerpt, or null.
[[nodiscard]] std::unique_ptr<PK> get(unsigned int id);
// A new text item, read back from the store: an id is never given that was not stored.
[[nodiscard]] Result<PK> add(unsigned int cid, const QString& text);
// What saving an item's text came to. The numbers are the codes the window is answered with.
struct TextUpdate {
    enum Status {
        Saved = 0,
        NotFound = 1,
        Unchanged = 2,
        // An encrypted item's text is not edited.
        Encrypted = 3,
        // The database failed; nothing changed.
        Failed = 4
    };
    Status status = NotFound;
    // Failed: why, in the user's words.
    QString error;
    // Saved: the new text, its excerpt for the search text, both as HTML, and its images.
    QString cont;
    QString simpleCont;
    QString html;
    QString simpleHtml;
    QString imgs;
};
// Stores a new text of the item; the edit file of the item follows it.
[[nodiscard]] TextUpdate update(unsigned int id, const QString& cont, const QString& k);
// Empty, or why the database refused it (nothing changed then).
[[nodiscard]] QString move(unsigned int pkId, unsigned int cid);
// How many other items show this item's image (then it stays); 0 when it was deleted, -1 when
// there is no such item, -2 when the database failed (*error says why; nothing changed).
[[nodiscard]] int remove(unsigned int id, QString* error);
// Puts the item's image (type 0), image link (1) or text (2) on the clipboard; true when the
// status line should say so.
bool copy(unsigned int type, unsigned int id);

} // namespace items
