/*
 * Tries sonames in order until one opens, then looks up symbols in it, keeping any failure as
 * text.
 */
#include "core/LateLibrary.h"

#include <dlfcn.h>

LateLibrary::LateLibrary(const char* name, std::initializer_list<const char*> sonames) : m_name(name)
{
    const char* last = "";
    for (const char* soname : sonames) {
        last = soname;
        m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (m_handle) return;
    }
    // dlerror describes the latest failure, so only the last soname's reason is kept.
    const char* why = dlerror();
    m_error = why ? why : std::string(last) + " cannot be opened";
}

void* LateLibrary::Find(const char* symbol)
{
    void* found = m_handle ? dlsym(m_handle, symbol) : nullptr;
    // After a failed open m_error is already set, so lookups leave that reason standing.
    if (!found && m_error.empty()) m_error = m_name + " lacks " + symbol;
    return found;
}
