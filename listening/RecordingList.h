#pragma once
// The recordings in their folder, newest first: each regular file ending in
// .flac that reads as a recording of ours, with its size. Anything else in
// the folder is left alone and not listed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "listening/RecordingReader.h"

struct RecordingEntry {
    std::string path;
    std::string name;  // the file name
    uint64_t bytes = 0;
    RecordingReader::Summary summary;
};

namespace RecordingList {

std::vector<RecordingEntry> In(const std::string& folder);

// Removes the file; true when it is gone.
bool Delete(const std::string& path);

}  // namespace RecordingList
