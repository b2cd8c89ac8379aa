#pragma once

class QGuiApplication;

// Start-up and shutdown of the app: main() calls start() and then close() with its result.
int start(int argc, char* argv[]);
// Named apart from POSIX close(), which it would clash with wherever <unistd.h> is seen.
void closeApp(int r);

void initPath();
void initLog();
void initDB();
int initGui(QGuiApplication& application);

// The database opening closure: open, schema and first-run data, then the id counters.
void openDatabase();
