#include "audio/TitleSound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "audio/SdlLibrary.h"
#include "core/RegularFile.h"

namespace {

// Reached only once the library is open (see DecodeTitleSound).
const SdlLibrary& S() { return *Sdl(); }

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

uint64_t ReadU64(const uint8_t* p) { return ReadU32(p) | static_cast<uint64_t>(ReadU32(p + 4)) << 32; }

void PutU64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// FNV-1a: enough to tell a changed file or a damaged entry from the one
// written, which is all the cache asks; it guards against accidents, not
// against someone who can write the user's cache folder anyway.
uint64_t Sum(const uint8_t* data, size_t size)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// An entry: the tag (naming the converter, so that another one's entries
// are never taken for its own), the rate, the source's size and sum, the
// sample count and the samples' sum, then the samples, little-endian.
constexpr char kTag[8] = {'V', 'L', 'S', 'D', 'L', '2', 'S', '1'};
constexpr size_t kHeaderBytes = 48;

std::mutex cacheMutex;
std::string cacheDirectory;

std::string CacheDirectory()
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    return cacheDirectory;
}

std::string EntryPath(const std::string& directory, uint64_t sourceSum, size_t sourceSize, int rate)
{
    char name[80];
    std::snprintf(name, sizeof name, "/sound-%016llx-%zu-%d.s16", static_cast<unsigned long long>(sourceSum),
                  sourceSize, rate);
    return directory + name;
}

std::vector<int16_t> ReadEntry(const std::string& path, uint64_t sourceSum, size_t sourceSize, int rate)
{
    const auto bytes = RegularFile::ReadAll(path, static_cast<int64_t>(kHeaderBytes) + TitleSound::kMaxCachedBytes);
    if (!bytes || bytes->size() < kHeaderBytes + 2) return {};
    const uint8_t* h = bytes->data();
    const uint64_t count = ReadU64(h + 32);
    if (std::memcmp(h, kTag, 8) != 0 || ReadU32(h + 8) != static_cast<uint32_t>(rate) || ReadU32(h + 12) != 0 ||
        ReadU64(h + 16) != sourceSize || ReadU64(h + 24) != sourceSum ||
        count != (bytes->size() - kHeaderBytes) / 2 || bytes->size() != kHeaderBytes + 2 * count ||
        ReadU64(h + 40) != Sum(h + kHeaderBytes, bytes->size() - kHeaderBytes))
        return {};
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = h + kHeaderBytes + 2 * i;
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    }
    return out;
}

// Creates the folder and those above it that are missing.
bool MakeFolders(const std::string& directory)
{
    for (size_t at = 1; at <= directory.size(); ++at) {
        if (at != directory.size() && directory[at] != '/') continue;
        const std::string part = directory.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Written to a file of its own and renamed over the entry, so that no
// reader ever sees half of one. Not synced: an entry that a crash leaves
// short or empty fails its checks and is written again.
void WriteEntry(const std::string& directory, const std::string& path, uint64_t sourceSum, size_t sourceSize,
                int rate, const std::vector<int16_t>& sound)
{
    if (sound.size() * 2 > static_cast<uint64_t>(TitleSound::kMaxCachedBytes) || !MakeFolders(directory)) return;
    std::vector<uint8_t> bytes(kHeaderBytes + 2 * sound.size());
    uint8_t* h = bytes.data();
    for (size_t i = 0; i < sound.size(); ++i) {
        const auto v = static_cast<uint16_t>(sound[i]);
        h[kHeaderBytes + 2 * i] = static_cast<uint8_t>(v);
        h[kHeaderBytes + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    std::memcpy(h, kTag, 8);
    PutU64(h + 8, static_cast<uint32_t>(rate));
    PutU64(h + 16, sourceSize);
    PutU64(h + 24, sourceSum);
    PutU64(h + 32, sound.size());
    PutU64(h + 40, Sum(h + kHeaderBytes, bytes.size() - kHeaderBytes));
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool whole = ::close(fd) == 0 && written == bytes.size();
    if (!whole || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

}  // namespace

bool WaveChunksFitTheFile(const uint8_t* data, size_t size)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
    // The reader walks the chunks up to the data chunk and takes a block of
    // each one's stated length; every length is measured against what the
    // file still holds. The RIFF length itself is often wrong and is not
    // used to allocate, so it is not held against the file.
    size_t at = 12;
    while (size - at >= 8) {
        const uint32_t length = ReadU32(data + at + 4);
        const size_t rest = size - at - 8;
        if (length > rest) return false;
        if (std::memcmp(data + at, "data", 4) == 0) return true;
        // Chunks are padded to an even length.
        const size_t step = 8 + static_cast<size_t>(length) + (length & 1u);
        if (step > size - at) return false;
        at += step;
    }
    return false;
}

std::vector<int16_t> DecodeTitleSound(const uint8_t* data, size_t size, int rate)
{
    if (!data || size > static_cast<uint64_t>(TitleSound::kMaxFileBytes) || !WaveChunksFitTheFile(data, size))
        return {};
    // Without SDL there is no title sound, as with a file it cannot read.
    if (!Sdl()) return {};
    SDL_RWops* rw = S().SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return {};
    SDL_AudioSpec source{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    // The reader closes the memory stream in every case.
    if (!S().SDL_LoadWAV_RW(rw, 1, &source, &samples, &length)) return {};
    std::vector<int16_t> out;
    // Converted in one piece, so that nothing of its end is held back.
    SDL_AudioCVT cvt;
    if (source.freq <= TitleSound::kMaxSampleRate &&
        S().SDL_BuildAudioCVT(&cvt, source.format, source.channels, source.freq, AUDIO_S16SYS, 1, rate) >= 0 &&
        cvt.len_mult > 0 &&
        static_cast<uint64_t>(length) * static_cast<uint64_t>(cvt.len_mult) <=
            static_cast<uint64_t>(TitleSound::kMaxConversionBytes)) {
        try {
            std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
            if (length > 0) std::memcpy(work.data(), samples, length);
            cvt.buf = work.data();
            cvt.len = static_cast<int>(length);
            // Less than one whole sample converts to no sound at all.
            if (S().SDL_ConvertAudio(&cvt) == 0 && cvt.len_cvt >= 2) {
                out.resize(static_cast<size_t>(cvt.len_cvt) / 2);
                std::memcpy(out.data(), work.data(), out.size() * 2);
            }
        } catch (const std::bad_alloc&) {
            out.clear();
        }
    }
    S().SDL_FreeWAV(samples);
    return out;
}

void SetSoundCacheDirectory(const std::string& directory)
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    cacheDirectory = directory;
}

std::vector<int16_t> LoadTitleSound(const std::string& path, int rate)
{
    const auto bytes = RegularFile::ReadAll(path, TitleSound::kMaxFileBytes);
    if (!bytes || bytes->empty()) return {};
    const std::string directory = CacheDirectory();
    if (directory.empty()) return DecodeTitleSound(bytes->data(), bytes->size(), rate);
    const uint64_t sum = Sum(bytes->data(), bytes->size());
    const std::string entry = EntryPath(directory, sum, bytes->size(), rate);
    std::vector<int16_t> sound = ReadEntry(entry, sum, bytes->size(), rate);
    if (!sound.empty()) return sound;
    sound = DecodeTitleSound(bytes->data(), bytes->size(), rate);
    // What SDL cannot read is not kept: it is refused again each time.
    if (!sound.empty()) WriteEntry(directory, entry, sum, bytes->size(), rate, sound);
    return sound;
}
