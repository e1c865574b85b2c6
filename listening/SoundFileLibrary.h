#pragma once
// libsndfile, opened the first time a recording is written or read rather
// than with the program: it and its codecs' libraries took a share of the
// start's time and memory, and most runs never record.
#include <sndfile.h>

#include <string>

struct SoundFileLibrary {
    decltype(&sf_open_fd) open_fd;
    decltype(&sf_close) close;
    decltype(&sf_command) command;
    decltype(&sf_strerror) strerror;
    decltype(&sf_get_string) get_string;
    decltype(&sf_set_string) set_string;
    decltype(&sf_read_short) read_short;
    decltype(&sf_write_short) write_short;
};

// The library, opened on the first call from whichever thread, and kept to
// the end; null when it cannot be had, with why in *error.
const SoundFileLibrary* SoundFile(std::string* error = nullptr);
