#pragma once

#include "store/basedao.h"
#include "store/tag.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariantList>

#include <memory>

// What a non-empty search key asks for: a tag condition and/or a content word.
struct KeySearch final {
    // The condition for the tag names, empty without tag names.
    QString tagCond;
    // Whether the text is searched, and for what.
    bool byCont = false;
    QString word;
};

// The tags (table tag), the tag strings of items and notes, and the tag syntax of search keys.
class TagDao final : public BaseDao {
public:
    // Which records countTag looks at.
    static constexpr unsigned int TARGET_PK = 0;
    static constexpr unsigned int TARGET_NOTE = 1;

    [[nodiscard]] unsigned int getMaxId() const override;
    // A record with id 0 gets the next id first. False when it was not stored (db.lastError()
    // says why).
    bool add(Tag* t);
    [[nodiscard]] std::unique_ptr<Tag> get(unsigned int id) const;
    // The tag with exactly this name (case-sensitive), not found, or the database's failure.
    [[nodiscard]] Stored<Tag> findByName(const QString& name) const;
    [[nodiscard]] std::unique_ptr<Tag> getByName(const QString& name) const;
    // All tags, or those whose name contains k, by id. A read that fails gives none, and error
    // (when given) SQLite's reason.
    [[nodiscard]] QList<Tag> list(const QString& k, QString* error = nullptr) const;
    // False when it was not deleted (db.lastError() says why).
    bool del(unsigned int id);
    // Tag id -> number of records (items or live notes) carrying it; error as for list.
    [[nodiscard]] QMap<unsigned int, unsigned int> countTag(unsigned int target,
                                                            QString* error = nullptr) const;
    [[nodiscard]] Stored<unsigned int> countTag(unsigned int tid, unsigned int target) const;
    // Ids of the tags whose name contains name (ASCII letters in any case).
    [[nodiscard]] QList<unsigned int> findTagIdByTag(const QString& name) const;
    // "and (tags like '%#3#%' or ... ) " per name, names combined with AND; "and 0=1" when a
    // name matches no tag. Only decimal ids are written into it.
    [[nodiscard]] QString getTagCondByTags(const QStringList& names) const;
    // Tag condition and content word of a trimmed, non-empty search key.
    [[nodiscard]] KeySearch keySearch(const QString& key) const;

    // [tag names (QStringList), content word (QString)] of a search key.
    [[nodiscard]] static QVariantList parseKeyTags(const QString& key);
    // The id texts of a tag string: "#3#5#" gives "3", "5".
    [[nodiscard]] static QStringList parseTagIds(const QString& s);
};

extern TagDao tagDao;
