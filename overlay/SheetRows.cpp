/*
 * Turns rows of colour numbers into pixels: number 0 keeps the pixel under, another takes its
 * palette colour. Lay and Merge build the numbers in ordinary memory, Compose writes pixels from
 * them, and Copy serves rows without any. The vector versions share one shape, a plain head up to
 * the output's alignment, streamed blocks, then a plain tail, so a row may have any length.
 * Streamed stores are weakly ordered, so the writing thread calls Finish after its last row.
 */
#include "overlay/SheetRows.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define VELMORA_SHEET_X86 1
#else
#define VELMORA_SHEET_X86 0
#endif

namespace SheetRows {

namespace {

// The opaque bits go only onto the pixel under; a palette colour is written as it stands, so its
// alpha must already be set.
inline uint32_t Pixel(uint32_t under, uint8_t index, const Palette& palette, uint32_t opaque)
{
    return index ? palette.colour[index] : under | opaque;
}

void ComposePlain(uint32_t* out, const uint32_t* under, const uint8_t* index, int n, const Palette& palette,
                  uint32_t opaque)
{
    for (int j = 0; j < n; ++j) out[j] = Pixel(under[j], index[j], palette, opaque);
}

void CopyPlain(uint32_t* out, const uint32_t* under, int n, uint32_t opaque)
{
    if (!opaque) {
        // With nothing to or in, a row written onto itself is already done; memmove allows rows
        // that overlap in part.
        if (out != under) std::memmove(out, under, static_cast<size_t>(n) * 4);
        return;
    }
    for (int j = 0; j < n; ++j) out[j] = under[j] | opaque;
}

#if VELMORA_SHEET_X86
// Pixels up to the first whole block of the output, which streaming stores
// need aligned.
inline int Head(const uint32_t* out, int n, int bytes)
{
    // Counts in whole pixels, so out must lie on a 4-byte boundary. An address 8 bytes past a
    // 32-byte boundary gives (32 - 8) / 4 = 6 pixels; a row shorter than that is left wholly to
    // the plain code.
    const int misaligned = static_cast<int>(reinterpret_cast<uintptr_t>(out) & static_cast<uintptr_t>(bytes - 1));
    const int head = misaligned ? (bytes - misaligned) / 4 : 0;
    return head < n ? head : n;
}

// The capture is read once: asked for ahead, past the caches that the
// grid's lines and the rows' colour numbers are kept in.
constexpr int kAhead = 256;
// 256 pixels are 1024 bytes. Near a row's end this points past it, which a prefetch allows, being
// a hint that does not fault.
inline void Ahead(const uint32_t* under) { _mm_prefetch(reinterpret_cast<const char*>(under + kAhead), _MM_HINT_NTA); }

inline __m128i ColoursSse2(__m128i k, const Palette& palette)
{
    // Each number in use is compared in turn. At most one comparison matches a lane, so or-ing the
    // masked colours gives just that colour, and a lane of 0 stays 0.
    __m128i colour = _mm_setzero_si128();
    for (int c = 1; c <= palette.count; ++c) {
        const __m128i m = _mm_cmpeq_epi32(k, _mm_set1_epi32(c));
        colour = _mm_or_si128(colour, _mm_and_si128(m, _mm_set1_epi32(static_cast<int>(palette.colour[c]))));
    }
    return colour;
}

void ComposeSse2(uint32_t* out, const uint32_t* under, const uint8_t* index, int n, const Palette& palette,
                 uint32_t opaque)
{
    int j = Head(out, n, 16);
    ComposePlain(out, under, index, j, palette, opaque);
    const __m128i zero = _mm_setzero_si128();
    const __m128i o = _mm_set1_epi32(static_cast<int>(opaque));
    for (; j + 4 <= n; j += 4) {
        if (!(j & 15)) Ahead(under + j);
        // Exactly four bytes are read, so the numbers need no room past n. Bytes 3 0 0 1 widen to
        // the 32-bit lanes 3, 0, 0, 1.
        int32_t four;
        std::memcpy(&four, index + j, 4);
        const __m128i k = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
        const __m128i u = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(under + j)), o);
        const __m128i keep = _mm_cmpeq_epi32(k, zero);
        const __m128i v = _mm_or_si128(_mm_and_si128(keep, u), _mm_andnot_si128(keep, ColoursSse2(k, palette)));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + j), v);
    }
    ComposePlain(out + j, under + j, index + j, n - j, palette, opaque);
}

void CopySse2(uint32_t* out, const uint32_t* under, int n, uint32_t opaque)
{
    int j = Head(out, n, 16);
    CopyPlain(out, under, j, opaque);
    const __m128i o = _mm_set1_epi32(static_cast<int>(opaque));
    for (; j + 4 <= n; j += 4) {
        if (!(j & 15)) Ahead(under + j);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + j),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(under + j)), o));
    }
    CopyPlain(out + j, under + j, n - j, opaque);
}

// Eight pixels a step: the colour numbers widened to one a lane pick the
// colours out of the palette in one permutation.
__attribute__((target("avx2"))) inline __m256i EightAvx2(const uint32_t* under, const uint8_t* index, __m256i palette,
                                                        __m256i o)
{
    const __m256i k = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(index)));
    // The palette's eight entries, 0 included, fill one register, so a lane's number is the index
    // itself. Only its low three bits count here, while the plain code indexes with the whole
    // byte, so kOver must be off by now.
    const __m256i colour = _mm256_permutevar8x32_epi32(palette, k);
    const __m256i u = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(under)), o);
    return _mm256_blendv_epi8(colour, u, _mm256_cmpeq_epi32(k, _mm256_setzero_si256()));
}

