/*
 * Runs the program through start, then passes its result to closeApp and returns it.
 */
#include "core/startup.h"

int main(int argc, char* argv[]) {
    const int r = start(argc, argv);
    closeApp(r);
    return r;
}
