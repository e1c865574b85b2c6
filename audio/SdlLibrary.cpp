#include "audio/SdlLibrary.h"

#include <dlfcn.h>

namespace {

struct Loaded {
    SdlLibrary functions;
    bool ok = false;
};

Loaded Load()
{
    Loaded l;
    // The soname the headers were made for.
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return l;
    bool ok = true;
#define VELMORA_SDL_RESOLVE(name)                                                     \
    l.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    ok = ok && l.functions.name != nullptr;
    VELMORA_SDL_FUNCTIONS(VELMORA_SDL_RESOLVE)
#undef VELMORA_SDL_RESOLVE
    // Kept open either way: a library that lacks a function is not used.
    l.ok = ok;
    return l;
}

}  // namespace

const SdlLibrary* Sdl()
{
    static const Loaded loaded = Load();
    return loaded.ok ? &loaded.functions : nullptr;
}
