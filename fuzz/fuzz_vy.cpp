// Reads arbitrary bytes as an exchange file. The first byte picks the road: bit 0 set hands the
// rest to the reader as a whole file (container included), clear as an uncompressed payload;
// bit 1 set reads with a password. After each input every file the reader left must lie in
// img_dir/tmp/<32 lowercase hex digits>/.
#include "content/vy.h"
#include "core/cfg.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

QString root;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void checkTree() {
    static const QRegularExpression allowed(
        QStringLiteral("^imgs(/tmp(/[0-9a-f]{32}(/[^/]+)?)?)?$|^files$|^in\\.vy$"));
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = it.next().mid(root.size() + 1);
        if (!allowed.match(rel).hasMatch()) {
            std::fprintf(stderr, "file outside the exchange folder: %s\n", qPrintable(rel));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    qInstallMessageHandler(quiet);
    QByteArray tmpl = QDir::tempPath().toUtf8() + "/fuzz_vy_XXXXXX";
    if (!mkdtemp(tmpl.data()))
        std::abort();
    root = QString::fromUtf8(tmpl);
    cfg.img_dir = root + QStringLiteral("/imgs");
    cfg.file_dir = root + QStringLiteral("/files");
    QDir().mkpath(cfg.img_dir);
    QDir().mkpath(cfg.file_dir);
    std::atexit([] { QDir(root).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int mode = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const QString pwd = (mode & 2) ? QStringLiteral("pw") : QString();
    VYItem item;
    VYStatus status;
    if (mode & 1) {
        const QString path = root + QStringLiteral("/in.vy");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(bytes);
        f.close();
        status = vy.read(path, pwd, &item);
    } else {
        status = vy.readPayload(bytes, QStringLiteral("in.vy"), pwd, &item);
    }
    if (status == VYStatus::Ok && !isVYIdentifier(item.uuid))
        std::abort();
    checkTree();
    QDir(cfg.img_dir + QStringLiteral("/tmp")).removeRecursively();
    return 0;
}
