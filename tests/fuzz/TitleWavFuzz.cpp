// The title sound from its bytes to the samples mixed into the output: a
// file whose chunks claim more than it holds never reaches SDL's reader,
// no block SDL takes is far larger than the file, and the converted sound
// stays within its bound.
#include <SDL.h>

#include <atomic>

#include "FuzzSupport.h"
#include "audio/SdlAudio.h"
#include "audio/TitleSound.h"

namespace {

std::atomic<size_t> g_largest{0};
SDL_malloc_func g_malloc;
SDL_calloc_func g_calloc;
SDL_realloc_func g_realloc;
SDL_free_func g_free;

void Note(size_t n)
{
    size_t seen = g_largest.load();
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Counting in front of SDL's own allocator, for the whole run.
    SDL_GetMemoryFunctions(&g_malloc, &g_calloc, &g_realloc, &g_free);
    SDL_SetMemoryFunctions(
        [](size_t n) -> void* {
            Note(n);
            return g_malloc(n);
        },
        [](size_t n, size_t each) -> void* {
            Note(n * each);
            return g_calloc(n, each);
        },
        [](void* p, size_t n) -> void* {
            Note(n);
            return g_realloc(p, n);
        },
        [](void* p) { g_free(p); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_largest = 0;
    const bool fits = WaveChunksFitTheFile(data, size);
    const std::vector<int16_t> sound = DecodeTitleSound(data, size, SdlAudio::kRate);
    if (!fits) {
        FUZZ_CHECK(sound.empty());
        // Refused before SDL saw it: nothing allocated for it at all.
        FUZZ_CHECK(g_largest == 0);
        return 0;
    }
    // SDL's decoders expand compressed samples (4-bit ADPCM to 16 bits,
    // 8-bit to 16), never beyond a small multiple of the file; its
    // resampler adds a padding block that grows with the ratio of the
    // rates, up to a few hundred kilobytes at the highest rate taken.
    FUZZ_CHECK(g_largest <= 16 * size + (size_t{4} << 20));
    FUZZ_CHECK(sound.size() * 2 <= static_cast<size_t>(TitleSound::kMaxConversionBytes));
    return 0;
}
