#pragma once
// The title sound: a WAV file read whole into memory, bounded by the file
// that holds it, checked, and only then handed to SDL's WAV reader and
// converted to the device's format. A header that claims more sound than
// the file holds is refused before SDL could allocate what it claims.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace TitleSound {
// A title sound is a few seconds; a file larger than this is refused
// before a byte of it is read.
inline constexpr int64_t kMaxFileBytes = int64_t{32} * 1024 * 1024;
// The most memory the conversion to the device's format may take.
inline constexpr int64_t kMaxConversionBytes = int64_t{128} * 1024 * 1024;
// The highest sample rate a sound card plays. SDL's resampler pads its work
// in proportion to the ratio of the rates, megabytes for a few bytes of a
// sound that claims millions of samples a second.
inline constexpr int kMaxSampleRate = 384000;
// The largest converted sound kept in the cache; a larger one is converted
// at each use, and a cache entry above it is not read.
inline constexpr int64_t kMaxCachedBytes = int64_t{8} * 1024 * 1024;
}  // namespace TitleSound

// True when the bytes are a RIFF WAVE file whose chunks, up to and
// including the data chunk, each lie within the bytes; false for anything
// else, a file without a data chunk included.
bool WaveChunksFitTheFile(const uint8_t* data, size_t size);

// Where converted sounds are kept between runs (the user's cache folder),
// or empty for none, as before it is set. With one, a file whose bytes
// were converted at the same rate before is taken from there and SDL is
// not opened to read it: the title's sound, played through the sound
// server, then needs no SDL at all. An entry is used only when its header,
// its length and the sums of both the source's bytes and its own samples
// agree; anything else is converted afresh and written anew, to a file of
// its own renamed into place, so that a reader sees an old entry or the
// new one whole.
void SetSoundCacheDirectory(const std::string& directory);

// The sound of a WAV file held in memory as 16-bit mono samples at `rate`;
// empty when the chunks do not fit the bytes, SDL cannot read it, its rate
// lies above TitleSound::kMaxSampleRate, or the conversion would take more
// than TitleSound::kMaxConversionBytes.
std::vector<int16_t> DecodeTitleSound(const uint8_t* data, size_t size, int rate);

// The same for a file: opened without blocking, and only a regular file of
// at most TitleSound::kMaxFileBytes; empty otherwise. Through the cache
// when one is set.
std::vector<int16_t> LoadTitleSound(const std::string& path, int rate);
