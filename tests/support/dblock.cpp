/*
 * Takes a lock through a SQLite connection of its own and gives it up on request, after a delay on
 * a second thread, or in the destructor; held_ becomes true only when each step of taking it has
 * worked.
 */
#include "dblock.h"

#include <sqlite3.h>

#include <chrono>

DbLock::DbLock(const QString& file, Kind kind) {
    if (sqlite3_open_v2(file.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return;
    const char* sql = kind == Exclusive ? "BEGIN EXCLUSIVE; SELECT 1;"
                                        : "BEGIN; SELECT count(*) FROM sqlite_master;";
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    if (kind == Shared) {
        // A read transaction holds its shared lock only once it has read a table's pages.
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(handle, "SELECT count(*) FROM pk", -1, &s, nullptr);
        const int rc = s ? sqlite3_step(s) : SQLITE_ERROR;
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW)
            return;
    }
    held_ = true;
}

DbLock::~DbLock() {
    // The thread uses handle and held_, so it has to end before the connection is closed. If it
    // has already committed, release() returns at once.
    if (releaser.joinable())
        releaser.join();
    release();
    sqlite3_close(handle);
}

void DbLock::release() {
    if (!held_)
        return;
    held_ = false;
    sqlite3_exec(handle, "COMMIT;", nullptr, nullptr, nullptr);
}

void DbLock::releaseAfter(int ms) {
    releaser = std::thread([this, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        release();
    });
}
