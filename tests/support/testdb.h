#pragma once

#include "testenv.h"

#include <QString>

// A fresh database in a temporary home, opened on the calling thread as the database worker
// does at start-up: schema, first-run data from resDir (none by default), then the counters.
// The log goes to the home's log file, so tests can read what was logged.
class TestDb final {
public:
    explicit TestDb(const QString& resDir = QString(), const QString& logLevel = "error");
    ~TestDb();

    [[nodiscard]] bool ok() const { return opened; }
    [[nodiscard]] QString logFile() const;
    // Lines of the log file that contain text.
    [[nodiscard]] int logCount(const QString& text) const;
    // Closes and opens the same database again, as a second start does.
    bool reopen(const QString& resDir = QString());
    // Runs a statement directly and returns the first column of the first row.
    [[nodiscard]] static QVariant scalar(const QString& sql);

    TestHome home;

private:
    bool open(const QString& resDir);
    bool opened = false;
};
