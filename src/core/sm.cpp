/*
 * Takes an exclusive flock on a lock file in the data folder and keeps its descriptor open for as
 * long as the guard is held. When another process has the lock, the file's device and inode are
 * looked up in the kernel's lock list, and the pid and uid found there stay in holder. The two
 * methods about another user read that result, so they mean something only after a refusal.
 */
#include "core/sm.h"

#include "core/cfg.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

SM sm;

SM::~SM() {
    close();
}

bool SM::createShareMemory(const QString& dir) {
    // A second open of the file would conflict with the lock this process already holds, so a
    // repeated call stops here.
    if (fd >= 0)
        return true;
    const QString folder = dir.isEmpty() ? cfg.base_dir : dir;
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/vesperly.lock"));
    // Close-on-exec: an editor or viewer started by the app must not inherit the lock and keep
    // the next start out after the app has ended.
    int f = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (f >= 0)
        ::fchmod(f, 0600);
    else
        f = ::open(path.constData(), O_RDONLY | O_CLOEXEC); // flock needs no write access
    if (f < 0) {
        qWarning("vesperly: cannot open the lock file %s: %s", path.constData(),
                 std::strerror(errno));
        return true;
    }
    int r;
    do {
        r = ::flock(f, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0) {
        fd = f;
        return true;
    }
    // Saved at once, because findHolder() and ::close() may overwrite errno.
    const int err = errno;
    if (err == EWOULDBLOCK)
        findHolder(f);
    ::close(f);
    if (err == EWOULDBLOCK)
        return false;
    qWarning("vesperly: cannot lock %s: %s", path.constData(), std::strerror(err));
    return true;
}

void SM::findHolder(int f) {
    holder = Holder();
    struct stat st {};
    if (::fstat(f, &st) != 0)
        return;
    holder =
        lockHolder(QStringLiteral("/proc/locks"), major(st.st_dev), minor(st.st_dev), st.st_ino);
}

SM::Holder SM::lockHolder(const QString& locksFile, unsigned int devMajor, unsigned int devMinor,
                          unsigned long long inode) {
    // "1: FLOCK  ADVISORY  WRITE 4242 08:02:131073 0 EOF"; a waiting lock has "->" after the
    // number. The device is major:minor in hexadecimal.
    Holder h;
    QFile locks(locksFile);
    if (!locks.open(QIODevice::ReadOnly))
        return h;
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // A waiting lock has "->" in f[1] and is skipped; in the sample line f[4] is 4242 and f[5]
        // splits into 08, 02 and 131073.
        if (f.size() < 6 || f[1] != "FLOCK")
            continue;
        const QList<QByteArray> where = f[5].split(':');
        bool ok1 = false, ok2 = false, ok3 = false;
        // A failed conversion yields 0, which could equal a real device number, hence the ok
        // flags.
        if (where.size() != 3 || where[0].toUInt(&ok1, 16) != devMajor ||
            where[1].toUInt(&ok2, 16) != devMinor || where[2].toULongLong(&ok3) != inode || !ok1 ||
            !ok2 || !ok3)
            continue;
        const long long pid = f[4].toLongLong();
        struct stat proc {};
        if (pid <= 0 ||
            ::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &proc) != 0)
            continue;
        h.pid = pid;
        h.uid = static_cast<long long>(proc.st_uid);
        return h;
    }
    return h;
}

// An unknown holder (uid -1) is ruled out before the cast, which would turn it into a huge uid
// unlike ours.
bool SM::heldByAnotherUser() const {
    return holder.uid >= 0 && static_cast<uid_t>(holder.uid) != ::geteuid();
}

QString SM::otherUserMessage(const QString& dir) const {
    return QStringLiteral("The data folder %1 is locked by another user's process (uid %2, pid "
                          "%3); Vesperly cannot use it while that process holds it.")
        .arg(dir.isEmpty() ? cfg.base_dir : dir)
        .arg(holder.uid)
        .arg(holder.pid);
}

void SM::close() {
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // Makes a further close() do nothing and lets createShareMemory() lock again.
    fd = -1;
}
