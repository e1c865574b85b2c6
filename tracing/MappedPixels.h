#pragma once
// Pixel buffers and row copies for the sheet's large pictures (the view's
// own image and the cached tiles).
//
// Their pixels are a mapping of their own rather than the allocator's: a
// window's worth of them is freed when the window closes, and memory in the
// allocator's pools would stay with the process (each thread that paints has
// pools of its own) where a mapping goes back to the system at once.
//
// Rows copied or filled in bulk, a whole view at a time, are written past
// the processor's caches: the picture is far larger than they are, and
// writing through them would first read every line of the target in.
#include <QImage>
#include <cstddef>
#include <cstdint>

namespace MappedPixels {

// An RGB32 image of its own mapping, freed with its last copy; a plain
// image when the mapping cannot be had. Never detached by the painting
// code, which only writes into images it owns alone.
QImage Image(int width, int height);

// Bytes of a mapping of their own, owned alone: the packed tiles and the
// painting threads' work space, which go back to the system with it.
class Block {
public:
    Block() = default;
    explicit Block(size_t bytes);
    ~Block();
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    uint8_t* Data() const { return m_data; }
    // What it holds of the system's memory: whole pages.
    size_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
};

// count pixels from `from` to `to`, or of one colour; streamed (past the
// caches) when `stream`. After streamed writes, Fence() before anyone
// reads the target.
void CopyRow(uint32_t* to, const uint32_t* from, size_t count, bool stream);
void FillRow(uint32_t* to, uint32_t colour, size_t count, bool stream);
void Fence();

// True when the processor running the program has AVX2 and the build may
// use it.
bool HasAvx2();

// True when every pixel of the image is this colour (what it is is set).
bool Uniform(const QImage& image, uint32_t* colour);

}  // namespace MappedPixels
