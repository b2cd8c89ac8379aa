#pragma once

#include <QString>

// Single-instance guard of one data folder: an exclusive lock (flock) on the file "vesperly.lock"
// in the folder that holds the database. Every process that works on that folder takes it, so two
// users with their own data both run, while a second start on the same data, from whatever
// environment, is refused. The kernel drops the lock when its holder ends, crashed or not.
class SM final {
public:
    SM() = default;
    SM(const SM&) = delete;
    SM& operator=(const SM&) = delete;
    ~SM();

    // True when this process now holds the guard of dir (by default cfg.base_dir), false while
    // another process holds it. When the folder cannot take a lock at all (it cannot be created,
    // or its file system has no locks) nothing can be guarded and the answer is true: the database
    // in it fails on its own, and the user is never locked out of a start.
    [[nodiscard]] bool createShareMemory(const QString& dir = QString());
    // Releases the guard. The lock file stays: removing it would let a process that has just
    // opened the old file and one that creates a new one both hold "the" lock.
    void close();

private:
    int fd = -1;
};

extern SM sm;
