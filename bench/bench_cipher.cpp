// The cost of a password: one key derivation at the default cost (Password::seal of a short
// text, which derives its key once) next to the bare crypto_pwhash call, and the whole encrypt
// step of an item with a 1 MB image (stepEncrypt: the image read and encoded as PNG, the text and
// the image sealed, the copy written) next to the bare libsodium calls on the same PNG bytes,
// and next to those calls plus the same PNG encoding and file write.
#include "content/encrypt.h"
#include "core/cfg.h"
#include "util/cipher.h"
#include "util/ut.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Runs = 11;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeIt(const std::function<void()>& f) {
    std::vector<double> ms;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

// Noise does not compress: 500 x 500 ARGB gives a PNG of about 1 MB.
bool writeNoisePng(const QString& path) {
    QImage img(500, 500, QImage::Format_ARGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = rng.generate();
    }
    return img.save(path, "PNG");
}

// The bare calls: derive the key, seal the bytes with the header as associated data.
QByteArray bareSeal(const QByteArray& password, const QByteArray& plain) {
    unsigned char salt[crypto_pwhash_SALTBYTES];
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    unsigned char key[32];
    randombytes_buf(salt, sizeof salt);
    randombytes_buf(nonce, sizeof nonce);
    if (crypto_pwhash(key, sizeof key, password.constData(), password.size(), salt,
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        std::abort();
    const unsigned char header[12] = {'V', 'Y', 'C', '2', 2, 0, 0, 0, 0, 0, 1, 0};
    QByteArray out(int(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES), '\0');
    unsigned long long len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(out.data()), &len,
        reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(), header,
        sizeof header, nullptr, nonce, key);
    sodium_memzero(key, sizeof key);
    return out;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication a(argc, argv);
    if (sodium_init() < 0)
        return 1;
    QTemporaryDir dir;
    cfg.img_dir = dir.path() + QStringLiteral("/imgs");
    cfg.tmp_dir = dir.path() + QStringLiteral("/tmp");
    QDir().mkpath(cfg.img_dir + QStringLiteral("/2021"));
    QDir().mkpath(cfg.tmp_dir);
    const QString name = QStringLiteral("2021/20210314153000.500.500.png");
    const QString path = cfg.img_dir + QLatin1Char('/') + name;
    if (!writeNoisePng(path))
        return 1;
    const QByteArray png = ut::img::toByteArray(path, QStringLiteral("PNG"));
    const QString password = QStringLiteral("correct horse battery staple");
    const QByteArray utf8 = password.toUtf8();

    const double deriveMs = timeIt([&] {
        ut::cipher::Password pw(password);
        if (pw.sealText(QStringLiteral("x")).isEmpty())
            std::abort();
    });
    const double bareDeriveMs = timeIt([&] { (void)bareSeal(utf8, QByteArray("x")); });

    PK item;
    item.id = 1;
    item.cid = 1;
    item.cont = QStringLiteral("An item with a 1 MB image.");
    item.img = name;
    const double stepMs = timeIt([&] {
        if (!stepEncrypt(item, password).ok())
            std::abort();
    });
    const double bareMs = timeIt([&] { (void)bareSeal(utf8, png); });
    const QString copy = dir.path() + QStringLiteral("/copy.png");
    const double bareIoMs = timeIt([&] {
        const QByteArray bytes = ut::img::toByteArray(path, QStringLiteral("PNG"));
        const QByteArray sealed = bareSeal(utf8, bytes);
        QFile f(copy);
        if (!f.open(QIODevice::WriteOnly) || f.write(sealed) != sealed.size())
            std::abort();
    });

    std::printf("item encryption, default cost (opslimit %u, memlimit %u KiB), PNG %.2f MB\n",
                ut::cipher::defaultCost().opslimit, ut::cipher::defaultCost().memlimitKiB,
                png.size() / 1e6);
    std::printf("median of %d runs, ms\n", Runs);
    std::printf("  key derivation  Password::sealText %8.1f   floor crypto_pwhash + seal "
                "%8.1f   ratio %.2f\n",
                deriveMs, bareDeriveMs, deriveMs / bareDeriveMs);
    std::printf("  1 MB image item stepEncrypt        %8.1f   floor bare libsodium calls "
                "%8.1f   ratio %.2f\n",
                stepMs, bareMs, stepMs / bareMs);
    std::printf("                                                 bare calls + PNG encode + write "
                "%8.1f   ratio %.2f\n",
                bareIoMs, stepMs / bareIoMs);
    return 0;
}
