#pragma once

// Shared by the store benchmarks: realistic item texts from a fixed seed, medians of repeated
// runs, and the floor of every query figure: the same SQL run bare through the SQLite C API.
#include "content/global.h"
#include "store/pk.h"
#include "timing.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace storegen {

constexpr int RUNS = 25;

inline QRandomGenerator rng(20240601);

inline const QStringList words =
    QStringLiteral(
        "the of and to in is was that for on with as by at from this have not are but or an be "
        "which one all were they their has been more when will there would who what about if can "
        "out up so into time only other new some could these two may first then do any like my now "
        "over such our man me even most made after also did many before must through back years "
        "where much your way well down should because each just those people how too little state "
        "good very make world still own see men work long get here between both life being under "
        "never day same another know while last might us great old year off come since against go "
        "came right used take three meeting budget release server client design draft review notes "
        "invoice contract schedule kernel memory thread window clipboard folder picture garden "
        "river mountain coffee letter friday recipe flour butter sugar oven minutes chapter")
        .split(QLatin1Char(' '));

inline QString sentence(int minLen) {
    QString s;
    while (s.size() < minLen)
        s += words[rng.bounded(words.size())] + QLatin1Char(' ');
    s[0] = s[0].toUpper();
    s.chop(1);
    return s + QLatin1Char('.');
}

// A realistic item text of about `len` characters: lines of sentences, now and then a heading,
// bold, a link line, an image or an item reference.
inline QString itemText(int len, int maxId) {
    QString t;
    if (rng.bounded(4) == 0)
        t += QStringLiteral("# ") + sentence(15) + QLatin1Char('\n');
    while (t.size() < len) {
        const int kind = rng.bounded(400);
        if (kind < 5)
            t += QStringLiteral("https://example.org/") + words[rng.bounded(words.size())];
        else if (kind < 10 && maxId > 1)
            t += QStringLiteral("See ![%1:earlier] too.").arg(1 + rng.bounded(maxId));
        else if (kind == 10)
            t += QStringLiteral("!(2024/20240601120000.%1.800.600.png)").arg(rng.bounded(500));
        else if (kind < 30)
            t += QStringLiteral("**") + sentence(10) + QStringLiteral("**");
        else
            t += sentence(40 + rng.bounded(120));
        t += QLatin1Char('\n');
    }
    t.truncate(len);
    if (rng.bounded(50) == 0)
        t += QStringLiteral(" memo");
    return t;
}

inline QString cipherText(int len) {
    QByteArray b(len * 3 / 4, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(rng.bounded(256));
    return QString::fromLatin1(b.toBase64());
}

// The median of `repeats` runs of f, in milliseconds.
inline double timeMs(const std::function<void()>& f, int repeats = RUNS) {
    std::vector<double> runs;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        runs.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

// The floor: prepare, bind, step every row and read every column, as a store reads them.
struct Bare {
    sqlite3* h = nullptr;
    double run(const QString& sql, const std::vector<std::pair<const char*, QVariant>>& binds,
               int repeats = RUNS) {
        return timeMs(
            [&] {
                sqlite3_stmt* st = nullptr;
                const QByteArray s = sql.toUtf8();
                if (sqlite3_prepare_v2(h, s.constData(), s.size(), &st, nullptr) != SQLITE_OK) {
                    std::fprintf(stderr, "bare prepare failed: %s\n", sqlite3_errmsg(h));
                    return;
                }
                for (const auto& [name, v] : binds) {
                    const int i = sqlite3_bind_parameter_index(st, name);
                    if (v.type() == QVariant::String) {
                        const QByteArray u = v.toString().toUtf8();
                        sqlite3_bind_text(st, i, u.constData(), u.size(), SQLITE_TRANSIENT);
                    } else {
                        sqlite3_bind_int64(st, i, v.toLongLong());
                    }
                }
                int rows = 0;
                while (sqlite3_step(st) == SQLITE_ROW) {
                    for (int c = 0; c < sqlite3_column_count(st); ++c)
                        (void)sqlite3_column_text(st, c);
                    ++rows;
                }
                sqlite3_finalize(st);
            },
            repeats);
    }
};

// A page as the collections screen receives it: the excerpt of each item, then its map.
inline QVariantList pageMaps(QList<PK>& list, const QString& key) {
    QVariantList maps;
    maps.reserve(list.size());
    for (PK& pk : list) {
        pk.simple_cont = extractSimpleCont(pk.cont, key);
        maps << pk.toVMap(false);
    }
    return maps;
}

} // namespace storegen
