/*
 * Lists a folder's recordings by opening each candidate for its summary, and deletes single files.
 * Errors come back as codes, so an unreadable folder gives an empty list.
 */
#include "listening/RecordingList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace RecordingList {

std::vector<RecordingEntry> In(const std::string& folder)
{
    std::vector<RecordingEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Links are not followed: only what lies in the folder itself.
        const fs::file_status status = it->symlink_status(error);
        if (error || !fs::is_regular_file(status)) continue;
        if (it->path().extension() != ".flac") continue;
        std::optional<RecordingReader::Summary> summary = RecordingReader::ReadSummary(it->path().string());
        if (!summary) continue;
        RecordingEntry e;
        e.path = it->path().string();
        e.name = it->path().filename().string();
        e.bytes = it->file_size(error);
        // A size that cannot be had shows as 0 and the entry stays. The next increment sets the
        // error anew, so the loop goes on.
        if (error) e.bytes = 0;
        e.summary = std::move(*summary);
        entries.push_back(std::move(e));
    }
    // The order rests on the file names alone, not on file times.
    std::sort(entries.begin(), entries.end(), [](const RecordingEntry& a, const RecordingEntry& b) { return a.name > b.name; });
    return entries;
}

bool Delete(const std::string& path)
{
    std::error_code error;
    fs::remove(path, error);
    // A file that was already missing counts as gone, and a link is judged itself, not its target.
    return !fs::exists(fs::symlink_status(path, error));
}

}  // namespace RecordingList
