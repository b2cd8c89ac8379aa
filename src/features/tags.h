#pragma once

#include "features/result.h"
#include "store/tag.h"

#include <QList>
#include <QString>

// The tag operations; they run on the thread they are called on.
namespace tags {

// The tags matching k, each with how many items (target 0) or notes (1) carry it. When they
// cannot be read, none, and error (when given) says why in the user's words.
[[nodiscard]] QList<Tag> list(const QString& k, unsigned int target, QString* error = nullptr);
// The tag of that name: the stored one (existed true) or a new one; or why it could not be
// (the database's refusal, in the user's words).
struct Added {
    bool existed = false;
    Tag tag;
};
[[nodiscard]] Result<Added> add(const QString& name);
// How many items and notes carry the tag; it is deleted only when that is 0. Or why the counts
// could not be read or the tag not deleted.
[[nodiscard]] Result<unsigned int> remove(unsigned int tid);
// Empty when stored, else why not.
[[nodiscard]] QString setItemTags(unsigned int pkid, const QString& tags);

} // namespace tags
