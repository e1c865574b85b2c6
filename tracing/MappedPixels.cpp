#include "tracing/MappedPixels.h"

#include <sys/mman.h>

#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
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

void CopyRow(uint32_t* to, const uint32_t* from, size_t count, bool stream)
{
#if defined(__SSE2__)
    if (stream && count >= 16) {
        // Plain stores up to the first 16-byte boundary of the target.
        while ((reinterpret_cast<uintptr_t>(to) & 15) != 0) {
            *to++ = *from++;
            --count;
        }
        for (; count >= 16; count -= 16, to += 16, from += 16) {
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
#else
    (void)stream;
#endif
    if (count) std::memcpy(to, from, count * 4);
}

void FillRow(uint32_t* to, uint32_t colour, size_t count, bool stream)
{
#if defined(__SSE2__)
    if (stream && count >= 16) {
        while ((reinterpret_cast<uintptr_t>(to) & 15) != 0) {
            *to++ = colour;
            --count;
        }
        const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
        for (; count >= 16; count -= 16, to += 16) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(to), v);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 4), v);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 8), v);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 12), v);
        }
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
