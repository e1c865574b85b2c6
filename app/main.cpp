#include <cstdio>

#include "app/CKVR32App.h"

int main(int argc, char** argv)
{
    CKVR32App app(argc, argv);
    if (!app.InitInstance()) {
        std::fprintf(stderr, "velmora: the main window could not be created\n");
        return 1;
    }
    return app.exec();
}
