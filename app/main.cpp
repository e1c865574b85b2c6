#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/Application.h"

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // A window's pictures and tiles (the tracing sheet's, above all) go back
    // to the system when it closes: with a fixed threshold the allocator
    // maps each large buffer by itself instead of raising the threshold and
    // keeping freed ones in its heap, and the painting threads share two
    // pools instead of keeping one each.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
    Application app(argc, argv);
    if (!app.InitInstance()) {
        std::fprintf(stderr, "velmora: the main window could not be created\n");
        return 1;
    }
    return app.exec();
}