__attribute__((target("avx2"))) void ComposeAvx2(uint32_t* out, const uint32_t* under, const uint8_t* index, int n,
                                                 const Palette& palette, uint32_t opaque)
{
    int j = Head(out, n, 32);
    ComposePlain(out, under, index, j, palette, opaque);
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(palette.colour.data()));
    const __m256i o = _mm256_set1_epi32(static_cast<int>(opaque));
    // A whole cache line a step, so that the stores leave it in one.
    for (; j + 16 <= n; j += 16) {
        Ahead(under + j);
        const __m256i a = EightAvx2(under + j, index + j, p, o);
        const __m256i b = EightAvx2(under + j + 8, index + j + 8, p, o);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + j), a);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + j + 8), b);
    }
    for (; j + 8 <= n; j += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(out + j), EightAvx2(under + j, index + j, p, o));
    ComposePlain(out + j, under + j, index + j, n - j, palette, opaque);
}

__attribute__((target("avx2"))) void CopyAvx2(uint32_t* out, const uint32_t* under, int n, uint32_t opaque)
{
    int j = Head(out, n, 32);
    CopyPlain(out, under, j, opaque);
    const __m256i o = _mm256_set1_epi32(static_cast<int>(opaque));
    for (; j + 16 <= n; j += 16) {
        Ahead(under + j);
        const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + j)), o);
        const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + j + 8)), o);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + j), a);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + j + 8), b);
    }
    CopyPlain(out + j, under + j, n - j, opaque);
}

bool HasAvx2()
{
    // Asked of the processor once; a local static is initialized thread-safely, so several bands
    // may arrive here together.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

bool Available(Path path)
{
#if VELMORA_SHEET_X86
    return path != Path::Avx2 || HasAvx2();
#else
    return path == Path::Plain;
#endif
}

Path Best()
{
    if (Available(Path::Avx2)) return Path::Avx2;
    if (Available(Path::Sse2)) return Path::Sse2;
    return Path::Plain;
}

void Compose(Path path, uint32_t* out, const uint32_t* under, const uint8_t* index, int n, const Palette& palette,
             uint32_t opaque)
{
#if VELMORA_SHEET_X86
    // AVX2 asked for on a processor without it falls to SSE2 instead of stopping on an illegal
    // instruction.
    if (path == Path::Avx2 && HasAvx2()) return ComposeAvx2(out, under, index, n, palette, opaque);
    if (path != Path::Plain) return ComposeSse2(out, under, index, n, palette, opaque);
#endif
    (void)path;
    ComposePlain(out, under, index, n, palette, opaque);
}

void Copy(Path path, uint32_t* out, const uint32_t* under, int n, uint32_t opaque)
{
#if VELMORA_SHEET_X86
    if (path == Path::Avx2 && HasAvx2()) return CopyAvx2(out, under, n, opaque);
    if (path != Path::Plain) return CopySse2(out, under, n, opaque);
#endif
    (void)path;
    CopyPlain(out, under, n, opaque);
}

// A cell laid later wins over an earlier one. The vector steps rewrite bytes under the cell's
// zeros too, so the row needs room for all n.
void Lay(uint8_t* row, const uint8_t* cell, int n)
{
    int j = 0;
#if VELMORA_SHEET_X86
    const __m128i zero = _mm_setzero_si128();
    for (; j + 16 <= n; j += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + j));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
        // Where the cell's byte is 0 the mask is all ones and the row's byte stays: cell 0 2 over
        // row 5 5 gives 5 2.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + j), _mm_or_si128(c, _mm_and_si128(_mm_cmpeq_epi8(c, zero), r)));
    }
#endif
    for (; j < n; ++j)
        if (cell[j]) row[j] = cell[j];
}

// With a 0x82 and b 3 the result is 2, as a's cell lies over; with a 2 and b 3 it is 3; with a 2
// and b 0 it is 2. Each block of both inputs is loaded before its result is stored, which lets out
// be either.
void Merge(uint8_t* out, const uint8_t* a, const uint8_t* b, int n)
{
    int j = 0;
#if VELMORA_SHEET_X86
    const __m128i zero = _mm_setzero_si128();
    const __m128i number = _mm_set1_epi8(static_cast<char>(~kOver));
    for (; j + 16 <= n; j += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
        // b's where a's has no kOver (its top bit) and b's is not 0.
        const __m128i keepA = _mm_or_si128(_mm_cmplt_epi8(x, zero), _mm_cmpeq_epi8(y, zero));
        const __m128i v = _mm_or_si128(_mm_and_si128(keepA, x), _mm_andnot_si128(keepA, y));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_and_si128(v, number));
    }
#endif
    for (; j < n; ++j) out[j] = static_cast<uint8_t>(((a[j] & kOver) || !b[j] ? a[j] : b[j]) & ~kOver);
}

void Finish()
{
#if VELMORA_SHEET_X86
    // Without the fence, streamed stores could become visible after later ordinary ones, such as
    // those that tell a joining thread this one is done.
    _mm_sfence();
#endif
}

}  // namespace SheetRows
