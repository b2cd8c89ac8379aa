// Start-up time: from starting the process to the first frame on screen, for the real app (a new
// home, then the same home again) and, as the floor, for an empty QQmlApplicationEngine window
// started the same way. Runs on an X server of its own (Xvfb); the first frame is the moment the
// window shows the colour of the navigation bar.
#include "xserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr unsigned long NavColor = 0x383838;
constexpr int Runs = 7;

// The floor: the least a Qt Quick window costs, drawn in the colour the app's frame is told by.
int runFloor(int argc, char* argv[]) {
    QGuiApplication a(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/empty.qml");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
            "Window { visible: true; width: 800; height: 600; color: \"#383838\" }\n");
    f.close();
    QQmlApplicationEngine engine;
    engine.load(QUrl::fromLocalFile(file));
    return a.exec();
}

// The test helpers' X server, with an Xlib connection to read the screen through.
struct XScreen final {
    XServer server;
    ::Display* dpy = nullptr;

    bool start() {
        if (server.isRunning())
            dpy = XOpenDisplay(server.display().toLocal8Bit().constData());
        return dpy != nullptr;
    }
    ~XScreen() {
        if (dpy)
            XCloseDisplay(dpy);
    }
};

// Milliseconds from the start of the process until a top-level window shows NavColor at the
// probe point, or -1 after the time limit.
double timeToFirstFrame(XScreen& d, const QString& program, const QStringList& args,
                        const QProcessEnvironment& env) {
    ::Display* dpy = d.dpy;
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, True);

    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    double ms = -1;
    std::vector<Window> mapped;
    while (t.elapsed() < 20000) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapNotify)
                mapped.push_back(e.xmap.window);
        }
        for (Window w : mapped) {
            XWindowAttributes attr;
            if (!XGetWindowAttributes(dpy, w, &attr) || attr.map_state != IsViewable)
                continue;
            XImage* img =
                XGetImage(dpy, w, 10, std::min(200, attr.height - 1), 1, 1, AllPlanes, ZPixmap);
            if (!img)
                continue;
            const unsigned long px = XGetPixel(img, 0, 0) & 0xffffff;
            XDestroyImage(img);
            if (px == NavColor) {
                ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
                break;
            }
        }
        if (ms >= 0 || p.state() == QProcess::NotRunning)
            break;
        QThread::usleep(500);
    }
    XSelectInput(dpy, root, NoEventMask);
    p.terminate();
    if (!p.waitForFinished(8000)) {
        p.kill();
        p.waitForFinished(3000);
    }
    return ms;
}

struct Figures final {
    double median = -1, min = -1;
};

Figures summarize(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front()};
}

void print(const char* name, const Figures& f) {
    std::printf("%-34s median %8.1f ms   min %8.1f ms\n", name, f.median, f.min);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && QByteArray(argv[1]) == "--floor")
        return runFloor(argc, argv);

    QCoreApplication a(argc, argv);
    XScreen d;
    if (!d.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    auto env = [&d](const QString& home) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), d.server.display());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("TMPDIR"), home);
        return e;
    };
    const QString self = QCoreApplication::applicationFilePath();
    const QString appBin = QStringLiteral(VESPERLY_APP_BIN);

    std::vector<double> floor, cold, warm;
    QTemporaryDir warmHome;
    // One start that is not measured fills the home and the system's file caches.
    timeToFirstFrame(d, appBin, {}, env(warmHome.path()));
    for (int i = 0; i < Runs; ++i) {
        QTemporaryDir fh;
        floor.push_back(timeToFirstFrame(d, self, {QStringLiteral("--floor")}, env(fh.path())));
        QTemporaryDir home;
        cold.push_back(timeToFirstFrame(d, appBin, {}, env(home.path())));
        warm.push_back(timeToFirstFrame(d, appBin, {}, env(warmHome.path())));
    }
    std::printf("start-up to first frame, %d runs each (software rendering on Xvfb)\n", Runs);
    print("empty QQmlApplicationEngine (floor)", summarize(floor));
    print("vesperly, new home", summarize(cold));
    print("vesperly, existing home", summarize(warm));
    return 0;
}
