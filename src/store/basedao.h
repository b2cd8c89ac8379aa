#pragma once

#include <QMutex>

// Base of the record stores: an id counter seeded from the table's largest id.
class BaseDao {
public:
    virtual ~BaseDao() = default;
    // Seeds the counter from getMaxId(); called once after the database opened.
    virtual void init();
    [[nodiscard]] virtual unsigned int getMaxId() const { return 0; }
    // The next id; the increment and the read happen under one lock.
    [[nodiscard]] unsigned int increID();

protected:
    QMutex mutex;
    unsigned int id = 0;
};
