#pragma once
// BMP files written byte by byte, so a test can say exactly what each
// header field holds, including fields that lie.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fixture {

inline void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
inline void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

struct Bmp {
    uint32_t headerSize = 40;   // 40, 12, or any other value
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> table;  // 0xRRGGBB, written as the header kind wants
    std::vector<uint8_t> rows;    // pixel rows as stored, bottom row first
};

// Bytes after the 14-byte file header.
inline std::vector<uint8_t> Packed(const Bmp& b)
{
    std::vector<uint8_t> v;
    Put32(v, b.headerSize);
    if (b.headerSize == 12) {
        Put16(v, static_cast<uint32_t>(b.width));
        Put16(v, static_cast<uint32_t>(b.height));
        Put16(v, 1);
        Put16(v, b.bits);
    } else {
        Put32(v, static_cast<uint32_t>(b.width));
        Put32(v, static_cast<uint32_t>(b.height));
        Put16(v, 1);
        Put16(v, b.bits);
        Put32(v, b.compression);
        Put32(v, static_cast<uint32_t>(b.rows.size()));
        Put32(v, 2835);
        Put32(v, 2835);
        Put32(v, b.coloursUsed);
        Put32(v, 0);
        // A longer header keeps its extra fields zero.
        while (v.size() < b.headerSize && v.size() < 4096) v.push_back(0);
    }
    for (uint32_t c : b.table) {
        v.push_back(static_cast<uint8_t>(c));
        v.push_back(static_cast<uint8_t>(c >> 8));
        v.push_back(static_cast<uint8_t>(c >> 16));
        if (b.headerSize != 12) v.push_back(0);
    }
    v.insert(v.end(), b.rows.begin(), b.rows.end());
    return v;
}

// The whole file, with a file header whose pixel offset is right.
inline std::vector<uint8_t> File(const Bmp& b)
{
    const std::vector<uint8_t> packed = Packed(b);
    const uint32_t tableBytes = static_cast<uint32_t>(b.table.size()) * (b.headerSize == 12 ? 3 : 4);
    std::vector<uint8_t> v{'B', 'M'};
    Put32(v, static_cast<uint32_t>(14 + packed.size()));
    Put32(v, 0);
    Put32(v, 14 + b.headerSize + tableBytes);
    v.insert(v.end(), packed.begin(), packed.end());
    return v;
}

inline int RowBytes(int width, int bits) { return (width * bits + 31) / 32 * 4; }

// A 24-bit picture whose pixel (x, y), counted from the top, is colour(x, y).
template <class F>
Bmp TrueColour(int width, int height, F colour)
{
    Bmp b;
    b.width = width;
    b.height = height;
    b.bits = 24;
    const int stride = RowBytes(width, 24);
    b.rows.assign(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.rows.data() + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            row[3 * x] = static_cast<uint8_t>(c);
            row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    return b;
}

// An 8-bit picture whose pixel (x, y), counted from the top, is index(x, y).
template <class F>
Bmp Indexed8(int width, int height, std::vector<uint32_t> table, F index)
{
    Bmp b;
    b.width = width;
    b.height = height;
    b.bits = 8;
    b.table = std::move(table);
    const int stride = RowBytes(width, 8);
    b.rows.assign(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.rows[static_cast<size_t>(height - 1 - y) * stride + x] = static_cast<uint8_t>(index(x, y));
    return b;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fixture
