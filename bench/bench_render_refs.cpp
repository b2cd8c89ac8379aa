// The stored reference list of a text with many distinct item references (extractRefIDs runs on
// every store of a text), next to its floor in the same run: the pattern walk that finds the same
// references and reads their ids, without keeping them.
#include "content/global.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

QString makeText(int refs) {
    QString text;
    text.reserve(refs * 14);
    for (int i = 1; i <= refs; ++i)
        text += QStringLiteral("see ![%1] ").arg(i);
    return text;
}

// Median times of a and b in milliseconds; the two alternate run by run, so that a change in the
// machine's load hits both alike.
template <typename A, typename B> std::pair<double, double> medianMillis(A a, B b, int runs) {
    std::vector<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        a();
        ta.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        b();
        tb.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    return {ta[ta.size() / 2], tb[tb.size() / 2]};
}

} // namespace

int main() {
    std::printf("%-10s %14s %14s %8s\n", "refs", "refids ms", "floor ms", "ratio");
    int worst = 0;
    for (int refs : {1000, 10000, 100000}) {
        const QString text = makeText(refs);
        volatile qsizetype sink = 0;
        const auto [ours, floor] =
            medianMillis([&] { sink += extractRefIDs(text).size(); },
                         [&] {
                             auto it = Reg_Find_Refid.globalMatch(QLatin1Char(' ') + text);
                             while (it.hasNext())
                                 sink += it.next().capturedRef(1).toUInt();
                         },
                         refs >= 100000 ? 9 : 31);
        const double ratio = ours / floor;
        if (ratio > 2.0)
            worst = 1;
        std::printf("%-10d %14.2f %14.2f %8.2f\n", refs, ours, floor, ratio);
    }
    std::printf("floor: the Reg_Find_Refid walk reading the ids; target ratio <= 2\n");
    return worst;
}
