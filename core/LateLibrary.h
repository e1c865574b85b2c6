#pragma once
// A shared library opened by its soname when it is first wanted rather than
// linked, so that it and what it brings cost the start nothing, and a table
// of the functions called through it. Free of Qt, for the sound library,
// which links none.
#include <initializer_list>
#include <string>

class LateLibrary {
public:
    // Opens the first of the sonames the dynamic loader can open; name is
    // the library as the error text calls it. It is never closed: what was
    // resolved from it is called to the end.
    LateLibrary(const char* name, std::initializer_list<const char*> sonames);

    // The function called symbol into slot, or null there: a library that
    // lacks one is not used, and the first one missing is the error.
    template <typename F>
    void Resolve(const char* symbol, F& slot)
    {
        slot = reinterpret_cast<F>(Find(symbol));
    }

    bool Usable() const { return m_handle && m_error.empty(); }
    // Why not, when not usable.
    const std::string& Error() const { return m_error; }

private:
    void* Find(const char* symbol);

    std::string m_name;
    void* m_handle = nullptr;
    std::string m_error;
};

// One slot of a table, and its resolution in a fill whose parameters are
// library and table, for the tables that list their functions as X(name)
// under each function's own name.
#define VELMORA_LATE_SLOT(name) decltype(&::name) name = nullptr;
#define VELMORA_LATE_RESOLVE(name) library.Resolve(#name, table.name);

// A late library with its table, filled by fill(library, table); Get is
// null when the library or one of its functions cannot be had, with why in
// *error. Meant for a function's static, made with new and never
// destroyed: the first call from whichever thread loads it, the others wait
// for that, and the threads that call through it may run until the process
// ends.
template <typename Table>
class LateTable {
public:
    template <typename Fill>
    LateTable(const char* name, std::initializer_list<const char*> sonames, Fill fill) : m_library(name, sonames)
    {
        if (m_library.Usable()) fill(m_library, m_table);
    }

    const Table* Get(std::string* error = nullptr) const
    {
        if (m_library.Usable()) return &m_table;
        if (error) *error = m_library.Error();
        return nullptr;
    }

private:
    LateLibrary m_library;
    Table m_table{};
};
