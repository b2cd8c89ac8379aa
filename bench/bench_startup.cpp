// Start-up time: from starting the process to the first frame on screen, for the real app (a new
// home, then the same home again) and, as the floor, for an empty QQmlApplicationEngine window
// started the same way. Runs on an X server of its own (Xvfb); the first frame is the moment the
// window shows the colour of the navigation bar.
#include "firstframe.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 7;

void print(const char* name, const firstframe::Figures& f) {
    std::printf("%-34s median %8.1f ms   min %8.1f ms\n", name, f.median, f.min);
}

} // namespace

int main(int argc, char* argv[]) {
    if (const int floor = firstframe::floorMain(argc, argv); floor >= 0)
        return floor;

    QCoreApplication a(argc, argv);
    firstframe::XScreen d;
    if (!d.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QString appBin = firstframe::appBinary();

    std::vector<double> floor, cold, warm;
    QTemporaryDir warmHome;
    // One start that is not measured fills the home and the system's file caches.
    firstframe::timeToFirstFrame(d, appBin, {}, d.env(warmHome.path()));
    for (int i = 0; i < Runs; ++i) {
        QTemporaryDir fh;
        floor.push_back(
            firstframe::timeToFirstFrame(d, self, {QStringLiteral("--floor")}, d.env(fh.path())));
        QTemporaryDir home;
        cold.push_back(firstframe::timeToFirstFrame(d, appBin, {}, d.env(home.path())));
        warm.push_back(firstframe::timeToFirstFrame(d, appBin, {}, d.env(warmHome.path())));
    }
    std::printf("start-up to first frame, %d runs each (software rendering on Xvfb)\n", Runs);
    print("empty QQmlApplicationEngine (floor)", firstframe::summarize(floor));
    print("vesperly, new home", firstframe::summarize(cold));
    print("vesperly, existing home", firstframe::summarize(warm));
    return 0;
}
