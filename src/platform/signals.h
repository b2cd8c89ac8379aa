#pragma once

// SIGTERM, SIGINT and SIGHUP end the event loop normally, so shutdown runs as usual.
void installQuitSignalHandlers();
