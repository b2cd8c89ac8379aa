#pragma once

#include "core/channel.h"

#include <QProcessEnvironment>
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
    // The folder relative paths of the command line are taken from (empty: this process's).
    QString cwd = QString();
    // The running app executes the command (forwarded to it by a tool).
    bool inApp = false;
};

// The environment the tool was started with, before it changed anything of its own (the
// platform it runs on): the app it starts gets it.
void setUserEnvironment(const QProcessEnvironment& env);

// Exit statuses of a command.
enum CliStatus { CliOk = 0, CliFailure = 1, CliUsage = 2, CliRunning = 3 };

// What a command needs of the data: only to read it, to change it, or the running app itself
// (the window).
enum class CliNeed { Read, Write, App };

// Called once the command line is known to be valid and the command about to run. True: run it
// here. False: the running app holds the data folder; the command then goes to the app over its
// channel (core/channel.h) and its answer is this command's, or, when the app cannot be reached,
// it is asked once more and then refused with status 3. The tool loads the configuration, takes
// the single-instance guard for a command that writes and starts the workers here; the app,
// which runs forwarded commands, needs nothing.
using CliStart = std::function<bool(CliNeed need)>;

// Runs one command of the tool (args without the program name, as "items 1 --json") and
// returns its exit status. Help and usage errors are answered without `start`. The operations
// run on the database worker; the caller's thread waits for them (the tool's main thread, or
// any thread of the app but the database worker's own).
int runCommand(const QStringList& args, CliIo& io, const CliStart& start = {});

// Runs a command the tool forwarded to the running app, as the tool would run it there: with the
// request's input, folder and terminal, and nothing to start (the app holds the data folder).
int runForwardedCommand(const channel::Request& r, QTextStream& out, QTextStream& err,
                        QTextStream& in);
