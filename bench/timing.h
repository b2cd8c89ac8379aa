#pragma once

// Timing helpers of the benchmarks that run their work on the database worker.
#include "core/async.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

// Runs f on the database worker and waits for it.
inline void onDb(const std::function<void()>& f) {
    DB_Async.exe(f);
    DB_Async.finish(600000);
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// How long one run of f takes, in seconds.
inline double seconds(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}
