#pragma once

#include "store/basedao.h"
#include "store/collect.h"

#include <QList>

#include <memory>

class QSqlQuery;

// The collections (table col) and their order.
class ColDao final : public BaseDao {
public:
    // Also closes up positions left open by deletions in databases written before they were
    // closed up on deletion.
    void init() override;
    [[nodiscard]] unsigned int getMaxId() const override;

    // A record with id 0 gets the next id, which the caller reads back from the record.
    void add(Collect* c);
    // Removes the collection (not its items) and moves the collections after it one place up,
    // so that positions stay 0, 1, 2, ... and always equal the places the user sees.
    void del(unsigned int id);
    void updateName(unsigned int id, const QString& name);
    // Moves a collection from position srcIndex to dstIndex, shifting the ones in between.
    void updateIndex(unsigned int id, unsigned int srcIndex, unsigned int dstIndex);
    [[nodiscard]] unsigned int getMaxI() const;
    [[nodiscard]] std::unique_ptr<Collect> getCollect(unsigned int id) const;
    [[nodiscard]] std::unique_ptr<Collect> getCollectByIndex(unsigned int i) const;
    // The default collection's id, 0 when no collection has position 0.
    [[nodiscard]] unsigned int getFirstID() const;
    // Every collection by position, counts 0.
    [[nodiscard]] QList<Collect> getAll() const;
    // The collections that hold items matching the search key, with the number of matches.
    [[nodiscard]] QList<Collect> getCollects(const QString& k) const;
    [[nodiscard]] unsigned int count() const;
    // The first collection with exactly this name, 0 when none.
    [[nodiscard]] unsigned int getIDByName(const QString& name) const;
    void setX(unsigned int id, unsigned int x);

private:
    [[nodiscard]] static QList<Collect> fillData(QSqlQuery& q);
    void closeUpPositions();
};

extern ColDao colDao;
