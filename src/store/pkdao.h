#pragma once

#include "store/basedao.h"
#include "store/pk.h"

#include <QList>

#include <memory>

class Rows;

// The picked items (table pk).
class PKDao final : public BaseDao {
public:
    [[nodiscard]] unsigned int getMaxId() const override;
    // Fills id (when 0), time and the empty reference lists of the record, then stores it.
    // False when it was not stored (db.lastError() says why).
    bool add(PK* pk);
    // A page of at most 50 items of a collection, newest first, older than fromId (0: the
    // first page), matching the search key (tags, then text of items that are not encrypted).
    [[nodiscard]] QList<PK> getPKList(const QString& k, unsigned int cid,
                                      unsigned int fromId) const;
    // The at most 50 items of a collection newer than fromId, oldest first.
    [[nodiscard]] QList<PK> getNewPKList(unsigned int cid, unsigned int fromId) const;
    // The item, not found, or the database's failure.
    [[nodiscard]] Stored<PK> find(unsigned int id) const;
    // find() as a pointer: null both when there is no such item and when it could not be read.
    [[nodiscard]] std::unique_ptr<PK> getPK(unsigned int id) const;
    // The row and its main image file; false when the row could not be removed (the file then
    // stays too).
    bool deletePK(unsigned int id);
    // New text. A plain text (jm 0) gets its reference lists computed again; an encrypted one
    // keeps the lists it had, those of the plaintext it was made from. False when it was not
    // stored (db.lastError() says why).
    bool updatePK(unsigned int id, const QString& cont, unsigned int jm, unsigned int lst);
    bool updateCid(unsigned int id, unsigned int cid);
    // A new name of the main image (its file renamed by the caller).
    void updateImg(unsigned int id, const QString& img);
    // False when it was not stored (db.lastError() says why).
    bool updatePKTags(unsigned int id, const QString& tags);
    [[nodiscard]] unsigned int countCol(unsigned int cid) const;
    // Number of texts that show s, the image link of item `owner`: plain item texts and live
    // notes of existing books containing s, and encrypted items whose kept reference list
    // names `owner`.
    [[nodiscard]] unsigned int countImgRefrence(const QString& s, unsigned int owner) const;
    // The same count, or the database's failure.
    [[nodiscard]] Stored<unsigned int> imgRefrences(const QString& s, unsigned int owner) const;
    // The next item of the collection after id, wrapping to the oldest; not found when it is
    // empty, or the database's failure.
    [[nodiscard]] Stored<unsigned int> findNextID(unsigned int cid, unsigned int id) const;
    // findNextID's id, 0 both when it is empty and when it could not be read.
    [[nodiscard]] unsigned int getNextID(unsigned int cid, unsigned int id) const;
    // Number of items whose main image is exactly img.
    [[nodiscard]] unsigned int countImg(const QString& img) const;
    // The first item whose main image is exactly img, 0 when none.
    [[nodiscard]] unsigned int getIDByImg(const QString& img) const;

    // The items of the rows of a statement that selects the columns of every item, in the order
    // of the table; stops early when a step fails (rows.ok() tells).
    [[nodiscard]] static QList<PK> gets(Rows& rows);
};

extern PKDao pkDao;

// The stored form (#3#9#) of the items whose main image the text shows, each image once, in
// order; images that are no item's main image are left out. Asks the items store, so it runs
// where the store calls run.
[[nodiscard]] QString extractRefimgids(const QString& text);
