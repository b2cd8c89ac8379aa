#pragma once

#include <QString>

class QGuiApplication;

// Start-up and shutdown of the app: main() calls start() and then close() with its result.
int start(int argc, char* argv[]);
// Named apart from POSIX close(), which it would clash with wherever <unistd.h> is seen.
void closeApp(int r);

// An argument as a second start writes it into the hand-off file: a path made absolute from this
// process's working folder (the running instance has its own), a "file://" URL as it is.
[[nodiscard]] QString handOffArg(const QString& arg);

void initPath();
void initLog();
void initDB();
int initGui(QGuiApplication& application);

// The database opening closure: open, schema and first-run data (from resDir, by default the
// "res_init" next to the executable), then the id counters. False when the file cannot be
// opened as a database.
bool openDatabase(const QString& resDir = QString());
// Queues the database opening and starts the three workers.
void startWorkers();
// Lets the database worker finish its queue, closes the database on it (waiting at most
// finishMs for that), then ends and joins the workers.
void stopWorkers(int finishMs);
