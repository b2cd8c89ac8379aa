#pragma once

#include "store/pk.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The item of an exchange file as read: its text already points at the images placed under
// img_dir + "/tmp/" + uuid.
struct VYItem {
    // The preview's identifier, which names its folder: taken from the file's content (its
    // identifier included), so that files that share an identifier never share images.
    QString uuid;
    // 1 while the text and main image are still ciphertext (encrypted file, no password given).
    unsigned int jm = 0;
    QString cont;
    // "/tmp/" + uuid + "/0.<w>.<h>.png", or empty without a main image.
    QString img;
    QString file;
};

enum class VYStatus {
    Ok,
    // Not an exchange file, or one that is cut short or lies about its contents.
    BadFile,
    // The password cannot be the one the file was encrypted with.
    WrongPassword,
};

// What the content of an exchange file is: the encrypted flag of the file says so, and only a file
// marked encrypted is opened with a password.
enum class VYContent {
    Plain,
    // An encrypted item's text and main image, ciphertext already.
    Encrypted,
};

// Reader and writer of ".vy" exchange files. A file comes from another installation and is
// foreign input: every count and length is checked against the bytes present and against what
// one file may carry (10000 images, 1 GiB of images, 64 MiB of text, checked before the file is
// inflated), a file that cannot be read in the memory there is refused as unreadable, and nothing
// is written before the whole file has been checked, and then only under img_dir/tmp/<uuid>/.
class VY final {
public:
    // Writes file_dir/<name>_<time>.vy with the main image and every image the text shows;
    // rewrites the image references of `cont` to the names the reader will give them. `content`
    // sets the encrypted flag; nothing is encrypted here. Returns the path, also when the write
    // failed (logged).
    QString createVYFile(const QString& name, const QString& mainImg, QString& cont,
                         VYContent content);
    // The uncompressed payload createVYFile writes, for the given identifier; `path` only
    // names the file in the log.
    [[nodiscard]] QByteArray buildPayload(const QString& uuid, const QString& mainImg,
                                          QString& cont, VYContent content,
                                          const QString& path = QString());

    // Reads a file into a new item (uuid, file, cont, img and jm set; everything else as a new
    // record has it), or null; the reason is logged and given in `status`.
    [[nodiscard]] std::unique_ptr<PK> openFile(const QString& path, const QString& pwd,
                                               VYStatus* status = nullptr);
    VYStatus read(const QString& path, const QString& pwd, VYItem* item);
    // The same on a payload already uncompressed; `path` only fills the item's `file`.
    VYStatus readPayload(const QByteArray& payload, const QString& path, const QString& pwd,
                         VYItem* item);

private:
    VYStatus readChecked(const QByteArray& payload, const QString& path, const QString& pwd,
                         VYItem* item);
};

// What a file may use as its identifier: exactly 32 lowercase hexadecimal digits.
[[nodiscard]] bool isVYIdentifier(const QString& id);
// In a preview's folder: the names, one per line, of the images written as the plaintext of an
// encrypted item (removed when the preview closes).
inline const QString VY_PLAIN_LIST = QStringLiteral(".plain");

extern VY vy;
