/*
 * Stores a square tile of 32-bit pixels in a form chosen by its content and gives rows of it back.
 * Pack goes over a workspace, collecting one grey byte per pixel and a list of runs for pixels
 * that are not opaque grey. It then keeps a single colour, the greys with their runs, or, when the
 * runs do not fit, the plain pixels. Row rebuilds a stretch of one row from whichever form is
 * held, and Unpack calls it for the whole tile. Row reads the block in the layout Pack wrote, so
 * the two must change together.
 */
#include "tracing/PackedTile.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kGreyBytes = PackedTile::kSize * PackedTile::kSize;
// The grey of every pixel, then where each row's runs start, then the runs
// (aligned for their colours).
constexpr size_t kRowStartBytes = (PackedTile::kSize + 1) * sizeof(uint16_t) + 2;
constexpr size_t kFullBytes = kGreyBytes * 4;

// out[j] = the grey of level grey[j], for j < count.
void GreyRow(uint32_t* out, const uint8_t* grey, int count)
{
    int j = 0;
#if defined(__SSE2__)
    // Doubling bytes and then 16-bit pairs repeats each grey four times, and the OR turns the top
    // copy into full alpha: 0x5A becomes 0x5A5A5A5A, then 0xFF5A5A5A.
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; j + 16 <= count; j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + j));
        const __m128i lo = _mm_unpacklo_epi8(v, v), hi = _mm_unpackhi_epi8(v, v);
        auto* o = reinterpret_cast<__m128i*>(out + j);
        _mm_storeu_si128(o, _mm_or_si128(_mm_unpacklo_epi16(lo, lo), alpha));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_unpackhi_epi16(lo, lo), alpha));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_unpacklo_epi16(hi, hi), alpha));
        _mm_storeu_si128(o + 3, _mm_or_si128(_mm_unpackhi_epi16(hi, hi), alpha));
    }
#endif
    // Takes the last pixels that do not fill a group of sixteen, or the entire row where SSE2 is
    // not compiled in.
    for (; j < count; ++j) out[j] = GreyPixel(grey[j]);
}

#if defined(__x86_64__) && !defined(VELMORA_PIXELS_NO_AVX2)
#define VELMORA_GREY_AVX2 1
// Sixteen greys a step: each byte spread over the three colours of its
// pixel by one shuffle of the sixteen, copied into both halves.
__attribute__((target("avx2"))) void GreyRowAvx2(uint32_t* out, const uint8_t* grey, int count)
{
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // The shuffle cannot reach across the 128-bit halves, hence the copy in both. An index of -1
    // yields a zero byte, which the alpha then fills.
    const __m256i first = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1,  //
                                           4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
    const __m256i second = _mm256_setr_epi8(8, 8, 8, -1, 9, 9, 9, -1, 10, 10, 10, -1, 11, 11, 11, -1,  //
                                            12, 12, 12, -1, 13, 13, 13, -1, 14, 14, 14, -1, 15, 15, 15, -1);
    int j = 0;
    for (; j + 16 <= count; j += 16) {
        const __m256i v = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + j)));
        auto* o = reinterpret_cast<__m256i*>(out + j);
        _mm256_storeu_si256(o, _mm256_or_si256(_mm256_shuffle_epi8(v, first), alpha));
        _mm256_storeu_si256(o + 1, _mm256_or_si256(_mm256_shuffle_epi8(v, second), alpha));
    }
    for (; j < count; ++j) out[j] = GreyPixel(grey[j]);
}
#else
#define VELMORA_GREY_AVX2 0
#endif

}  // namespace

// Room for the plain pixels and, beside them, for the longest Grey form, so Pack can build that
// form without checking space for anything but the run count.
PackedTile::Workspace::Workspace() : m_block(kFullBytes + kGreyBytes + kRowStartBytes + kMaxRuns * sizeof(Run)) {}

// Builds the Grey form in the workspace's scratch area, already laid out as in the block, and
// decides the form only at the end. The scratch is overwritten although the workspace is const, so
// two threads must not pack from the same one at once.
void PackedTile::Pack(const Workspace& work)
{
    const uint32_t* const pixels = work.Pixels();
    uint8_t* const grey = work.Grey();
    auto* const rowStart = reinterpret_cast<uint16_t*>(grey + kGreyBytes);
    Run* const runs = reinterpret_cast<Run*>(grey + kGreyBytes + kRowStartBytes);
    const uint32_t first = pixels[0];
    uint32_t differs = 0;
    int count = 0;
    bool full = false;
    // A pixel that is not the grey of its low byte: on the run before it
    // if that is of its colour and ends beside it (so in this row).
    const auto other = [&](int x, uint32_t p) {
        if (count > 0 && runs[count - 1].colour == p && runs[count - 1].x + runs[count - 1].count == x) {
            ++runs[count - 1].count;
        } else if (count == kMaxRuns) {
            // No room for another run: the row is finished, but the loop over the rows then stops,
            // leaving the greys and row starts below it unset. Only the Full form may be used
            // after that.
            full = true;
        } else {
            runs[count++] = {static_cast<uint16_t>(x), 1, p};
        }
    };
    for (int y = 0; y < kSize && !full; ++y) {
        const uint32_t* row = pixels + y * Workspace::kStride;
        uint8_t* g = grey + y * kSize;
        rowStart[y] = static_cast<uint16_t>(count);
        int x = 0;
#if defined(__SSE2__)
        const __m128i low = _mm_set1_epi32(0xFF);
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i f = _mm_set1_epi32(static_cast<int>(first));
        __m128i diff = _mm_setzero_si128();
        for (; x + 16 <= kSize; x += 16) {
            __m128i v[4], k[4];
            int grey4 = 0;
            for (int i = 0; i < 4; ++i) {
                v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4 * i));
                k[i] = _mm_and_si128(v[i], low);
                const __m128i e = _mm_or_si128(
                    _mm_or_si128(k[i], _mm_slli_epi32(k[i], 8)), _mm_or_si128(_mm_slli_epi32(k[i], 16), alpha));
                // One bit per pixel, set where the pixel equals its low byte repeated under full
                // alpha. 0xFF5A5A5A passes; 0xFF5A5A5B is compared with 0xFF5B5B5B and fails, as
                // does a grey with another alpha.
                grey4 |= _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v[i], e))) << (4 * i);
                diff = _mm_or_si128(diff, _mm_xor_si128(v[i], f));
            }
            // The values are at most 255, so neither saturating pack alters them. Pixels that
            // failed the grey test store their low byte too, which Row paints over with the run's
            // colour.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x),
                             _mm_packus_epi16(_mm_packs_epi32(k[0], k[1]), _mm_packs_epi32(k[2], k[3])));
            if (grey4 != 0xFFFF)
                for (int i = 0; i < 16; ++i)
                    if (!(grey4 & (1 << i))) other(x + i, row[x + i]);
        }
        // Only zero or not zero matters in differs: the mask is 0xFFFF when no byte differed from
        // the first pixel, and the XOR makes that 0.
        differs |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) ^ 0xFFFF);
