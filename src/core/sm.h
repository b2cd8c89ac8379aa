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
    // After a refusal: whether the process that holds the guard runs as another user, and the
    // message that says so (folder, uid, pid). The holder is found in the kernel's list of
    // locks; when it cannot be told, it counts as this user's.
    [[nodiscard]] bool heldByAnotherUser() const;
    [[nodiscard]] QString otherUserMessage(const QString& dir = QString()) const;
    struct Holder {
        long long pid = -1;
        long long uid = -1;
    };
    // The holder of a flock on the file (device numbers, inode) as locksFile (the form of
    // /proc/locks) names it; pid and uid -1 when none is listed.
    [[nodiscard]] static Holder lockHolder(const QString& locksFile, unsigned int devMajor,
                                           unsigned int devMinor, unsigned long long inode);

    // Releases the guard. The lock file stays: removing it would let a process that has just
    // opened the old file and one that creates a new one both hold "the" lock.
    void close();

private:
    void findHolder(int f);

    int fd = -1;
    Holder holder;
};

extern SM sm;
