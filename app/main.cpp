/*
 * Runs the event loop once InitInstance succeeds; otherwise exits with code 1.
 */
#include <cstdio>

#include "app/Application.h"

int main(int argc, char** argv)
{
    Application app(argc, argv);
    if (!app.InitInstance()) {
        std::fprintf(stderr, "velmora: the main window could not be created\n");
        return 1;
    }
    return app.exec();
}
