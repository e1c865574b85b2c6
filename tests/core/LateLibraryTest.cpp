// Libraries opened when first wanted, through the dynamic loader for real:
// the C maths library and zlib, which every system of ours has, and names
// no system has.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/LateLibrary.h"

namespace {

using Function = void (*)();
struct Table {
    Function slots[3]{};
};

struct Opened {
    bool usable = false;
    Table table;
    std::string error;
};

Opened Open(const char* name, std::initializer_list<const char*> sonames, std::initializer_list<const char*> symbols)
{
    const LateTable<Table> late(name, sonames, [&](LateLibrary& library, Table& table) {
        Function* slot = table.slots;
        for (const char* symbol : symbols) library.Resolve(symbol, *slot++);
    });
    Opened o;
    o.error = "untouched";
    const Table* table = late.Get(&o.error);
    EXPECT_EQ(table == nullptr, late.Get() == nullptr) << "with or without a place for why";
    o.usable = table != nullptr;
    if (table) {
        o.table = *table;
        EXPECT_EQ(o.error, "untouched") << "no error when usable";
    }
    return o;
}

double Cos(const Table& t, double x) { return reinterpret_cast<double (*)(double)>(t.slots[0])(x); }

}  // namespace

TEST(LateLibrary, OpensTheFirstSonameThatLoadsAndNeedsEveryFunction)
{
    struct Case {
        const char* what;
        const char* name;
        std::initializer_list<const char*> sonames;
        std::initializer_list<const char*> symbols;
        // Null when usable, else how the error begins.
        const char* error;
    };
    const Case cases[] = {
        {"found, with its functions", "libm", {"libm.so.6"}, {"cos", "sin"}, nullptr},
        // The process has cos from elsewhere: no search beyond the library.
        {"missing", "libvelmora-absent", {"libvelmora-absent.so.0"}, {"cos"}, "libvelmora-absent.so.0: "},
        {"missing, all of them", "libvelmora-absent", {"libvelmora-absent.so.0", "libvelmora-absent.so.1"}, {"cos"},
         "libvelmora-absent.so.1: "},
        {"the next soname", "libm", {"libvelmora-absent.so.0", "libm.so.6"}, {"cos"}, nullptr},
        // Another soname is another interface, tried only when this one
        // cannot be opened.
        {"the first that opens, not the first with the functions", "libm", {"libm.so.6", "libz.so.1"},
         {"cos", "zlibVersion"}, "libm lacks zlibVersion"},
        {"a function missing", "libm", {"libm.so.6"}, {"cos", "velmora_absent", "sin"}, "libm lacks velmora_absent"},
        {"the first function missing", "libz", {"libz.so.1"}, {"zlibVersion", "velmora_absent", "velmora_gone"},
         "libz lacks velmora_absent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened o = Open(c.name, c.sonames, c.symbols);
        EXPECT_EQ(o.usable, c.error == nullptr) << o.error;
        if (c.error) {
            EXPECT_EQ(o.error.rfind(c.error, 0), 0u) << o.error;
        } else {
            EXPECT_DOUBLE_EQ(Cos(o.table, 0.0), 1.0);
            for (size_t i = 0; i < c.symbols.size(); ++i) EXPECT_NE(o.table.slots[i], nullptr) << i;
        }
    }
}

TEST(LateLibrary, OpenedAgainAndFromThreadsAtOnceEachGetsItsOwnAnswer)
{
    // Half the threads find the library, half fail on names of their own,
    // all at once: the same functions for the first half as an opening
    // before them, each of the others its own error.
    const Opened first = Open("libm", {"libm.so.6"}, {"cos"});
    ASSERT_TRUE(first.usable) << first.error;
    constexpr int kThreads = 8;
    std::vector<Opened> opened(kThreads);
    std::vector<std::string> absent(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        absent[i] = "libvelmora-absent-" + std::to_string(i) + ".so.0";
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            opened[i] = i % 2 ? Open("libvelmora-absent", {absent[i].c_str()}, {"cos"})
                              : Open("libm", {"libm.so.6"}, {"cos"});
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        if (i % 2) {
            EXPECT_FALSE(opened[i].usable);
            EXPECT_EQ(opened[i].error.rfind(absent[i] + ": ", 0), 0u) << opened[i].error;
        } else {
            ASSERT_TRUE(opened[i].usable) << opened[i].error;
            EXPECT_EQ(opened[i].table.slots[0], first.table.slots[0]);
        }
    }
}
