#pragma once

#include <functional>

// SIGTERM, SIGINT and SIGHUP end the event loop normally, so shutdown runs as usual; with
// `onQuit`, they call it on the GUI thread instead (it ends the program in its own time).
void installQuitSignalHandlers(std::function<void()> onQuit = {});
