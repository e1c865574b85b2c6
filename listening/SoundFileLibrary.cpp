#include "listening/SoundFileLibrary.h"

#include <dlfcn.h>

namespace {

struct Loaded {
    SoundFileLibrary functions{};
    std::string error;
    bool ok = false;
};

template <typename F>
bool Resolve(void* handle, const char* name, F& slot, std::string& error)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot && error.empty()) error = std::string("libsndfile lacks ") + name;
    return slot != nullptr;
}

Loaded Load()
{
    Loaded l;
    // The soname the headers were made for: another major version is
    // another interface.
    void* handle = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        l.error = why ? why : "libsndfile.so.1 cannot be opened";
        return l;
    }
    SoundFileLibrary& f = l.functions;
    bool ok = Resolve(handle, "sf_open_fd", f.open_fd, l.error);
    ok &= Resolve(handle, "sf_close", f.close, l.error);
    ok &= Resolve(handle, "sf_command", f.command, l.error);
    ok &= Resolve(handle, "sf_strerror", f.strerror, l.error);
    ok &= Resolve(handle, "sf_get_string", f.get_string, l.error);
    ok &= Resolve(handle, "sf_set_string", f.set_string, l.error);
    ok &= Resolve(handle, "sf_read_short", f.read_short, l.error);
    ok &= Resolve(handle, "sf_write_short", f.write_short, l.error);
    // Kept open either way: a half-resolved library is simply not used.
    l.ok = ok;
    return l;
}

}  // namespace

const SoundFileLibrary* SoundFile(std::string* error)
{
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}
