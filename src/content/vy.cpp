#include "content/vy.h"

#include "content/global.h"
#include "core/cfg.h"
#include "core/log.h"
#include "util/cipher.h"
#include "util/ut.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QList>
#include <QUuid>
#include <QVector>

#include <new>

VY vy;

namespace {

constexpr int ID_LEN = 32;
// Identifier, flag, count and main image length.
constexpr int HEADER_LEN = ID_LEN + 4 + 4 + 4;
constexpr quint32 MAX_IMG_COUNT = 10000;
constexpr quint32 MAX_IMG_LEN = 1u << 30;
// Deflate cannot expand by more than about 1032:1, so a container whose declared size is beyond
// that for the bytes present lies about it; it is refused before anything is allocated.
constexpr qint64 MAX_DEFLATE_RATIO = 1032;
// Nothing larger can be uncompressed into one byte array.
constexpr qint64 MAX_FILE_LEN = 0x7fffffff - 64;
const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);
const QString TMP_REF = QStringLiteral("tmp/%1/%2.%3.png");

quint32 readUInt(const QByteArray& data, qint64 offset) {
    const auto* p = reinterpret_cast<const uchar*>(data.constData()) + offset;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The pixel size from the image's header; pixels are not decoded, so a foreign file claiming a
// huge size costs nothing. Invalid when the bytes are no image.
QSize imageSize(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QSize();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

QString sizeText(const QSize& size) {
    return size.isValid() ? QStringLiteral("%1.%2").arg(size.width()).arg(size.height())
                          : QStringLiteral("0.0");
}

// The bytes of an image named relative to img_dir. Names that lead out of img_dir give nothing:
// the text of an item is outside input and must not pack other files of the user.
QByteArray readImage(const QString& name) {
    const QString root = QDir::cleanPath(cfg.img_dir);
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
    if (!path.startsWith(root + QLatin1Char('/')))
        return QByteArray();
    return ut::file::toByteArray(path);
}

// Replaces every occurrence of each name by its new name in one pass, so that a new name is
// never rewritten again by a later, shorter name it happens to contain. At one position the
// longest name wins.
QString replaceAll(const QString& text, const QStringList& from, const QStringList& to) {
    QVector<int> next(from.size());
    for (int k = 0; k < from.size(); ++k)
        next[k] = text.indexOf(from[k], 0, Qt::CaseSensitive);
    QString out;
    out.reserve(text.size());
    int pos = 0;
    for (;;) {
        int best = -1;
        for (int k = 0; k < from.size(); ++k) {
            if (next[k] >= 0 && next[k] < pos)
                next[k] = text.indexOf(from[k], pos, Qt::CaseSensitive);
            if (next[k] < 0)
                continue;
            if (best < 0 || next[k] < next[best] ||
                (next[k] == next[best] && from[k].size() > from[best].size()))
                best = k;
        }
        if (best < 0)
            break;
        out += QStringView(text).mid(pos, next[best] - pos);
        out += to[best];
        pos = next[best] + from[best].size();
    }
    out += QStringView(text).mid(pos);
    return out;
}

// qUncompress with the declared size checked against the bytes present first.
bool uncompress(const uchar* file, qint64 size, QByteArray* payload) {
    if (size < 4 || size > MAX_FILE_LEN)
        return false;
    const qint64 declared =
        (qint64(file[0]) << 24) | (qint64(file[1]) << 16) | (qint64(file[2]) << 8) | file[3];
    if (declared > (size - 4) * MAX_DEFLATE_RATIO + 64)
        return false;
    *payload = qUncompress(file, int(size));
    return !payload->isEmpty() && payload->size() == declared;
}

// The whole file uncompressed. The file is mapped rather than read: an exchange file is mostly
// image bytes, and a copy of them would cost as much as the inflating.
bool uncompressFile(const QString& path, QByteArray* payload) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    if (size < 4 || size > MAX_FILE_LEN)
        return false;
    if (const uchar* mapped = f.map(0, size))
        return uncompress(mapped, size, payload);
    const QByteArray data = f.readAll();
    return uncompress(reinterpret_cast<const uchar*>(data.constData()), data.size(), payload);
}

} // namespace

