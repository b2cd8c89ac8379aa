// Exchange file of an item with five 1 MB images (the main image and four the text shows):
// writing it (createVYFile) and reading it into the temporary folder (read), each next to the
// floor of the same run, qCompress level 9 and qUncompress of the same payload bytes.
#include "content/vy.h"
#include "core/cfg.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Runs = 21;
constexpr int Images = 5;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of `f`, the median of Runs runs, `prepare` run untimed before each.
double timeIt(const std::function<void()>& f, const std::function<void()>& prepare = {}) {
    std::vector<double> ms;
    for (int i = 0; i < Runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

// Noise does not compress: 500 x 500 ARGB gives a PNG of about 1 MB.
bool writeNoisePng(const QString& path, quint32 seed) {
    QImage img(500, 500, QImage::Format_ARGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = rng.generate();
    }
    return img.save(path, "PNG");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication a(argc, argv);
    QTemporaryDir dir;
    cfg.img_dir = dir.path() + QStringLiteral("/imgs");
    cfg.file_dir = dir.path() + QStringLiteral("/files");
    QDir().mkpath(cfg.img_dir + QStringLiteral("/2021"));
    QDir().mkpath(cfg.file_dir);

    QStringList names;
    qint64 imageBytes = 0;
    for (int i = 0; i < Images; ++i) {
        const QString name = QStringLiteral("2021/20210314153000.%1.500.500.png").arg(100 + i);
        if (!writeNoisePng(cfg.img_dir + QLatin1Char('/') + name, 7 + i))
            return 1;
        imageBytes += QFile(cfg.img_dir + QLatin1Char('/') + name).size();
        names << name;
    }
    QString text = QStringLiteral("An item with five images.\n");
    for (int i = 1; i < Images; ++i)
        text += QStringLiteral("!(%1)\n").arg(names[i]);

    QString cont = text;
    const QByteArray payload = vy.buildPayload(QStringLiteral("0123456789abcdef0123456789abcdef"),
                                               names[0], cont, VYContent::Plain);
    QByteArray compressed;
    const double compressMs = timeIt([&] { compressed = qCompress(payload, 9); });
    const double uncompressMs = timeIt([&] { (void)qUncompress(compressed); });

    QStringList written;
    const double writeMs = timeIt([&] {
        QString c = text;
        written << vy.createVYFile(QStringLiteral("bench"), names[0], c, VYContent::Plain);
    });
    const QString file = written.last();
    for (const QString& w : written)
        if (w != file)
            QFile::remove(w);
    const double readMs = timeIt(
        [&] {
            VYItem item;
            if (vy.read(file, QString(), &item) != VYStatus::Ok)
                std::abort();
        },
        [&] { QDir(cfg.img_dir + QStringLiteral("/tmp")).removeRecursively(); });

    // The reader must also place the images: the floor plus writing the same bytes to five files.
    const QString ioDir = dir.path() + QStringLiteral("/io");
    const double uncompressWriteMs = timeIt(
        [&] {
            const QByteArray plain = qUncompress(compressed);
            QDir().mkpath(ioDir);
            qint64 offset = 44 + 4 * (Images - 1);
            for (int i = 0; i < Images; ++i) {
                QFile f(ioDir + QStringLiteral("/%1.png").arg(i));
                const qint64 len = QFile(cfg.img_dir + QLatin1Char('/') + names[i]).size();
                if (!f.open(QIODevice::WriteOnly))
                    std::abort();
                f.write(plain.constData() + offset, len);
                offset += len;
            }
        },
        [&] { QDir(ioDir).removeRecursively(); });

    std::printf("exchange file, %d images, %.2f MB of images, payload %.2f MB, file %.2f MB\n",
                Images, imageBytes / 1e6, payload.size() / 1e6, compressed.size() / 1e6);
    std::printf("median of %d runs, ms\n", Runs);
    std::printf("  write  createVYFile %8.1f   floor qCompress(9)  %8.1f   ratio %.2f\n", writeMs,
                compressMs, writeMs / compressMs);
    std::printf("  read   VY::read     %8.1f   floor qUncompress   %8.1f   ratio %.2f\n", readMs,
                uncompressMs, readMs / uncompressMs);
    std::printf("                                 qUncompress + writing the 5 images %8.1f   ratio "
                "%.2f\n",
                uncompressWriteMs, readMs / uncompressWriteMs);
    return 0;
}
