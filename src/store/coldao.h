#pragma once

#include "store/basedao.h"
#include "store/collect.h"

#include <QList>

#include <memory>

class QSqlQuery;
struct ColSearch;

// The collections (table col) and their order.
class ColDao final : public BaseDao {
public:
    // Also closes up positions left open by deletions in databases written before they were
    // closed up on deletion.
    void init() override;
    [[nodiscard]] unsigned int getMaxId() const override;

    // A record with id 0 gets the next id, which the caller reads back from the record.
    // False when it was not stored (db.lastError() says why).
    bool add(Collect* c);
    // Removes the collection (not its items) and moves the collections after it one place up,
    // so that positions stay 0, 1, 2, ... and always equal the places the user sees.
    // False when the database refused it (nothing changed then).
    bool del(unsigned int id);
    bool updateName(unsigned int id, const QString& name);
    // Moves a collection from position srcIndex to dstIndex, shifting the ones in between, in one
    // transaction. False when nothing was changed (db.lastError() says why).
    bool updateIndex(unsigned int id, unsigned int srcIndex, unsigned int dstIndex);
    [[nodiscard]] unsigned int getMaxI() const;
    [[nodiscard]] std::unique_ptr<Collect> getCollect(unsigned int id) const;
    [[nodiscard]] std::unique_ptr<Collect> getCollectByIndex(unsigned int i) const;
    // The collection at a position, not found, or the database's failure.
    [[nodiscard]] Stored<Collect> findByIndex(unsigned int i) const;
    // The default collection's id (position 0), not found when none has it, or the failure.
    [[nodiscard]] Stored<unsigned int> firstID() const;
    // firstID()'s value: 0 both when none has position 0 and when it could not be read.
    [[nodiscard]] unsigned int getFirstID() const;
    // Every collection by position, counts 0.
    [[nodiscard]] QList<Collect> getAll() const;
    // The collections that hold items matching the search key, with the number of matches.
    // `error`: SQLite's reason when they could not be read (not for a search stopped as stale).
    [[nodiscard]] QList<Collect> getCollects(const QString& k, QString* error = nullptr) const;
    // The same collections, found as fast as they can be: a text found in so many items that
    // counting its matches reads every item (or a key too short for the text index) finds each
    // collection by its newest match instead, and `counted` is then false (n is 0 then); the
    // others come counted, as getCollects gives them. An empty list on a failure, `error` saying
    // why.
    [[nodiscard]] QList<Collect> findCollects(const QString& k, bool* counted,
                                              QString* error = nullptr) const;
    [[nodiscard]] unsigned int count() const;
    // The first collection with exactly this name, 0 when none.
    [[nodiscard]] unsigned int getIDByName(const QString& name) const;
    void setX(unsigned int id, unsigned int x);

private:
    [[nodiscard]] static QList<Collect> fillData(QSqlQuery& q);
    // The collections with matches of the search, counted.
    [[nodiscard]] QList<Collect> counted(const ColSearch& c, QString* error) const;
    void closeUpPositions();
};

extern ColDao colDao;
