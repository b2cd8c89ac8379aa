#pragma once

#include "store/tag.h"

#include <QList>
#include <QString>

// The tag operations; they run on the thread they are called on.
namespace tags {

// The tags matching k, each with how many items (target 0) or notes (1) carry it.
[[nodiscard]] QList<Tag> list(const QString& k, unsigned int target);
// The tag of that name: the stored one (existed true) or a new one.
struct Added {
    bool existed = false;
    Tag tag;
};
[[nodiscard]] Added add(const QString& name);
// How many items and notes carry the tag; it is deleted only when that is 0.
[[nodiscard]] unsigned int remove(unsigned int tid);
void setItemTags(unsigned int pkid, const QString& tags);

} // namespace tags
