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
#include <unistd.h>

SM sm;

SM::~SM() {
    close();
}

bool SM::createShareMemory(const QString& dir) {
    if (fd >= 0)
        return true;
    const QString folder = dir.isEmpty() ? cfg.base_dir : dir;
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/vesperly.lock"));
    // Close-on-exec: an editor or viewer started by the app must not inherit the lock and keep
    // the next start out after the app has ended.
    int f = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (f >= 0)
        ::fchmod(f, 0644);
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
    const int err = errno;
    ::close(f);
    if (err == EWOULDBLOCK)
        return false;
    qWarning("vesperly: cannot lock %s: %s", path.constData(), std::strerror(err));
    return true;
}

void SM::close() {
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}
