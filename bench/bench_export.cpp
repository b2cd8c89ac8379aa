// Export of a 500-item collection with images: HTML and PDF through the real export on the
// database worker, next to the floor, which only renders the same HTML into a QTextDocument
// (setHtml and page layout at the PDF's page size, images loaded, nothing painted).
#include "content/export.h"
#include "core/async.h"
#include "core/cfg.h"
#include "core/startup.h"
#include "store/coldao.h"
#include "store/pkdao.h"
#include "timing.h"
#include "util/ut.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Items = 500;
constexpr int Images = 100;
constexpr int Runs = 3;

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication a(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    initCfg();
    initPath();
    initDB();
    DB_Async.start();

    // Photos of 1040x780 under the image folder, each item showing one as its main image.
    QDir().mkpath(cfg.img_dir + QStringLiteral("/2024"));
    QStringList imgs;
    for (int i = 0; i < Images; ++i) {
        QImage img(1040, 780, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
        QPainter p(&img);
        p.drawText(40, 80, QStringLiteral("picture %1").arg(i));
        p.end();
        const QString name =
            QStringLiteral("2024/20240101%1.000.1040.780.png").arg(i, 6, 10, QChar('0'));
        img.save(cfg.img_dir + QLatin1Char('/') + name);
        imgs << name;
    }
    unsigned int cid = 0;
    onDb([&] {
        Collect c;
        c.name = QStringLiteral("Bench collection");
        colDao.add(&c);
        cid = c.id;
        for (int i = 0; i < Items; ++i) {
            PK pk;
            pk.cid = cid;
            pk.img = imgs.at(i % Images);
            pk.cont = QStringLiteral("# Item %1\nA line with **bold** words and a link:\n"
                                     "https://example.org/%1\n```\ncode block %1\n```\n"
                                     "The last line of item %1.")
                          .arg(i);
            pkDao.add(&pk);
        }
    });

    std::vector<double> html, pdf, floor;
    QString htmlFile, pdfFile;
    for (int r = 0; r < Runs; ++r) {
        html.push_back(seconds([&] {
            onDb([&] { htmlFile = exportFile(FILE_TYPE_HTML, EXPORT_TYPE_PK, cid, 0, false); });
        }));
        pdf.push_back(seconds([&] {
            onDb([&] { pdfFile = exportFile(FILE_TYPE_PDF, EXPORT_TYPE_PK, cid, 0, false); });
        }));
    }
    // The floor renders the PDF's own HTML (images at 520), on the same worker.
    QString pdfHtml;
    onDb([&] {
        // The HTML export differs from the PDF's only in the width of text images; these items
        // have none, so the exported HTML is the PDF's.
        pdfHtml = ut::file::readFile(htmlFile);
    });
    // Its images lie beside it; the document here is read from no folder.
    pdfHtml.replace(QStringLiteral("src='"),
                    QStringLiteral("src='file://") + QFileInfo(htmlFile).absolutePath() + '/');
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    for (int r = 0; r < Runs; ++r) {
        floor.push_back(seconds([&] {
            onDb([&] {
                QTextDocument doc;
                doc.setPageSize(a4);
                doc.setHtml(pdfHtml);
                doc.pageCount();
            });
        }));
    }
    // Where the PDF's time goes: the same print with the images left out.
    QString noImages = pdfHtml;
    noImages.remove(QRegularExpression(QStringLiteral("<img [^>]*>")));
    std::vector<double> printNoImages;
    for (int r = 0; r < Runs; ++r) {
        printNoImages.push_back(seconds([&] {
            onDb([&] {
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                QPdfWriter writer(&out);
                writer.setPageSize(QPageSize(QPageSize::A4));
                QTextDocument doc;
                doc.setHtml(noImages);
                doc.print(&writer);
            });
        }));
    }
    std::printf("export of %d items with %d distinct 1040x780 images, median of %d runs\n", Items,
                Images, Runs);
    std::printf("  floor: HTML into QTextDocument, A4 layout  %8.3f s\n", median(floor));
    std::printf("  HTML export (gather, render, write)        %8.3f s  (%.1f KiB)\n", median(html),
                QFileInfo(htmlFile).size() / 1024.0);
    std::printf("  PDF export (gather, render, lay out, print) %7.3f s  (%.1f MiB)\n", median(pdf),
                QFileInfo(pdfFile).size() / 1048576.0);
    std::printf("  for scale: PDF print of the same HTML without its images %7.3f s\n",
                median(printNoImages));
    DB_Async.close();
    DB_Async.wait(5000);
    return 0;
}
