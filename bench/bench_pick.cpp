// Pick latency on a real X server (Xvfb): from the hotkey press (xdotool) to the item being
// committed, which the app reports right after with its "Pick Success" notification (received
// here over a private D-Bus session bus). The floor is the time the same clipboard takes to be
// read by another program (xclip -o), which the pick has to do as well; next to it, the time
// xdotool itself takes to press and release the keys.
#include "notificationsink.h"
#include "testenv.h"
#include "xserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Presses = 50;

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void print(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const double median =
        v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    std::printf("%-44s median %7.2f ms   max %7.2f ms   (n=%zu)\n", what, median, v.back(),
                v.size());
}

bool waitForNote(NotificationSink& sink, int count, int timeoutMs) {
    if (sink.notes().size() >= count)
        return true;
    QEventLoop loop;
    QObject::connect(&sink, &NotificationSink::notified, &loop, [&] {
        if (sink.notes().size() >= count)
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return sink.notes().size() >= count;
}

int countItems(const QString& dbFile) {
    const QStringList rows = queryRows(dbFile, QStringLiteral("select count(*) from pk"));
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

// One series: put something on the clipboard (not timed), measure the floor, then the pick.
bool series(const char* label, XServer& x, NotificationSink& sink,
            const std::function<bool(int)>& copy, const QString& readType) {
    std::vector<double> floor, tool, pick;
    for (int i = 0; i < Presses; ++i) {
        if (!copy(i))
            return false;
        QElapsedTimer t;
        t.start();
        if (x.readClip(readType).isEmpty())
            return false;
        floor.push_back(ms(t));

        // Unbound keys: what xdotool alone costs for one press and release.
        t.start();
        x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
                   QStringLiteral("ctrl+alt+F12")});
        tool.push_back(ms(t));

        const int before = sink.notes().size();
        t.start();
        x.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
                   QStringLiteral("ctrl+alt+x")});
        if (!waitForNote(sink, before + 1, 10000))
            return false;
        pick.push_back(ms(t));
    }
    std::printf("%s\n", label);
    print("  floor: clipboard read by xclip -o", floor);
    print("  xdotool key press and release alone", tool);
    print("  hotkey press -> item committed", pick);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication a(argc, argv);
    XServer x;
    if (!x.isRunning()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    NotificationSink sink;
    if (!sink.isRunning()) {
        std::fprintf(stderr, "no private session bus\n");
        return 1;
    }
    TestHome home;
    // Info, not debug: the log line that says the app is up, and none per pick.
    home.writeCfg(QStringLiteral("log.level=info"));
    AppProcess app(home, {}, x.display());
    const QString dbFile = home.baseDir() + QStringLiteral("/vesperly.data");
    const QString logFile = home.path() + QStringLiteral("/vesperly/log.txt");
    if (!app.waitForLog(logFile, QStringLiteral("vesperly started"))) {
        std::fprintf(stderr, "the app did not start\n");
        return 1;
    }
    QThread::msleep(500); // let the window settle
    const int before = countItems(dbFile);

    QTemporaryDir dir;
    QImage img(640, 480, QImage::Format_RGB32);
    const QString png = dir.filePath(QStringLiteral("shot.png"));

    std::printf("Pick latency over %d presses each, Xvfb, app %s\n", Presses, VESPERLY_APP_BIN);
    const bool ok =
        series(
            "text (about 60 characters)", x, sink,
            [&](int i) {
                return x.clipText(
                    QStringLiteral("benchmark pick number %1, a line of ordinary text").arg(i));
            },
            QStringLiteral("UTF8_STRING")) &&
        series(
            "image (640x480 PNG)", x, sink,
            [&](int i) {
                img.fill(qRgb(i, 100, 200));
                return img.save(png) && x.clipFile(png, QStringLiteral("image/png"));
            },
            QStringLiteral("image/png"));
    const int after = countItems(dbFile);
    std::printf("items committed: %d of %d\n", after - before, 2 * Presses);
    app.terminate();
    return ok && after - before == 2 * Presses ? 0 : 1;
}
