#include "listening/RecordingReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "listening/SoundFileLibrary.h"

namespace {

struct Closer {
    // Only a file opened through the library is ever closed.
    void operator()(SNDFILE* f) const { SoundFile()->close(f); }
};
using File = std::unique_ptr<SNDFILE, Closer>;

// Opened without waiting on a FIFO or a device, and only a regular file.
File OpenRecording(const std::string& path, SF_INFO& info, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    const SoundFileLibrary* sf = SoundFile(error);
    if (!sf) {
        ::close(fd);
        return nullptr;
    }
    info = SF_INFO{};
    File file(sf->open_fd(fd, SFM_READ, &info, SF_TRUE));
    if (!file) {
        if (error) *error = sf->strerror(nullptr);
        return nullptr;
    }
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16 ||
        info.channels != 1 || info.samplerate != 11025) {
        if (error) *error = "not a recording of this program";
        return nullptr;
    }
    return file;
}

// The file, and what it says of itself; null when it is no recording of ours.
File OpenTagged(const std::string& path, SF_INFO& info, RecordingTags& tags, std::string* error)
{
    File file = OpenRecording(path, info, error);
    if (!file) return nullptr;
    const SoundFileLibrary* sf = SoundFile();
    const char* comment = sf->get_string(file.get(), SF_STR_COMMENT);
    const char* date = sf->get_string(file.get(), SF_STR_DATE);
    const std::optional<RecordingTags> found = RecordingTags::FromText(comment ? comment : "", date ? date : "");
    if (!found) {
        if (error) *error = "not a recording of this program";
        return nullptr;
    }
    tags = *found;
    return file;
}

}  // namespace

namespace RecordingReader {

std::optional<Summary> ReadSummary(const std::string& path, std::string* error)
{
    SF_INFO info;
    Summary summary;
    File file = OpenTagged(path, info, summary.tags, error);
    if (!file) return std::nullopt;
    // A stream whose writer never came back to its header has no length.
    if (info.frames > 0 && info.frames < SF_COUNT_MAX) summary.samples = info.frames;
    return summary;
}

std::optional<Recording> Read(const std::string& path, std::string* error)
{
    SF_INFO info;
    Recording recording;
    File file = OpenTagged(path, info, recording.tags, error);
    if (!file) return std::nullopt;
    // Room for what the file says it holds, but no more than ten minutes
    // before it has shown that much: a small file may claim hours.
    if (info.frames > 0) recording.samples.reserve(static_cast<size_t>(std::min<sf_count_t>(info.frames, 11025 * 600)));
    int16_t block[4096];
    for (;;) {
        const sf_count_t n = SoundFile()->read_short(file.get(), block, 4096);
        if (n <= 0) break;
        if (static_cast<int64_t>(recording.samples.size()) + n > kMaxSamples) {
            if (error) *error = "longer than any recitation";
            return std::nullopt;
        }
        recording.samples.insert(recording.samples.end(), block, block + n);
    }
    return recording;
}

}  // namespace RecordingReader
