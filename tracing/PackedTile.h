#pragma once
// A square of the sheet's cached pixels, kept in as few bytes as give it
// back exactly. Nearly every pixel of a sheet is a grey (white paper, the
// models' greys, black ink and its soft edge: all 256 of them in a tile
// that holds ink), so a tile keeps one byte a pixel, its grey, and the few
// pixels of any other colour (desk, rules, ink over a rule) as runs of one
// colour along a row. Copying such a tile out reads a quarter of the bytes
// of its full pixels, and a repaint of a whole view is bound by reading
// memory. A tile of one colour keeps only that colour; one with too many
// runs keeps its full pixels.
#include <cstddef>
#include <cstdint>

#include "tracing/MappedPixels.h"

class PackedTile {
public:
    static constexpr int kSize = 256;  // pixels a side
    // Runs of other colours a tile may keep before its full pixels are
    // fewer bytes to read.
    static constexpr int kMaxRuns = 8192;

    enum class Form { Empty, Uniform, Grey, Full };

    // Where the painting threads put a tile together: its full pixels,
    // which a painter draws into, and what packing them takes. One for each
    // thread, used for tile after tile, so that it stays in that
    // processor's caches and costs no fresh pages.
    class Workspace {
    public:
        Workspace();
        uint32_t* Pixels() const { return reinterpret_cast<uint32_t*>(m_block.Data()); }
        static constexpr int kStride = kSize;  // pixels

    private:
        friend class PackedTile;
        uint8_t* Grey() const { return m_block.Data() + kSize * kSize * 4; }
        MappedPixels::Block m_block;
    };

    // The workspace's pixels, packed.
    void Pack(const Workspace& work);
    // Its pixels back into the workspace.
    void Unpack(Workspace& work) const;
    // Pixels x .. x + count - 1 of row y into out.
    void Row(uint32_t* out, int x, int y, int count) const;

    Form GetForm() const { return m_form; }
    bool IsUniform() const { return m_form == Form::Uniform; }
    uint32_t Colour() const { return m_colour; }
    // Of the system's memory.
    size_t Bytes() const { return m_block.Size(); }
    // What the next band of rows will read, asked for ahead.
    void Prefetch(int x, int y, int count) const;

private:
    struct Run {
        uint16_t x;
        uint16_t count;
        uint32_t colour;
    };
    const uint8_t* Grey() const { return m_block.Data(); }
    // The runs of row y are runs()[rowStart()[y] .. rowStart()[y + 1]).
    const uint16_t* RowStart() const { return reinterpret_cast<const uint16_t*>(m_block.Data() + kSize * kSize); }
    const Run* Runs() const
    {
        return reinterpret_cast<const Run*>(m_block.Data() + kSize * kSize + (kSize + 1) * sizeof(uint16_t) + 2);
    }

    Form m_form = Form::Empty;
    uint32_t m_colour = 0;
    MappedPixels::Block m_block;
};

// The opaque grey of level v, as an RGB32 pixel.
inline constexpr uint32_t GreyPixel(uint32_t v) { return 0xFF000000u | v * 0x010101u; }
