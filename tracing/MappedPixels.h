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

// count pixels from `from` to `to`, or of one colour; streamed (past the
// caches) when `stream`. After streamed writes, Fence() before anyone
// reads the target.
void CopyRow(uint32_t* to, const uint32_t* from, size_t count, bool stream);
void FillRow(uint32_t* to, uint32_t colour, size_t count, bool stream);
void Fence();

// True when every pixel of the image is this colour (what it is is set).
bool Uniform(const QImage& image, uint32_t* colour);

}  // namespace MappedPixels
