#pragma once

#include "cli/cli.h"

#include <QString>

// `vesperly-cli sync status` and `sync now`: the sync folder's state, and one round at once.
// Runs on the caller's thread, the rounds on the database worker; `inApp`: the running app
// executes it, and the window shows what the round brought. Returns the exit status.
int runSyncCommand(const QString& what, bool json, CliIo& io);
