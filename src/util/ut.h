#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// Small stateless helpers shared by the whole program, so that permissions, encodings and time
// formats are the same everywhere. All of them may be called from any thread.
namespace ut {

// 0644 and 0755 in the forms Qt wants.
constexpr QFileDevice::Permissions PERM_DATA = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions PERM_EXEC =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
// 0600: files that hold the text of an item.
constexpr QFileDevice::Permissions PERM_PRIVATE = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

namespace file {
[[nodiscard]] QString readFile(const QString& path);
[[nodiscard]] QStringList allLines(const QString& path);
// Empty on success, otherwise the error text. The file is written next to its place and renamed
// over it, so a reader (another process, a poll) sees the old file or the new one whole, and a
// failure leaves the old file as it was.
QString writeData(const QString& path, const QByteArray& data,
                  QFileDevice::Permissions permissions);
void writeText(const QString& path, const QString& text, QFileDevice::Permissions permissions);
// writeData for private files (0600): the file is never readable by others, not even while it
// is written. Symbolic links are not followed.
QString writePrivate(const QString& path, const QByteArray& data);
// A local path from a plain path or a "file://" URL (drops and file dialogs hand over URLs,
// percent-encoded).
[[nodiscard]] QString localPath(const QString& pathOrUrl);
[[nodiscard]] bool exists(const QString& path);
void rm(const QString& path);
void rename(const QString& from, const QString& to);
// Removes the folder dir with everything in it, but only a real folder (not a link to one) that
// lies inside root; true when it is gone (or was never there). Links inside are removed, not
// followed.
bool removeTreeInside(const QString& dir, const QString& root);
[[nodiscard]] QByteArray toByteArray(const QString& path);
// Creates dir/stamp+suffix, or stamp_1+suffix, stamp_2+suffix ... when the name is taken (the
// counter goes into the time part, so size parts in the suffix stay last), and lets `write` fill
// it; an existing file is never overwritten. Returns the name. On failure: empty, the file
// removed, and *error the file's error (empty when `write` failed without one).
QString createNew(const QString& dir, const QString& stamp, const QString& suffix,
                  const std::function<bool(QFile&)>& write, QString* error);
} // namespace file

namespace str {
[[nodiscard]] QString removePrefix(const QString& text, const QString& prefix);
[[nodiscard]] QString listToStr(const QStringList& list);
[[nodiscard]] QString mapToStr(const QMap<QString, QString>& map);
[[nodiscard]] QString mapToStr(const QMap<QString, QVariant>& map);
} // namespace str

namespace time {
[[nodiscard]] QString getYearStr();
[[nodiscard]] QString getCurrentTimeStr();
[[nodiscard]] unsigned int getTime();
} // namespace time

namespace img {
[[nodiscard]] QByteArray toByteArray(const QString& path, const QString& format);
} // namespace img

namespace byte {
void writeUInt(QByteArray* data, unsigned int value);
[[nodiscard]] QByteArray removeBom(const QByteArray& data);
} // namespace byte

namespace col {
[[nodiscard]] QVariantMap createMap(const QString& key1, const QVariant& value1);
[[nodiscard]] QVariantMap createMap(const QString& key1, const QVariant& value1,
                                    const QString& key2, const QVariant& value2);
} // namespace col

} // namespace ut
