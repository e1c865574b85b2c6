#include "audio/TitleSound.h"

#include <cstring>
#include <new>

#include "audio/SdlLibrary.h"
#include "core/RegularFile.h"

namespace {

// Reached only once the library is open (see DecodeTitleSound).
const SdlLibrary& S() { return *Sdl(); }

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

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

std::vector<int16_t> LoadTitleSound(const std::string& path, int rate)
{
    const auto bytes = RegularFile::ReadAll(path, TitleSound::kMaxFileBytes);
    if (!bytes || bytes->empty()) return {};
    return DecodeTitleSound(bytes->data(), bytes->size(), rate);
}
