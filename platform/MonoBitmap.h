#pragma once
// A monochrome bitmap as its bits are read out of a black-on-white resource:
// rows from the top, the leftmost pixel in the most significant bit,
// 1 = paper (white), 0 = ink (black). Rows are padded to whole 16-bit words,
// the row layout of a monochrome device bitmap.
#include <cstddef>
#include <cstdint>
#include <vector>

struct MonoBitmap {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<uint8_t> bits;

    static int RowBytesFor(int width) { return ((width + 15) / 16) * 2; }

    bool IsNull() const { return width <= 0 || height <= 0 || bits.empty(); }

    // Ink at (x, y); pixels outside the bitmap are paper.
    bool IsInk(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return (bits[static_cast<size_t>(y) * bytesPerRow + (x >> 3)] & (0x80 >> (x & 7))) == 0;
    }

    // An all-paper bitmap of the given size.
    static MonoBitmap Blank(int w, int h) {
        MonoBitmap b;
        b.width = w;
        b.height = h;
        b.bytesPerRow = RowBytesFor(w);
        b.bits.assign(static_cast<size_t>(b.bytesPerRow) * h, 0xFF);
        return b;
    }
    void SetInk(int x, int y, bool ink) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t& byte = bits[static_cast<size_t>(y) * bytesPerRow + (x >> 3)];
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        byte = ink ? static_cast<uint8_t>(byte & ~mask) : static_cast<uint8_t>(byte | mask);
    }
};
