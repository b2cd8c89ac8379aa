#include "cli/cli.h"
#include "core/startup.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char* argv[]) {
#ifdef __GLIBC__
    // glibc gives threads that allocate at the same time arenas of their own, up to eight per
    // core, and each keeps what was freed in it. The window's threads (the database worker, QML's
    // loader, the image reader and the rest) allocate little at a time: two arenas hold them all,
    // with less memory kept.
    mallopt(M_ARENA_MAX, 2);
#endif
    const int r = start(argc, argv, runForwardedCommand);
    closeApp(r);
    return r;
}
