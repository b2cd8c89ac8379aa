#pragma once

#include "core/channel.h"

#include <QString>

#include <functional>

class QGuiApplication;
class QQuickWindow;

// Start-up and shutdown of the app: main() calls start() and then close() with its result.
// `commands` runs what the command-line tool forwards to the running app.
int start(int argc, char* argv[], const channel::CommandRunner& commands);
// Named apart from POSIX close(), which it would clash with wherever <unistd.h> is seen.
void closeApp(int r);

// An argument as a second start writes it into the hand-off file: a path made absolute from this
// process's working folder (the running instance has its own), a "file://" URL as it is.
[[nodiscard]] QString handOffArg(const QString& arg);

void initPath();
void initLog();
// From now on what the process creates is its user's alone (umask 077); returns at once when
// done before. userFileMask() is the mask the process was started with, for the programs it
// starts (an editor, the app started by the tool).
void keepFilesPrivate();
[[nodiscard]] unsigned int userFileMask();
// Tightens what an older version left open to others in the data folder (data_dir/vesperly
// and everything in it: folders 0700, files without group and other bits) and the
// configuration file, and says so in the log. Looks inside only while the folder itself is
// open to others, so that it costs nothing once done.
void tightenDataFolder();
void initDB(bool seed = true);
int initGui(QGuiApplication& application);

// How often the database opening tries a file that another program holds locked.
constexpr int OPEN_ATTEMPTS = 3;
// The database opening closure: open, schema and first-run data (from resDir, by default the
// "res_init" next to the executable; left to seedDatabase() when seed is false), then the id
// counters. False when the file cannot be opened as a database (after waiting out a lock
// OPEN_ATTEMPTS times); the file is then left untouched.
bool openDatabase(const QString& resDir = QString(), bool seed = true);
// What the user is told when the database is not open: its path, SQLite's reason, and that
// nothing was changed; empty when it is open. On the database worker.
[[nodiscard]] QString databaseOpenError();
// First-run data for a database opened without it, and the id counters after it. True when it
// added anything.
bool seedDatabase(const QString& resDir = QString());
// Queues the database opening (with its first-run data unless seed is false) and starts the
// three workers.
void startWorkers(bool seed = true);
// Runs done once the window has drawn its first frame (at once when it is not shown, and after a
// second at the latest), on the GUI thread.
void afterFirstFrame(QQuickWindow* window, const std::function<void()>& done);
// Lets the database worker finish its queue, closes the database on it (waiting at most
// finishMs for that), then ends and joins the workers.
void stopWorkers(int finishMs);
