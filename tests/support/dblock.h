#pragma once

#include <QString>

#include <thread>

struct sqlite3;

// A lock on a database file held by a connection of its own, as another program (sqlite3 in a
// terminal, a backup tool) holds it: Exclusive blocks reads and writes, Shared (an open read
// transaction) lets reads through and makes writes fail once their wait is over.
class DbLock final {
public:
    enum Kind { Exclusive, Shared };
    DbLock(const QString& file, Kind kind);
    ~DbLock();
    DbLock(const DbLock&) = delete;
    DbLock& operator=(const DbLock&) = delete;

    [[nodiscard]] bool held() const { return held_; }
    // Lets go of the lock now.
    void release();
    // Lets go of it after ms, from another thread, while the caller waits on it.
    void releaseAfter(int ms);

private:
    sqlite3* handle = nullptr;
    bool held_ = false;
    std::thread releaser;
};

[[nodiscard]] inline const char* lockName(DbLock::Kind k) {
    return k == DbLock::Exclusive ? "exclusive" : "shared";
}
