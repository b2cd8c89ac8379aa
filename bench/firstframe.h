#pragma once

// Start-up to the first frame, shared by the benchmarks that start the app: an X server of its
// own (Xvfb) with an Xlib connection to read the screen, the time from starting a process until
// its window shows the colour of the navigation bar, and the floor windows those figures are
// printed next to.
#include "xserver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace firstframe {

constexpr unsigned long NavColor = 0x383838;

// The floors: the least a Qt Quick window costs (a bare Window, or with controls an
// ApplicationWindow of Qt Quick Controls 2), drawn in the colour the app's frame is told by.
// Run in a process of its own, as main's answer to "--floor" or "--floor-controls".
inline int runFloor(int argc, char* argv[], bool controls) {
    QGuiApplication a(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/empty.qml");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(controls ? "import QtQuick 2.15\nimport QtQuick.Controls 2.15\n"
                       "ApplicationWindow { visible: true; width: 800; height: 600; "
                       "color: \"#383838\" }\n"
                     : "import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                       "Window { visible: true; width: 800; height: 600; color: \"#383838\" }\n");
    f.close();
    QQmlApplicationEngine engine;
    engine.load(QUrl::fromLocalFile(file));
    return a.exec();
}

// The app the benchmarks start: VESPERLY_APP when set (another build's binary, measured next to
// this one in the same run), else the one built with them.
inline QString appBinary() {
    const QString other = qEnvironmentVariable("VESPERLY_APP");
    return other.isEmpty() ? QStringLiteral(VESPERLY_APP_BIN) : other;
}

// Answers "--floor" and "--floor-controls"; -1 for any other command line.
inline int floorMain(int argc, char* argv[]) {
    if (argc > 1 && QByteArray(argv[1]) == "--floor")
        return runFloor(argc, argv, false);
    if (argc > 1 && QByteArray(argv[1]) == "--floor-controls")
        return runFloor(argc, argv, true);
    return -1;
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
    // The environment for a process on this screen with its own home.
    [[nodiscard]] QProcessEnvironment env(const QString& home) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), server.display());
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("TMPDIR"), home);
        return e;
    }
};

// Milliseconds from the start of the process until a top-level window shows NavColor at the
// probe point, or -1 after the time limit. whileShown, when given, runs once the frame is seen
// and before the process is ended.
inline double timeToFirstFrame(XScreen& d, const QString& program, const QStringList& args,
                               const QProcessEnvironment& env,
                               const std::function<void(QProcess&)>& whileShown = {}) {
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
    if (ms >= 0 && whileShown && p.state() != QProcess::NotRunning)
        whileShown(p);
    p.terminate();
    if (!p.waitForFinished(8000)) {
        p.kill();
        p.waitForFinished(3000);
    }
    return ms;
}

// The figure of a "Key:   N kB" line of a file under /proc/PID in MB, -1 when it cannot be read.
inline double procKiBAsMB(qint64 pid, const char* file, const QByteArray& key) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Resident memory of a process in MB (VmRSS), -1 when it cannot be read.
inline double residentMB(qint64 pid) {
    return procKiBAsMB(pid, "status", "VmRSS:");
}

// The anonymous part of a process's resident memory in MB (its heap, the JavaScript heap, thread
// stacks; the rest is pages of mapped files: libraries, fonts), -1 when it cannot be read.
inline double anonymousMB(qint64 pid) {
    return procKiBAsMB(pid, "smaps_rollup", "Anonymous:");
}

// Waits until the resident memory of a shown window has settled (at least 3 s, so that the lists
// of a large database have arrived, then no change of more than 0.5 MB for 600 ms; at most 10 s)
// and returns it in MB.
inline double settledResidentMB(const QProcess& p) {
    double last = residentMB(p.processId());
    QElapsedTimer t;
    t.start();
    QElapsedTimer still;
    still.start();
    while (t.elapsed() < 10000 && (t.elapsed() < 3000 || still.elapsed() < 600)) {
        QThread::msleep(100);
        const double now = residentMB(p.processId());
        if (std::abs(now - last) > 0.5)
            still.restart();
        last = now;
    }
    return last;
}

struct Figures final {
    double median = -1, min = -1;
};

inline Figures summarize(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front()};
}

} // namespace firstframe
