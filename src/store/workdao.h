#pragma once

#include "store/basedao.h"
#include "store/work.h"

#include <QList>

#include <memory>

// The books (table work). Their notes and the book list live in NoteDao.
class WorkDao final : public BaseDao {
public:
    [[nodiscard]] unsigned int getMaxId() const override;
    [[nodiscard]] std::unique_ptr<Work> get(const QString& name, const QString& author) const;
    [[nodiscard]] std::unique_ptr<Work> get(unsigned int id) const;
    // The book, not found, or the database's failure.
    [[nodiscard]] Stored<Work> find(unsigned int id) const;
    // A book with id 0 gets the next id, which the caller reads back from the record. The
    // writes say whether they were stored (db.lastError() says why not).
    bool add(Work& work);
    // All books in one transaction.
    bool add(QList<Work>& works);
    bool update(const Work& work);
    // The book only; its notes stay, hidden by the joins of the note queries.
    bool del(unsigned int id);
};

extern WorkDao workDao;
