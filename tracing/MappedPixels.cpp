#include "tracing/MappedPixels.h"

#include <sys/mman.h>

#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 where the processor running the program has it, unless the build
// asks for SSE2 alone (a test build does, to check that path).
#if defined(__x86_64__) && !defined(VELMORA_PIXELS_NO_AVX2)
#include <immintrin.h>
#define VELMORA_PIXELS_AVX2 1
#else
#define VELMORA_PIXELS_AVX2 0
#endif

namespace MappedPixels {

namespace {

// The mapping's first bytes hold its length, for the unmapping; the
// pixels start after them, aligned for the widest stores.
constexpr size_t kHeader = 64;

void Unmap(void* mapping)
{
    size_t length = 0;
    std::memcpy(&length, mapping, sizeof length);
    munmap(mapping, length);
}

}  // namespace

QImage Image(int width, int height)
{
    if (width <= 0 || height <= 0) return {};
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t length = kHeader + stride * static_cast<size_t>(height);
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return QImage(width, height, QImage::Format_RGB32);
    std::memcpy(mapping, &length, sizeof length);
    return QImage(static_cast<uchar*>(mapping) + kHeader, width, height, static_cast<qsizetype>(stride),
                  QImage::Format_RGB32, &Unmap, mapping);
}

Block::Block(size_t bytes)
{
    if (bytes == 0) return;
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    m_size = (bytes + page - 1) / page * page;
    void* mapping = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED) {
        m_data = static_cast<uint8_t*>(mapping);
        m_mapped = true;
    } else {
        m_data = static_cast<uint8_t*>(::operator new(m_size, std::align_val_t(64)));
    }
}

Block::~Block()
{
    if (!m_data) return;
    if (m_mapped)
        munmap(m_data, m_size);
    else
        ::operator delete(m_data, std::align_val_t(64));
}

Block::Block(Block&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, false))
{
}

Block& Block::operator=(Block&& other) noexcept
{
    if (this != &other) {
        Block gone(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

namespace {

#if VELMORA_PIXELS_AVX2
__attribute__((target("avx2"))) void CopyLinesAvx2(uint32_t* to, const uint32_t* from, size_t lines)
{
    for (; lines; --lines, to += 16, from += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 8));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to), a);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to + 8), b);
    }
}

__attribute__((target("avx2"))) void FillLinesAvx2(uint32_t* to, uint32_t colour, size_t lines)
{
    const __m256i v = _mm256_set1_epi32(static_cast<int>(colour));
    for (; lines; --lines, to += 16) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to), v);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to + 8), v);
    }
}
#endif

#if defined(__SSE2__)
void CopyLinesSse2(uint32_t* to, const uint32_t* from, size_t lines)
{
    for (; lines; --lines, to += 16, from += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 4), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 8), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 12), d);
    }
}

void FillLinesSse2(uint32_t* to, uint32_t colour, size_t lines)
{
    const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
    for (; lines; --lines, to += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 4), v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 8), v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 12), v);
    }
}

// Pixels before the first whole line of memory at to (which the streaming
// stores start on), or -1 when to is not even a pixel's width aligned.
inline ptrdiff_t ToLine(const uint32_t* to)
{
    const auto address = reinterpret_cast<uintptr_t>(to);
    if (address & 3) return -1;
    return static_cast<ptrdiff_t>(((64 - (address & 63)) & 63) / 4);
}
#endif

}  // namespace

bool HasAvx2()
{
#if VELMORA_PIXELS_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// Streamed, whole lines of memory a time, and plain stores for the part
// lines at either end: a line written part by streaming stores and part
// through the caches is read in from memory and written twice.
void CopyRow(uint32_t* to, const uint32_t* from, size_t count, bool stream)
{
#if defined(__SSE2__)
    const ptrdiff_t head = stream ? ToLine(to) : -1;
    if (head >= 0 && count >= static_cast<size_t>(head) + 16) {
        std::memcpy(to, from, static_cast<size_t>(head) * 4);
        to += head, from += head, count -= static_cast<size_t>(head);
        const size_t lines = count / 16;
#if VELMORA_PIXELS_AVX2
        if (HasAvx2())
            CopyLinesAvx2(to, from, lines);
        else
#endif
            CopyLinesSse2(to, from, lines);
        to += lines * 16, from += lines * 16, count -= lines * 16;
    }
#else
    (void)stream;
#endif
    if (count) std::memcpy(to, from, count * 4);
}

void FillRow(uint32_t* to, uint32_t colour, size_t count, bool stream)
{
#if defined(__SSE2__)
    const ptrdiff_t head = stream ? ToLine(to) : -1;
    if (head >= 0 && count >= static_cast<size_t>(head) + 16) {
        for (ptrdiff_t j = 0; j < head; ++j) to[j] = colour;
        to += head, count -= static_cast<size_t>(head);
        const size_t lines = count / 16;
#if VELMORA_PIXELS_AVX2
        if (HasAvx2())
            FillLinesAvx2(to, colour, lines);
        else
#endif
            FillLinesSse2(to, colour, lines);
        to += lines * 16, count -= lines * 16;
    }
    if (count >= 4) {
        // Into the caches: four pixels a store (the compiler does not
        // vectorise this loop at the optimisation level the program uses).
        const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
        for (; count >= 4; count -= 4, to += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
    }
#else
    (void)stream;
#endif
    for (; count; --count) *to++ = colour;
}

void Fence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

bool Uniform(const QImage& image, uint32_t* colour)
{
    if (image.isNull() || image.depth() != 32) return false;
    const auto first = *reinterpret_cast<const uint32_t*>(image.constScanLine(0));
    // The sizes read once: a call to the library in the loop kept it from
    // being vectorised and cost a call a pixel.
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        uint32_t differs = 0;
        for (int x = 0; x < width; ++x) differs |= row[x] ^ first;
        if (differs) return false;
    }
    *colour = first;
    return true;
}

}  // namespace MappedPixels