#endif
        for (; x < kSize; ++x) {
            const uint32_t p = row[x];
            differs |= p ^ first;
            g[x] = static_cast<uint8_t>(p);
            if (p != GreyPixel(p & 0xFF)) other(x, p);
        }
    }
    // The extra entry closes the last row, so Row can take start[y + 1] for every y. The cast
    // needs kMaxRuns to fit in 16 bits.
    rowStart[kSize] = static_cast<uint16_t>(count);

    // A scan that stopped early has not compared the remaining rows, so differs counts only when
    // full is unset. The single colour need not be a grey.
    if (!full && differs == 0) {
        m_form = Form::Uniform;
        m_colour = first;
        // The colour alone is enough for Row here, so the pixel memory is given up.
        m_block = MappedPixels::Block();
    } else if (!full) {
        m_form = Form::Grey;
        const size_t bytes = kGreyBytes + kRowStartBytes + static_cast<size_t>(count) * sizeof(Run);
        // A block is reused when it is large enough and less than 4096 bytes too large: for 20000
        // bytes needed, sizes from 20000 to 24095 stay.
        if (m_block.Size() < bytes || m_block.Size() >= bytes + 4096) m_block = MappedPixels::Block(bytes);
        std::memcpy(m_block.Data(), grey, bytes);
    } else {
        m_form = Form::Full;
        if (m_block.Size() != kFullBytes) m_block = MappedPixels::Block(kFullBytes);
        std::memcpy(m_block.Data(), pixels, kFullBytes);
    }
}

void PackedTile::Unpack(Workspace& work) const
{
    for (int y = 0; y < kSize; ++y) Row(work.Pixels() + y * Workspace::kStride, 0, y, kSize);
}

// Writes pixels x to x + count - 1 of row y, starting at out[0]. The range is not checked and must
// lie inside the tile. An Empty tile leaves out as it was.
void PackedTile::Row(uint32_t* out, int x, int y, int count) const
{
    switch (m_form) {
    case Form::Empty:
        return;
    case Form::Uniform:
        MappedPixels::FillRow(out, m_colour, static_cast<size_t>(count), false);
        return;
    case Form::Full:
        std::memcpy(out, reinterpret_cast<const uint32_t*>(m_block.Data()) + y * kSize + x,
                    static_cast<size_t>(count) * 4);
        return;
    case Form::Grey:
        break;
    }
#if VELMORA_GREY_AVX2
    // GreyRowAvx2 is compiled for AVX2 whatever the rest of the program targets, so the processor
    // has to be asked before the call.
    if (MappedPixels::HasAvx2())
        GreyRowAvx2(out, Grey() + y * kSize + x, count);
    else
#endif
        GreyRow(out, Grey() + y * kSize + x, count);
    const uint16_t* start = RowStart();
    const Run* runs = Runs();
    const int end = x + count;
    for (int i = start[y]; i < start[y + 1]; ++i) {
        const Run& r = runs[i];
        // Runs of a row were recorded from left to right, so none after this one can reach the
        // stretch.
        if (r.x >= end) break;
        // Clips the run to the stretch. With x 10 and count 20, a run of 10 from 5 fills out[0] to
        // out[4]. A run of 3 from 2 gives from 10 and to 5, a negative length that fails the test
        // for eight and leaves the loop without a step.
        const int from = r.x > x ? r.x : x;
        const int to = r.x + r.count < end ? r.x + r.count : end;
        if (to - from >= 8)
            MappedPixels::FillRow(out + (from - x), r.colour, static_cast<size_t>(to - from), false);
        else
            for (int j = from; j < to; ++j) out[j - x] = r.colour;
    }
}

void PackedTile::Prefetch(int x, int y, int count) const
{
    // A caller may ask for the row past the bottom edge; there is nothing to fetch then.
    if (y >= kSize) return;
    // Both loops step 64 bytes, a usual cache line: 64 greys of one byte or 16 pixels of four.
    if (m_form == Form::Grey)
        for (int j = 0; j < count; j += 64) __builtin_prefetch(Grey() + y * kSize + x + j);
    else if (m_form == Form::Full)
        for (int j = 0; j < count; j += 16) __builtin_prefetch(reinterpret_cast<const uint32_t*>(m_block.Data()) + y * kSize + x + j);
}
