#pragma once

// What the sync folder needs of the database (features/sync/sync.h): a global identity ("uid")
// for every collection, item, tag, book and note, and the change capture. Triggers note every
// row that is added, changed or removed, by any program that writes the file (the window, the
// tool, an import), in sync_dirty; a round reads them from there. While a round applies what
// other computers changed it holds a row in sync_mute, which the triggers skip on.

class QSqlQuery;

namespace syncschema {

// The tables whose rows travel, in the order their identities are filled (a note's identity
// names its book's).
inline constexpr const char* TABLES[] = {"col", "tag", "work", "pk", "note"};

// Adds the uid columns (an older file gains them when opened), their indexes, the tables of the
// sync state and the triggers, where missing. Rows keep an empty uid until a round gives them
// one.
void createSchema(QSqlQuery& q);

} // namespace syncschema
