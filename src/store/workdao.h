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
    // A book with id 0 gets the next id, which the caller reads back from the record.
    void add(Work& work);
    // All books in one transaction.
    void add(QList<Work>& works);
    void update(const Work& work);
    // The book only; its notes stay, hidden by the joins of the note queries.
    void del(unsigned int id);
};

extern WorkDao workDao;
