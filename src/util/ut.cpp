/*
 * Reads and writes files, and converts small values (text, times, images, integers, maps) for
 * other code. The functions share no mutable state, so they can be called in any order. Three ways
 * of writing differ in what happens to an existing file: writeData swaps in a finished one,
 * writePrivate overwrites it in place, and createNew leaves it alone and takes another name.
 * writeData and writePrivate return an error text, empty on success; the readers return an empty
 * value on failure, which looks the same as an empty file.
 */
#include "util/ut.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ut {

namespace file {

// Text mode turns "\r\n" into "\n" while reading, so allLines can split on "\n" alone.
QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// A final line feed yields a last empty element: "a\nb\n" gives "a", "b", "". Empty text returns
// early because split would make one empty line of it.
QStringList allLines(const QString& path) {
    const QString text = readFile(path);
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

// QSaveFile writes to a temporary file and commit renames it over `path`, so a failure before that
// leaves the old content intact.
QString writeData(const QString& path, const QByteArray& data,
                  QFileDevice::Permissions permissions) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString().isEmpty() ? QStringLiteral("cannot open %1").arg(path)
                                         : f.errorString();
    // Permissions are set before the first byte, so the content is not written under wider ones.
    if (!f.setPermissions(permissions) || f.write(data) != data.size()) {
        // The message is taken first so that the clean-up cannot replace it; commit after
        // cancelWriting discards the temporary file.
        const QString err = f.errorString();
        f.cancelWriting();
        f.commit();
        return err.isEmpty() ? QStringLiteral("short write to %1").arg(path) : err;
    }
    if (!f.commit())
        return f.errorString().isEmpty() ? QStringLiteral("cannot write %1").arg(path)
                                         : f.errorString();
    return QString();
}

void writeText(const QString& path, const QString& text, QFileDevice::Permissions permissions) {
    writeData(path, text.toUtf8(), permissions);
}

// O_NOFOLLOW makes the open fail when `path` itself is a symbolic link. The old content is gone
// once the open succeeds, so a later failure cannot bring it back.
QString writePrivate(const QString& path, const QByteArray& data) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    QString err;
    // The mode given to open counts only when the file is created; an existing file keeps its own
    // until this call, which must come before the data.
    if (::fchmod(fd, 0600) != 0)
        err = QString::fromLocal8Bit(std::strerror(errno));
    const char* p = data.constData();
    qint64 left = data.size();
    // write may take fewer bytes than asked: if 4 of 10 are taken, `p` moves on by 4 and 6 are
    // left. A call interrupted by a signal is repeated.
    while (err.isEmpty() && left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        p += n;
        left -= n;
    }
    // close can report a delayed write error; an earlier error is kept over it.
    if (::close(fd) != 0 && err.isEmpty())
        err = QString::fromLocal8Bit(std::strerror(errno));
    if (!err.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
    return err;
}

QString localPath(const QString& pathOrUrl) {
    static const QString filePre = QStringLiteral("file://");
    if (!pathOrUrl.startsWith(filePre))
        return pathOrUrl;
    const QString local = QUrl(pathOrUrl).toLocalFile();
    return local.isEmpty() ? pathOrUrl.mid(filePre.size()) : local;
}

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

void rm(const QString& path) {
    QFile::remove(path);
}

// QFile::rename does not overwrite: when `to` exists, both files stay as they are.
void rename(const QString& from, const QString& to) {
    QFile::rename(from, to);
}

bool removeTreeInside(const QString& dir, const QString& root) {
    const QFileInfo fi(dir);
    // exists() follows links and is false for a dangling one, so the link test keeps that from
    // passing as already removed.
    if (!fi.exists() && !fi.isSymLink())
        return true;
    // Canonical paths have links and ".." resolved, so the prefix test compares real locations.
    // The added slash refuses the root itself and siblings: with root "/a/data", "/a/data2" does
    // not pass. An empty rootPath (no such root) must be refused, or the prefix would be just "/".
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    const QString path = fi.canonicalFilePath();
    if (fi.isSymLink() || !fi.isDir() || rootPath.isEmpty() ||
        !path.startsWith(rootPath + QLatin1Char('/')))
        return false;
    return QDir(path).removeRecursively();
}

QByteArray toByteArray(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Tries stamp + suffix, then numbered names: "a.png", "a_1.png", "a_2.png". An empty result is the
// sign of failure, since `error` is also empty when `write` returns false without a file error.
QString createNew(const QString& dir, const QString& stamp, const QString& suffix,
                  const std::function<bool(QFile&)>& write, QString* error) {
    for (int n = 0;; ++n) {
        const QString name =
            stamp + (n ? QLatin1Char('_') + QString::number(n) : QString()) + suffix;
        QFile f(dir + QLatin1Char('/') + name);
        // NewOnly creates the file or fails when it exists, in one step.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name leads to the next number; other failures, such as a missing
            // directory, would repeat forever.
            if (f.exists())
                continue;
            *error = f.errorString();
            return {};
        }
        const bool written = write(f);
        f.close(); // flushes: a full disk shows here
        if (!written || f.error() != QFileDevice::NoError) {
            *error = f.error() != QFileDevice::NoError ? f.errorString() : QString();
            f.remove();
            return {};
        }
        f.setPermissions(PERM_DATA);
        return name;
    }
}

} // namespace file

