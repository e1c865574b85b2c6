#include "audio/PulseLibrary.h"

#include <dlfcn.h>

namespace {

struct Loaded {
    PulseLibrary functions;
    bool ok = false;
};

Loaded Load()
{
    Loaded l;
    // The soname the headers were made for.
    void* handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return l;
    bool ok = true;
#define VELMORA_PULSE_RESOLVE(name)                                                   \
    l.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    ok = ok && l.functions.name != nullptr;
    VELMORA_PULSE_FUNCTIONS(VELMORA_PULSE_RESOLVE)
#undef VELMORA_PULSE_RESOLVE
    // Kept open either way: a library that lacks a function is not used.
    l.ok = ok;
    return l;
}

}  // namespace

const PulseLibrary* Pulse()
{
    static const Loaded loaded = Load();
    return loaded.ok ? &loaded.functions : nullptr;
}
