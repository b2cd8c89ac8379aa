#pragma once

#include "testenv.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// The crash table: a write runs in a child process (the test executable started again) that is
// killed with SIGKILL at its n-th step, for every n it has. A step is the start of an SQL
// statement or one file operation SQLite makes (a write, a sync, a truncation, a deletion of the
// journal), so a kill also lands between the journal and the database file inside a commit.
// Afterwards the data folder must be whole: PRAGMA integrity_check says ok, no item points at a
// missing image, every write the child acknowledged is there, and each invariant of the row
// holds.
//
// A row, registered before main() hands over to Qt Test (crash::add in main):
//     crash::add({"pick", prepare, run, {"select count(*)=0 from pk where cid=0"}});
// prepare runs once in a child on a new home (the database open, the first-run data in); run
// runs in the child that is killed, on the same thread, with the database open; it calls
// ack(key, sql) after each write it was told is stored: sql must then give a non-zero first
// column, for the last ack of each key (a later save of the same text replaces an earlier one).
namespace crash {

using Ack = std::function<void(const QString& key, const QString& sql)>;

struct Case {
    QString name;
    std::function<void()> prepare;
    std::function<void(const Ack& ack)> run;
    // Statements whose first column must be non-zero after every kill.
    QStringList invariants;
    // After each kill, run is started once more and runs to its end on what the kill left (an
    // import made again): its acknowledged writes and the invariants must hold then too.
    bool again = false;
};

void add(const Case& c);
[[nodiscard]] const QList<Case>& cases();
[[nodiscard]] const Case* find(const QString& name);

// When this process was started as a child of the table: runs what it was asked and ends the
// process. Call first thing in main(); returns when this is no child.
void runChildIfAsked(int argc, char** argv);

struct Run {
    // The child ended by the kill (false: it ran to its end).
    bool killed = false;
    // Steps it counted (when it ran to its end).
    int steps = 0;
    // The acknowledged writes, last per key: key -> sql.
    QMap<QString, QString> acks;
    QString output;
};

// A new home with the row's prepared data, copied for each kill from one made at the first call.
void prepareHome(const Case& c, const TestHome& home);
// Runs the row's write in a child on home, killed at step n (0: never).
[[nodiscard]] Run run(const Case& c, const TestHome& home, int killAt);
// What is wrong with home's data folder after a run; empty when nothing is.
[[nodiscard]] QStringList problems(const Case& c, const TestHome& home, const Run& r);
// Runs the row's write once to its end in a new home: it must store and acknowledge everything.
// Answers its number of steps, or 0 with the reason in `why`.
[[nodiscard]] int stepsOfWholeRun(const Case& c, QString* why);

} // namespace crash