namespace str {

QString removePrefix(const QString& text, const QString& prefix) {
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

// An empty list gives "", whereas an empty map gives "[]" in mapToStr.
QString listToStr(const QStringList& list) {
    if (list.isEmpty())
        return QString();
    return QLatin1Char('[') + list.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString mapToStr(const QMap<QString, QString>& map) {
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << it.key() + QStringLiteral(" = ") + it.value();
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Only strings are quoted, so text "2" and number 2 stay distinct: [a="2", b=2]. Quotes inside a
// value are not escaped.
QString mapToStr(const QMap<QString, QVariant>& map) {
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant& v = it.value();
        const QString value = v.type() == QVariant::String
                                  ? QLatin1Char('"') + v.toString() + QLatin1Char('"')
                                  : v.toString();
        parts << it.key() + QLatin1Char('=') + value;
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace str

namespace time {

QString getYearStr() {
    return QString::number(QDate::currentDate().year());
}

// Local time in fixed-width fields, so the strings sort by time as long as the clock is not set
// back.
QString getCurrentTimeStr() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss.zzz"));
}

unsigned int getTime() {
    return static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch());
}

} // namespace time

namespace img {

QByteArray toByteArray(const QString& path, const QString& format) {
    QImage image;
    if (!image.load(path))
        return QByteArray();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format.toLatin1().constData()))
        return QByteArray();
    return out;
}

} // namespace img

namespace byte {

// Most significant byte first, whatever the machine's own order: 258 appends 00 01 02 as its last
// three bytes after a leading 00.
void writeUInt(QByteArray* data, unsigned int value) {
    data->append(static_cast<char>((value >> 24) & 0xFF));
    data->append(static_cast<char>((value >> 16) & 0xFF));
    data->append(static_cast<char>((value >> 8) & 0xFF));
    data->append(static_cast<char>(value & 0xFF));
}

// Removes the mark wherever it occurs, unlike readFile, which drops one at the start.
QByteArray removeBom(const QByteArray& data) {
    static const QByteArray bom("\xEF\xBB\xBF");
    if (!data.contains(bom))
        return data;
    QByteArray out = data;
    out.replace(bom, QByteArray());
    return out;
}

} // namespace byte

namespace col {

QVariantMap createMap(const QString& key1, const QVariant& value1) {
    QVariantMap m;
    m.insert(key1, value1);
    return m;
}

// With equal keys the second value replaces the first, leaving one entry.
QVariantMap createMap(const QString& key1, const QVariant& value1, const QString& key2,
                      const QVariant& value2) {
    QVariantMap m;
    m.insert(key1, value1);
    m.insert(key2, value2);
    return m;
}

} // namespace col

} // namespace ut
