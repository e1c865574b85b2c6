// The stored form of a stroke: read back exactly, a few bytes a point, and
// refused whole when it is damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tracing/StrokeBlob.h"

namespace {

InkStroke PenStroke(int points)
{
    InkStroke s;
    s.tool = InkTool::Pen;
    s.width = 4.2f;
    s.started = 1767225600123;  // 2026-01-01
    for (int i = 0; i < points; ++i) {
        InkPoint p;
        p.x = static_cast<float>(900.0 - i * 0.7);
        p.y = static_cast<float>(48.0 + 20.0 * std::sin(i * 0.1));
        p.pressure = static_cast<float>(0.5 + 0.5 * std::sin(i * 0.05));
        p.t = static_cast<uint32_t>(i * 5);
        s.points.push_back(p);
    }
    return s;
}

}  // namespace

TEST(StrokeBlob, ReadsBackWhatItStoresWithinItsPrecision)
{
    InkStroke mouse;
    mouse.tool = InkTool::Mouse;
    mouse.width = 2.8f;
    mouse.started = -5;  // before 1970: kept, not turned into a huge number
    mouse.points = {{-3.25f, 1000.5f, 1.0f, 0}, {1e6f, -1e6f, 0.0f, 4000000000u}};
    const InkStroke cases[] = {PenStroke(1), PenStroke(40), PenStroke(20000), mouse};
    for (const InkStroke& stroke : cases) {
        const std::vector<uint8_t> blob = StrokeBlob::Encode(stroke);
        const std::optional<InkStroke> back = StrokeBlob::Decode(blob);
        ASSERT_TRUE(back) << stroke.points.size() << " points";
        EXPECT_EQ(back->tool, stroke.tool);
        EXPECT_EQ(back->width, stroke.width);
        EXPECT_EQ(back->started, stroke.started);
        ASSERT_EQ(back->points.size(), stroke.points.size());
        for (size_t i = 0; i < stroke.points.size(); ++i) {
            EXPECT_NEAR(back->points[i].x, stroke.points[i].x, 0.5 / StrokeBlob::kPositionScale + 1e-3);
            EXPECT_NEAR(back->points[i].y, stroke.points[i].y, 0.5 / StrokeBlob::kPositionScale + 1e-3);
            EXPECT_NEAR(back->points[i].pressure, stroke.points[i].pressure, 0.5 / 255 + 1e-6);
            EXPECT_EQ(back->points[i].t, stroke.points[i].t);
        }
        // What came back is stored again byte for byte.
        EXPECT_EQ(StrokeBlob::Encode(*back), blob);
        EXPECT_EQ(StrokeBlob::Quantized(stroke), *back);
    }
}

TEST(StrokeBlob, TakesAFewBytesAPoint)
{
    const InkStroke stroke = PenStroke(400);
    EXPECT_LE(StrokeBlob::Encode(stroke).size(), 16 + 6 * stroke.points.size());
}

TEST(StrokeBlob, TimeNeverRunsBackwardsWithinAStroke)
{
    // The last millisecond a point's time can hold is read back as stored.
    InkStroke last = PenStroke(2);
    last.points[1].t = std::numeric_limits<uint32_t>::max();
    const std::optional<InkStroke> atLimit = StrokeBlob::Decode(StrokeBlob::Encode(last));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->points[1].t, std::numeric_limits<uint32_t>::max());

    InkStroke s = PenStroke(3);
    s.points[1].t = 50;
    s.points[2].t = 10;  // a clock that stepped back
    const std::optional<InkStroke> back = StrokeBlob::Decode(StrokeBlob::Encode(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->points[2].t, 50u);
}

TEST(StrokeBlob, RefusesDamagedBlobs)
{
    const std::vector<uint8_t> good = StrokeBlob::Encode(PenStroke(30));
    ASSERT_TRUE(StrokeBlob::Decode(good));
    // Every shortened copy is refused, never read as a shorter stroke.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(StrokeBlob::Decode(good.data(), n)) << "first " << n << " bytes";
    EXPECT_FALSE(StrokeBlob::Decode(nullptr, 0));

    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> nanWidth = good;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(nanWidth.data() + 2, &nan, 4);
    std::vector<uint8_t> zeroWidth = good;
    std::memset(zeroWidth.data() + 2, 0, 4);
    // A point count far beyond the bytes that follow.
    std::vector<uint8_t> hugeCount = {StrokeBlob::kFormat, 1, 0, 0, 0x86, 0x40, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    // A varint that never ends.
    std::vector<uint8_t> endless = {StrokeBlob::kFormat, 1, 0, 0, 0x86, 0x40};
    endless.insert(endless.end(), 12, 0xFF);
    // Two points whose second time step is 2^64 - 1: added to the first
    // step of 5 it wraps the 64-bit sum to 4, so time would run backwards.
    const std::vector<uint8_t> wrappingStep = {StrokeBlob::kFormat, 0, 0, 0, 0x86, 0x40, 0, 2,
                                               0, 0, 255, 5,
                                               0, 0, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1};
    // A step that lands one past what a point's time can hold.
    std::vector<uint8_t> timePastLimit = {StrokeBlob::kFormat, 0, 0, 0, 0x86, 0x40, 0, 2, 0, 0, 255, 1, 0, 0, 255};
    for (uint64_t v = std::numeric_limits<uint32_t>::max(); v >= 0x80; v >>= 7)
        timePastLimit.push_back(static_cast<uint8_t>(v | 0x80));
    timePastLimit.push_back(0x0F);
    // The fuzzer's find as it was stored: a width of 2.8, its time step wraps.
    const std::vector<uint8_t> fuzzFind = {0x01, 0x00, 0x33, 0x33, 0x33, 0x40, 0x00, 0x02, 0x80, 0xac,
                                           0x02, 0x80, 0xac, 0x02, 0xff, 0x05, 0x00, 0x00, 0xff, 0xff,
                                           0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01};
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
        {"time step wraps the sum", wrappingStep},
        {"time past its limit", timePastLimit},
        {"fuzzer's wrapping step", fuzzFind},
        {"unknown format", with(0, 7)},
        {"unknown tool", with(1, 9)},
        {"NaN width", nanWidth},
        {"zero width", zeroWidth},
        {"trailing bytes", trailing},
        {"huge point count", hugeCount},
        {"endless varint", endless},
    };
    for (const auto& [what, blob] : bad) EXPECT_FALSE(StrokeBlob::Decode(blob)) << what;
}
