#pragma once

#include <QStringList>
#include <QTextStream>

#include <functional>

// The streams a command of the command-line tool reads and writes: the process's own in the
// tool; captured texts when the running app executes a forwarded command.
struct CliIo {
    QTextStream& out;
    QTextStream& err;
    QTextStream& in;
    // Whether err is a terminal: the import draws its progress bar there.
    bool errIsTerminal = false;
};

// Exit statuses of a command.
enum CliStatus { CliOk = 0, CliFailure = 1, CliUsage = 2, CliRunning = 3 };

// Called once the command line is known to be valid and the command about to run; `writes`
// says whether it changes data. False refuses the command (status 3: the app is running). The
// tool loads the configuration, takes the single-instance guard for a writing command and
// starts the workers here; the app, whose workers are running, needs nothing.
using CliStart = std::function<bool(bool writes)>;

// Runs one command of the tool (args without the program name, as "items 1 --json") and
// returns its exit status. Help and usage errors are answered without `start`. The operations
// run on the database worker; the caller's thread waits for them (the tool's main thread, or
// any thread of the app but the database worker's own).
int runCommand(const QStringList& args, CliIo& io, const CliStart& start = {});
