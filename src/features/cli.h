#pragma once

// The command-line tool: the app's own operations for scripts and automation. Returns the exit
// status: 0 success, 1 failure, 2 usage error, 3 refused because the app is running.
int runCli(int argc, char* argv[]);
