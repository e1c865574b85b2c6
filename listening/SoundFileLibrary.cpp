/*
 * Fills the table of libsndfile functions on first use and hands out the same table afterwards.
 */
#include "listening/SoundFileLibrary.h"

#include "core/LateLibrary.h"

// The table is never deleted, so its pointers stay good even for code that runs while the program
// is ending.
const SoundFileLibrary* SoundFile(std::string* error)
{
    // The soname the headers were made for: another major version is
    // another interface.
    static const auto* sndfile = new LateTable<SoundFileLibrary>(
        "libsndfile", {"libsndfile.so.1"}, [](LateLibrary& library, SoundFileLibrary& f) {
            // Each field of SoundFileLibrary needs its line here, under the library's exported
            // name.
            library.Resolve("sf_open_fd", f.open_fd);
            library.Resolve("sf_close", f.close);
            library.Resolve("sf_command", f.command);
            library.Resolve("sf_strerror", f.strerror);
            library.Resolve("sf_get_string", f.get_string);
            library.Resolve("sf_set_string", f.set_string);
            library.Resolve("sf_read_short", f.read_short);
            library.Resolve("sf_write_short", f.write_short);
        });
    return sndfile->Get(error);
}
