// All books of the English Kindle fixture exported as Markdown (one file per book, through the
// book template, in a folder that replaces the last one), next to the floor: the same files with
// the same bytes written bare into a fresh folder.
#include "content/exportnotes.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "features/kindle.h"
#include "timing.h"
#include "util/ut.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Runs = 7;

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication a(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    initCfg();
    initPath();
    initDB(false);
    DB_Async.start();
    kindle::ImportStats stats;
    onDb([&] {
        stats = kindle::importClippings(QStringLiteral(VESPERLY_FIXTURES_DIR "/kindle/en-us.txt"));
    });
    if (!stats.ok) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(stats.error));
        return 1;
    }
    const QString out = home.path() + QStringLiteral("/out");
    DataExport r;
    std::vector<double> md, floor;
    for (int i = 0; i < Runs; ++i)
        md.push_back(seconds([&] {
            onDb([&] { r = exportData(DataFormat::Markdown, DataScope::AllBooks, 0, out); });
        }));
    if (r.path.isEmpty()) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(r.error));
        return 1;
    }
    // What the export wrote, to be written again bare.
    QList<QPair<QString, QByteArray>> files;
    qint64 bytes = 0;
    QDirIterator it(r.path, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString f = it.next();
        files.append({QFileInfo(f).fileName(), ut::file::toByteArray(f)});
        bytes += files.last().second.size();
    }
    for (int i = 0; i < Runs; ++i) {
        const QString dir = out + QStringLiteral("/bare%1").arg(i);
        floor.push_back(seconds([&] {
            onDb([&] {
                QDir().mkpath(dir);
                for (const auto& f : files) {
                    QFile file(dir + QLatin1Char('/') + f.first);
                    if (file.open(QIODevice::WriteOnly))
                        file.write(f.second);
                }
            });
        }));
    }
    std::printf("Markdown export of all %d books (%d notes) of en-us.txt: %lld files, %.1f KiB, "
                "median of %d runs\n",
                r.written, stats.notes, static_cast<long long>(files.size()), bytes / 1024.0, Runs);
    std::printf("  floor: the same bytes written bare      %8.4f s\n", median(floor));
    std::printf(
        "  export (read, convert, template, write) %8.4f s  (%.1fx the floor; goal < 1 s)\n",
        median(md), median(md) / std::max(median(floor), 1e-9));
    DB_Async.close();
    DB_Async.wait(5000);
    return 0;
}