bool isVYIdentifier(const QString& id) {
    if (id.size() != ID_LEN)
        return false;
    for (const QChar c : id) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

QByteArray VY::buildPayload(const QString& uuid, const QString& mainImg, QString& cont,
                            VYContent content, const QString& path) {
    QStringList names;
    QList<QByteArray> datas;
    const QByteArray mainData = mainImg.isEmpty() ? QByteArray() : readImage(mainImg);
    const bool hasMain = !mainData.isEmpty();
    if (hasMain) {
        names << mainImg;
        datas << mainData;
    }
    const QStringList refs = extractImgsAsList(cont, false);
    LOG_TRACE(QStringLiteral("extract refs %1 %2 imgs %3 %4")
                  .arg(QString::number(names.size() + refs.size()),
                       ut::str::listToStr(names + refs), QString::number(refs.size()),
                       ut::str::listToStr(refs)));
    const int listed = names.size() + refs.size();
    for (const QString& ref : refs) {
        if (names.contains(ref))
            continue;
        names << ref;
        datas << readImage(ref);
    }
    LOG_DEBUG(QStringLiteral("createVYFile %1 cont %2 %3 mainImg %4 refs %5 remove dups %6")
                  .arg(path, QString::number(cont.size()), cont.left(30),
                       cfg.img_dir + QLatin1Char('/') + mainImg, QString::number(names.size()),
                       QString::number(listed - names.size())));

    qint64 total = HEADER_LEN + 4 * qint64(names.size()) + cont.size() * 3;
    for (const QByteArray& d : datas)
        total += d.size();
    QByteArray payload;
    payload.reserve(int(qMin<qint64>(total, MAX_IMG_LEN)));
    payload.append(uuid.toLatin1());
    ut::byte::writeUInt(&payload, content == VYContent::Encrypted ? 1 : 0);
    ut::byte::writeUInt(&payload, static_cast<unsigned int>(names.size()));
    LOG_DEBUG(QStringLiteral("createVYFile imgCount %1").arg(names.size()));
    int number = 0;
    if (!hasMain) {
        ut::byte::writeUInt(&payload, 0);
        LOG_DEBUG(QStringLiteral("createVYFile img%1 len %2").arg(0).arg(0));
        number = 1;
    }
    // The length written is that of the bytes read, so a file that changes or cannot be read
    // meanwhile never leaves a length that does not match the bytes that follow.
    for (int i = 0; i < names.size(); ++i) {
        ut::byte::writeUInt(&payload, static_cast<unsigned int>(datas[i].size()));
        LOG_DEBUG(QStringLiteral("createVYFile img%1 len %2 %3")
                      .arg(number + i)
                      .arg(datas[i].size())
                      .arg(names[i]));
    }
    QStringList newNames;
    for (int i = 0; i < names.size(); ++i) {
        payload.append(datas[i]);
        newNames << TMP_REF.arg(uuid).arg(i).arg(sizeText(imageSize(datas[i])));
    }
    cont = replaceAll(cont, names, newNames);
    payload.append(cont.toUtf8());
    LOG_DEBUG(QStringLiteral("createVYFile cont len %1").arg(cont.size()));
    return payload;
}

QString VY::createVYFile(const QString& name, const QString& mainImg, QString& cont,
                         VYContent content) {
    QElapsedTimer timer;
    timer.start();
    const QString path = cfg.file_dir + QLatin1Char('/') + name + QLatin1Char('_') +
                         ut::time::getCurrentTimeStr() + QStringLiteral(".vy");
    const QString uuid = QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray payload = buildPayload(uuid, mainImg, cont, content, path);
    const QByteArray data = qCompress(payload, 9);
    const QString err = ut::file::writeData(path, data, ut::PERM_DATA);
    if (!err.isEmpty())
        logger.error(QStringLiteral("writeData error %1 %2").arg(err, path));
    LOG_DEBUG(QStringLiteral("createVYFile finished data len %1 compressed %2 file %3 in "
                             "%4 ms")
                  .arg(QString::number(payload.size()), QString::number(data.size()), path,
                       QString::number(timer.elapsed())));
    return path;
}

std::unique_ptr<PK> VY::openFile(const QString& path, const QString& pwd, VYStatus* status) {
    VYItem item;
    const VYStatus s = read(path, pwd, &item);
    if (status)
        *status = s;
    if (s != VYStatus::Ok)
        return nullptr;
    auto pk = std::make_unique<PK>();
    pk->cont = item.cont;
    pk->img = item.img;
    pk->jm = item.jm;
    pk->uuid = item.uuid;
    pk->file = item.file;
    return pk;
}

VYStatus VY::read(const QString& path, const QString& pwd, VYItem* item) {
    LOG_DEBUG(QStringLiteral("openFile %1").arg(path));
    QByteArray payload;
    try {
        if (!uncompressFile(path, &payload)) {
            logger.error(QStringLiteral("openFile error %1").arg(path));
            return VYStatus::BadFile;
        }
    } catch (const std::bad_alloc&) {
        logger.error(QStringLiteral("openFile error %1").arg(path));
        return VYStatus::BadFile;
    }
    return readPayload(payload, path, pwd, item);
}

namespace {

// Where the parts of a payload lie, as its header and image table say.
struct PayloadLayout {
    QString uuid;
    quint32 flag = 0;
    quint32 mainLen = 0;
    // The length of each image, the main image first when there is one.
    QVector<quint32> lens;
    // Where the first image starts.
    qint64 offset = 0;
};

// Checks the header and the image table against the bytes present.
VYStatus readLayout(const QByteArray& payload, PayloadLayout* at) {
    const qint64 size = payload.size();
    if (size < HEADER_LEN) {
        logger.error(QStringLiteral("openFile file error len %1").arg(size));
        return VYStatus::BadFile;
    }
    QByteArray id = payload.left(ID_LEN);
    const int zero = id.indexOf('\0');
    if (zero >= 0)
        id.truncate(zero);
    at->uuid = QString::fromLatin1(id);
    // The identifier names a folder: anything but 32 lowercase hex digits could name another.
    if (!isVYIdentifier(at->uuid)) {
        logger.error(QStringLiteral("openFile file error uuid %1")
                         .arg(QString::fromLatin1(payload.left(ID_LEN).toHex())));
        return VYStatus::BadFile;
    }
    at->flag = readUInt(payload, ID_LEN);
    const quint32 count = readUInt(payload, ID_LEN + 4);
    if (count > MAX_IMG_COUNT) {
        logger.error(QStringLiteral("openFile file error imgCount %1").arg(count));
        return VYStatus::BadFile;
    }
    const quint32 mainLen = readUInt(payload, ID_LEN + 8);
    at->mainLen = mainLen;
    LOG_DEBUG(
        QStringLiteral("data len %1 imgCount %2 mainImgLen %3").arg(size).arg(count).arg(mainLen));
    if (mainLen > MAX_IMG_LEN) {
        logger.error(QStringLiteral("openFile file error mainImgLen %1").arg(mainLen));
        return VYStatus::BadFile;
    }
    // A main image counts among the images, so it cannot be there when none are.
    if (mainLen != 0 && count == 0) {
        logger.error(QStringLiteral("openFile file error imgCount %1").arg(count));
        return VYStatus::BadFile;
    }
    const qint64 more = mainLen != 0 ? qint64(count) - 1 : qint64(count);
    at->offset = HEADER_LEN + 4 * more;
    if (at->offset > size) {
        logger.error(
            QStringLiteral("openFile file error imgCount %1 data len %2").arg(count).arg(size));
        return VYStatus::BadFile;
    }
    qint64 sum = mainLen;
    if (mainLen != 0)
        at->lens << mainLen;
    for (qint64 j = 0; j < more; ++j) {
        const quint32 len = readUInt(payload, HEADER_LEN + 4 * j);
        if (len > MAX_IMG_LEN) {
            logger.error(QStringLiteral("openFile file error imgLen %1").arg(len));
            return VYStatus::BadFile;
        }
        LOG_DEBUG(QStringLiteral("img%1 len %2").arg(j).arg(len));
        at->lens << len;
        sum += len;
    }
    if (at->offset + sum > size) {
        logger.error(
            QStringLiteral("openFile file error imgLen %1 data len %2").arg(sum).arg(size));
        return VYStatus::BadFile;
    }
    return VYStatus::Ok;
}

// The images' bytes and the text, the main image and the text decrypted when `decrypting`.
VYStatus readContents(const QByteArray& payload, const PayloadLayout& at, const QString& pwd,
                      bool decrypting, const QString& path, QList<QByteArray>* datas,
                      QString* cont) {
    qint64 offset = at.offset;
    // The text and the main image share their salt: one derivation opens both.
    ut::cipher::Password pw(pwd);
    for (int i = 0; i < at.lens.size(); ++i) {
        QByteArray bytes = QByteArray::fromRawData(payload.constData() + offset, int(at.lens[i]));
        offset += at.lens[i];
        if (i == 0 && at.mainLen != 0 && decrypting) {
            bool ok = false;
            const QByteArray plain = pw.decrypt(bytes, &ok);
            LOG_DEBUG(QStringLiteral("mainImg decrptyAES imgDat len %1 -> %2")
                          .arg(bytes.size())
                          .arg(plain.size()));
            // The encrypt step always stores PNG: in the old format, which has no tag, anything
            // else is a wrong password.
            if (!ok || (!ut::cipher::isV2(bytes) && !plain.startsWith(PNG_SIGNATURE))) {
                logger.error(QStringLiteral("openFile wrong password %1").arg(path));
                return VYStatus::WrongPassword;
            }
            bytes = plain;
        }
        *datas << bytes;
    }
    QByteArray text = payload.mid(int(offset));
    const int end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    *cont = QString::fromUtf8(text);
    if (decrypting) {
        const int before = cont->size();
        bool ok = false;
        *cont = pw.decryptText(*cont, &ok);
        LOG_DEBUG(QStringLiteral("cont len %1 -> %2").arg(before).arg(cont->size()));
        if (!ok) {
            logger.error(QStringLiteral("openFile wrong password %1").arg(path));
            return VYStatus::WrongPassword;
        }
    }
    return VYStatus::Ok;
}

// Writes the images under img_dir/tmp/<uuid>/ as <number>.<w>.<h>.png (a file already there is
// kept) and returns the main image's name, empty without one. Images that do not decode are
// left out, except the main image: an encrypted item's ciphertext is imported as it is.
QString writePreviewImages(const PayloadLayout& at, const QList<QByteArray>& datas,
                           bool decrypting) {
    QString mainName;
    if (datas.isEmpty())
        return mainName;
    const QString dir = cfg.img_dir + QStringLiteral("/tmp/") + at.uuid;
    if (!QDir(dir).exists()) {
        LOG_DEBUG(QStringLiteral("mkpath %1").arg(dir));
        if (!QDir().mkpath(dir))
            logger.error(QStringLiteral("mkpath err %1").arg(dir));
    }
    for (int i = 0; i < datas.size(); ++i) {
        const QSize imgSize = imageSize(datas[i]);
        const bool isMain = i == 0 && at.mainLen != 0;
        if (!isMain && !imgSize.isValid())
            continue;
        const QString name = QStringLiteral("%1.%2.png").arg(i).arg(sizeText(imgSize));
        if (isMain)
            mainName = name;
        const QString file = dir + QLatin1Char('/') + name;
        if (ut::file::exists(file))
            continue;
        LOG_DEBUG(QStringLiteral("img%1 len %2/%3 file %4")
                      .arg(i)
                      .arg(datas[i].size())
                      .arg(at.lens[i])
                      .arg(file));
        // A decrypted image is the plaintext of an encrypted item: for the owner only.
        const QString err = isMain && decrypting
                                ? ut::file::writePrivate(file, datas[i])
                                : ut::file::writeData(file, datas[i], ut::PERM_DATA);
        if (!err.isEmpty())
            logger.error(QStringLiteral("openFile write file err %1 file %2").arg(err, file));
    }
    return mainName;
}

} // namespace

VYStatus VY::readPayload(const QByteArray& payload, const QString& path, const QString& pwd,
                         VYItem* item) {
    PayloadLayout at;
    if (const VYStatus s = readLayout(payload, &at); s != VYStatus::Ok)
        return s;
    // Nothing is written before the whole file, the password included, has been checked.
    // A password opens only a file that says it is encrypted.
    const bool decrypting = !pwd.isEmpty() && at.flag != 0;
    QList<QByteArray> datas;
    QString cont;
    if (const VYStatus s = readContents(payload, at, pwd, decrypting, path, &datas, &cont);
        s != VYStatus::Ok)
        return s;
    const QString mainName = writePreviewImages(at, datas, decrypting);

    item->uuid = at.uuid;
    item->jm = at.flag != 0 && pwd.isEmpty() ? 1 : 0;
    item->cont = cont;
    item->img = mainName.isEmpty()
                    ? QString()
                    : QStringLiteral("/tmp/") + at.uuid + QLatin1Char('/') + mainName;
    item->file = path;
    return VYStatus::Ok;
}
