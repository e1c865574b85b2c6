// Rows copied and filled, streamed past the caches or not, hold exactly the
// pixels asked for and nothing beside them is touched, wherever the row
// starts in a line of memory and however long it is: the streamed lines,
// the part lines before and after them, and rows too short for a whole line.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tracing/MappedPixels.h"

namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

struct Buffer {
    // Room for a row of up to 600 pixels at any of the 16 pixel offsets in a
    // line of memory, with a pixel either side.
    std::vector<uint32_t> storage = std::vector<uint32_t>(600 + 64, kUntouched);
    // The pixel at offset pixels past a line's start.
    uint32_t* At(int offset)
    {
        auto address = reinterpret_cast<uintptr_t>(storage.data() + 16);
        address = (address + 63) & ~uintptr_t{63};
        return reinterpret_cast<uint32_t*>(address) + offset;
    }
};

const size_t kCounts[] = {0, 1, 3, 15, 16, 17, 31, 32, 33, 47, 48, 63, 100, 257, 513};

TEST(MappedPixels, RowsHoldWhatWasAskedAtEveryAlignmentAndLength)
{
    std::vector<uint32_t> source(600);
    for (size_t i = 0; i < source.size(); ++i) source[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    for (const bool stream : {false, true})
        for (int offset = 0; offset < 16; ++offset)
            for (const size_t count : kCounts)
                for (const bool fill : {false, true}) {
                    Buffer b;
                    uint32_t* const to = b.At(offset);
                    if (fill)
                        MappedPixels::FillRow(to, 0xFF123456u, count, stream);
                    else
                        MappedPixels::CopyRow(to, source.data() + 5, count, stream);
                    MappedPixels::Fence();
                    SCOPED_TRACE(::testing::Message() << (fill ? "fill" : "copy") << (stream ? " streamed" : "")
                                                      << " at " << offset << ", " << count << " pixels");
                    ASSERT_EQ(to[-1], kUntouched) << "before the row";
                    ASSERT_EQ(to[count], kUntouched) << "after the row";
                    for (size_t j = 0; j < count; ++j)
                        ASSERT_EQ(to[j], fill ? 0xFF123456u : source[5 + j]) << "pixel " << j;
                }
}

}  // namespace
