// Built against the core library alone, this must not compile: the main
// window lives in a folder the core does not link, so its header is not on
// the core's include path.
#include "app/MainWindow.h"
