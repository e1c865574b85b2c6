// The packed picture: reading a BMP file into one block, and every header
// field that sizing, palette and painting take from it.
#include <gtest/gtest.h>

#include <random>

#include "support/HostileFiles.h"
#include "support/BmpFixtures.h"
#include "title/PackedBmp.h"
#include "title/PaintBmp.h"

namespace {

PackedBmp PackedFrom(const std::vector<uint8_t>& file)
{
    MemoryPictureFile f(file);
    BmpLoadResult r = LoadBmpFile(f);
    EXPECT_TRUE(r.picture.has_value());
    return r.picture ? *r.picture : PackedBmp{};
}

// A file whose stated length and delivered bytes are the test's to choose.
class ScriptedFile : public PictureFile {
public:
    ScriptedFile(std::vector<uint8_t> bytes, int64_t length, int failAtRead = -1)
        : m_bytes(std::move(bytes)), m_length(length), m_failAtRead(failAtRead) {}
    int64_t Length() override { return m_length; }
    int64_t Read(uint8_t* buffer, int64_t count) override
    {
        ++reads;
        largestRequest = std::max(largestRequest, count);
        if (reads == m_failAtRead) return -1;
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(m_bytes.size() - m_pos));
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos), n, buffer);
        m_pos += static_cast<size_t>(n);
        return n;
    }
    int reads = 0;
    int64_t largestRequest = 0;

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_length;
    int m_failAtRead;
    size_t m_pos = 0;
};

fixture::Bmp Small24()
{
    return fixture::TrueColour(3, 2, [](int x, int y) { return static_cast<uint32_t>(0x100000 * (x + 1) + y); });
}

}  // namespace

TEST(LoadBmpFile, KeepsTheBytesAfterTheFileHeaderInABlockOfTheFilesLength)
{
    const std::vector<uint8_t> file = fixture::File(Small24());
    MemoryPictureFile f(file);
    const BmpLoadResult r = LoadBmpFile(f);
    ASSERT_TRUE(r.picture);
    EXPECT_FALSE(r.fileError);
    ASSERT_EQ(r.picture->block.size(), file.size());
    EXPECT_TRUE(std::equal(file.begin() + 14, file.end(), r.picture->block.begin()));
    // The zero tail is not picture data.
    EXPECT_EQ(r.picture->DataSize(), file.size() - 14);
    for (size_t i = file.size() - 14; i < file.size(); ++i) EXPECT_EQ(r.picture->block[i], 0) << i;
}

TEST(LoadBmpFile, RefusesWhatIsNotAWholeBmpFile)
{
    const std::vector<uint8_t> good = fixture::File(Small24());
    std::vector<uint8_t> notBmp = good;
    notBmp[0] = 'M';
    notBmp[1] = 'B';
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t length;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"13 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 13), 13},
        {"no BM", notBmp, static_cast<int64_t>(notBmp.size())},
        {"ends before its length", good, static_cast<int64_t>(good.size()) + 1},
        {"a length below the header it gave", good, 10},
    };
    for (const Case& c : cases) {
        ScriptedFile f(c.bytes, c.length);
        const BmpLoadResult r = LoadBmpFile(f);
        EXPECT_FALSE(r.picture) << c.name;
        EXPECT_FALSE(r.fileError) << c.name;
    }
}

TEST(LoadBmpFile, ReportsAFileErrorApartFromAShortFile)
{
    const std::vector<uint8_t> good = fixture::File(Small24());
    for (int failAt : {1, 2}) {
        ScriptedFile f(good, static_cast<int64_t>(good.size()), failAt);
        const BmpLoadResult r = LoadBmpFile(f);
        EXPECT_FALSE(r.picture) << failAt;
        EXPECT_TRUE(r.fileError) << failAt;
    }
    ScriptedFile noLength(good, -1);
    EXPECT_TRUE(LoadBmpFile(noLength).fileError);
}

TEST(LoadBmpFile, RefusesAFileAbove64MiBWithoutReadingOrAllocatingIt)
{
    std::vector<uint8_t> header{'B', 'M'};
    header.resize(14, 0);
    // A terabyte would fail to allocate anyway; the point is that nothing
    // beyond the 14-byte header is asked for.
    for (int64_t length : {Bmp::kMaxFileBytes + 1, int64_t{1} << 40}) {
        ScriptedFile f(header, length);
        const BmpLoadResult r = LoadBmpFile(f);
        EXPECT_FALSE(r.picture);
        EXPECT_FALSE(r.fileError);
        EXPECT_EQ(f.reads, 1);
        EXPECT_EQ(f.largestRequest, 14);
    }
    // Exactly the limit is still read (and here found short).
    ScriptedFile atLimit(header, Bmp::kMaxFileBytes);
    EXPECT_FALSE(LoadBmpFile(atLimit).picture);
    EXPECT_EQ(atLimit.largestRequest, Bmp::kMaxFileBytes - 14);
}

TEST(PackedBmp, ReadsSizeAndColourCountFromEitherHeaderKind)
{
    struct Case {
        const char* name;
        uint32_t headerSize;
        int32_t width, height;
        uint16_t bits;
        uint32_t coloursUsed;
        uint32_t expectedColours;
    };
    const Case cases[] = {
        {"info 1 bit", 40, 200, 100, 1, 0, 2},
        {"info 4 bits", 40, 7, 3, 4, 0, 16},
        {"info 8 bits", 40, 7, 3, 8, 0, 256},
        {"info 8 bits, 5 used", 40, 7, 3, 8, 5, 5},
        {"info 24 bits", 40, 7, 3, 24, 0, 0},
        {"info 24 bits, 3 used", 40, 7, 3, 24, 3, 3},
        {"info 1 bit, 40 used", 40, 7, 3, 1, 40, 40},
        {"info 16 bits", 40, 7, 3, 16, 0, 0},
        {"core 8 bits", 12, 7, 3, 8, 0, 256},
        {"core 24 bits", 12, 7, 3, 24, 0, 0},
        // Unsigned 16-bit sizes in a core header.
        {"core wide", 12, 40000, 50000, 1, 0, 2},
        {"version 5 header", 124, 7, 3, 8, 0, 256},
    };
    for (const Case& c : cases) {
        fixture::Bmp b;
        b.headerSize = c.headerSize;
        b.width = c.width;
        b.height = c.height;
        b.bits = c.bits;
        b.coloursUsed = c.coloursUsed;
        const PackedBmp p = PackedFrom(fixture::File(b));
        EXPECT_EQ(GetBmpWidth(p), c.width) << c.name;
        EXPECT_EQ(GetBmpHeight(p), c.height) << c.name;
        EXPECT_EQ(GetBmpColorCount(p), c.expectedColours) << c.name;
    }
}

TEST(PackedBmp, AnInformationHeaderMayGiveANegativeSize)
{
    fixture::Bmp b = Small24();
    b.height = -2;
    const PackedBmp p = PackedFrom(fixture::File(b));
    EXPECT_EQ(GetBmpHeight(p), -2);
    EXPECT_FALSE(BmpFitsItsData(p));
    EXPECT_TRUE(BuildBmpFile(p).empty());
}

TEST(CreateBmpPalette, TakesColoursUsedEntriesFromEitherTableLayout)
{
    const std::vector<uint32_t> five{0x112233, 0xFF0000, 0x00FF00, 0x0000FF, 0xABCDEF};
    fixture::Bmp info = fixture::Indexed8(4, 2, five, [](int x, int) { return x; });
    info.coloursUsed = 5;
    BmpPalette palette;
    ASSERT_TRUE(CreateBmpPalette(PackedFrom(fixture::File(info)), palette));
    EXPECT_EQ(palette.entries, five);

    // A core table has 3-byte entries and as many as the depth gives.
    fixture::Bmp core;
    core.headerSize = 12;
    core.width = 8;
    core.height = 1;
    core.bits = 1;
    core.table = {0x102030, 0xF0E0D0};
    core.rows = {0x0F, 0, 0, 0};
    BmpPalette corePalette;
    ASSERT_TRUE(CreateBmpPalette(PackedFrom(fixture::File(core)), corePalette));
    EXPECT_EQ(corePalette.entries, (std::vector<uint32_t>{0x102030, 0xF0E0D0}));

    BmpPalette none;
    EXPECT_FALSE(CreateBmpPalette(PackedFrom(fixture::File(Small24())), none));
    EXPECT_TRUE(none.entries.empty());
}

TEST(BmpFitsItsData, RefusesHeadersThatClaimMoreThanTheFileHolds)
{
    const fixture::Bmp good = fixture::Indexed8(5, 4, std::vector<uint32_t>(256, 0x808080), [](int, int) { return 1; });
    auto with = [&](auto change) {
        fixture::Bmp b = good;
        change(b);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool tableReadable;  // whether a palette may still be made
    };
    std::vector<Case> cases;
    cases.push_back({"one pixel-row byte missing", [&] {
                         auto f = fixture::File(good);
                         f.pop_back();
                         return f;
                     }(), true});
    cases.push_back({"colours used beyond the file", fixture::File(with([](fixture::Bmp& b) { b.coloursUsed = 1000; })), false});
    cases.push_back({"colours used 0xFFFFFFFF", fixture::File(with([](fixture::Bmp& b) { b.coloursUsed = 0xFFFFFFFF; })), false});
    cases.push_back({"huge size", fixture::File(with([](fixture::Bmp& b) {
                         b.width = 0x7FFFFFFF;
                         b.height = 0x7FFFFFFF;
                         b.bits = 32;
                         b.table.clear();
                     })), false});
    cases.push_back({"huge depth", fixture::File(with([](fixture::Bmp& b) { b.bits = 0xFFFF; b.coloursUsed = 1; })), true});
    cases.push_back({"header larger than the file", fixture::File(with([](fixture::Bmp& b) { b.headerSize = 0xFFFFFFF0; })), false});
    cases.push_back({"header cut short", [&] {
                         auto f = fixture::File(good);
                         f.resize(14 + 20);
                         return f;
                     }(), false});
    cases.push_back({"bit-field masks missing", [&] {
                         fixture::Bmp b;
                         b.width = 1;
                         b.height = 1;
                         b.bits = 32;
                         b.compression = Bmp::kBitFields;
                         return fixture::File(b);
                     }(), false});
    for (const Case& c : cases) {
        const PackedBmp p = PackedFrom(c.file);
        EXPECT_FALSE(BmpFitsItsData(p)) << c.name;
        EXPECT_TRUE(BuildBmpFile(p).empty()) << c.name;
        EXPECT_TRUE(DecodePackedBmp(p).isNull()) << c.name;
        BmpPalette palette;
        if (!c.tableReadable) {
            EXPECT_FALSE(CreateBmpPalette(p, palette)) << c.name;
        }
    }
    EXPECT_TRUE(BmpFitsItsData(PackedFrom(fixture::File(good))));
}

TEST(BuildBmpFile, WritesAFileWhosePixelOffsetFindsTheRows)
{
    // The file header of the source lies about its pixel offset; the rows
    // are where the packed header puts them.
    std::vector<uint8_t> file = fixture::File(Small24());
    fixture::Set32(file, 10, 9999);
    const std::vector<uint8_t> rebuilt = BuildBmpFile(PackedFrom(file));
    ASSERT_GE(rebuilt.size(), 54u);
    EXPECT_EQ(rebuilt[0], 'B');
    EXPECT_EQ(rebuilt[1], 'M');
    EXPECT_EQ(rebuilt[10] | rebuilt[11] << 8, 54);
    EXPECT_EQ(rebuilt.size(), 54u + 2 * fixture::RowBytes(3, 24));
    const QImage image = DecodePackedBmp(PackedFrom(file));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x100000u);
    EXPECT_EQ(image.pixel(2, 1) & 0xFFFFFF, 0x300001u);
}

// Every prefix of a picture and thousands of corrupted copies go through
// loading, the size checks, the palette and the decoder; none may read
// outside its block (run under AddressSanitizer).
TEST(PackedBmpHostile, TruncatedAndCorruptedFilesNeverReadOutsideTheBlock)
{
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(fixture::File(fixture::Indexed8(9, 5, {0xFF0000, 0x00FF00, 0x0000FF}, [](int x, int y) { return (x + y) % 3; })));
    seeds.back()[14 + 32] = 3;  // colours used
    seeds.push_back(fixture::File(Small24()));
    {
        fixture::Bmp core;
        core.headerSize = 12;
        core.width = 9;
        core.height = 3;
        core.bits = 4;
        core.table.assign(16, 0x445566);
        core.rows.assign(3 * fixture::RowBytes(9, 4), 0x12);
        seeds.push_back(fixture::File(core));
    }
    {
        fixture::Bmp rle;
        rle.width = 8;
        rle.height = 2;
        rle.bits = 8;
        rle.compression = Bmp::kRle8;
        rle.table.assign(256, 0x00AA00);
        rle.rows = {8, 1, 0, 0, 4, 2, 0, 1};
        seeds.push_back(fixture::File(rle));
    }

    auto exercise = [](const std::vector<uint8_t>& bytes) {
        MemoryPictureFile f(bytes);
        const BmpLoadResult r = LoadBmpFile(f);
        if (!r.picture) return;
        const PackedBmp& p = *r.picture;
        (void)GetBmpWidth(p);
        (void)GetBmpHeight(p);
        BmpPalette palette;
        (void)CreateBmpPalette(p, palette);
        if (BmpFitsItsData(p)) (void)DecodePackedBmp(p);
        else EXPECT_TRUE(BuildBmpFile(p).empty());
    };

    for (const auto& seed : seeds) {
        for (size_t n = 0; n <= seed.size(); ++n) exercise(std::vector<uint8_t>(seed.begin(), seed.begin() + n));
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> bytes = seeds[round % seeds.size()];
        const int flips = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < flips; ++i) {
            // Mostly the header, where the sizes are.
            const size_t at = rng() % 3 ? 14 + rng() % 40 : rng() % bytes.size();
            if (at < bytes.size()) bytes[at] = static_cast<uint8_t>(rng());
        }
        if (rng() % 4 == 0) bytes.resize(rng() % (bytes.size() + 1));
        exercise(bytes);
    }
}

// Indexed pictures whose colour table is shorter than their pixel values
// need (the fuzzer's finds among them): each decodes to a true-colour image
// in which every pixel is its table entry, or Bmp::kMissingColour where the
// table has none. Nothing is left for a painter to look up.
TEST(DecodePackedBmp, APixelBeyondAShortColourTableGetsTheMissingColour)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const std::string& path : hostile::CorpusFiles("title_bmp", "title-")) files.emplace_back(path, hostile::ReadBytes(path));
    ASSERT_GE(files.size(), 5u) << "the reproducers of the short-table finding";
    {
        // The same fault in a core header cut after two of its entries.
        fixture::Bmp core;
        core.headerSize = 12;
        core.width = 4;
        core.height = 1;
        core.bits = 1;
        core.table = {0x0000FF, 0x00FF00};
        core.rows = {0xA0, 0, 0, 0};
        files.emplace_back("core, whole table", fixture::File(core));
    }
    {
        fixture::Bmp eight = fixture::Indexed8(7, 3, {0xFF0000, 0x00FF00}, [](int x, int y) { return (x * 37 + y * 101) % 256; });
        eight.coloursUsed = 2;
        files.emplace_back("8 bits, 2 colours", fixture::File(eight));
    }
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const PackedBmp p = PackedFrom(bytes);
        const BmpLayout l = DescribeBmp(p);
        ASSERT_TRUE(l.bitsPerPixel == 1 || l.bitsPerPixel == 4 || l.bitsPerPixel == 8);
        ASSERT_EQ(l.compression, Bmp::kRgb);
        const QImage image = DecodePackedBmp(p);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(l.width, l.height));
        BmpPalette palette;
        ASSERT_TRUE(CreateBmpPalette(p, palette));
        int wrong = 0;
        for (int y = 0; y < l.height; ++y) {
            const uint8_t* row = p.Data() + l.pixelOffset + (l.height - 1 - y) * l.rowBytes;
            for (int x = 0; x < l.width; ++x) {
                const int bit = x * l.bitsPerPixel;
                const uint32_t index = (row[bit / 8] >> (8 - l.bitsPerPixel - bit % 8)) & ((1u << l.bitsPerPixel) - 1);
                const uint32_t expected = index < palette.entries.size() ? palette.entries[index] : Bmp::kMissingColour;
                if ((image.pixel(x, y) & 0xFFFFFF) != expected) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A header claiming more pixels than a title may decode to gives nothing,
// however little of it the file holds (run-length rows fit any size).
TEST(DecodePackedBmp, APictureBeyondTheDecodeLimitDecodesToNothing)
{
    fixture::Bmp rle;
    rle.width = 20000;
    rle.height = 20000;
    rle.bits = 8;
    rle.compression = Bmp::kRle8;
    rle.table.assign(256, 0x00AA00);
    rle.rows = {0, 1};
    const PackedBmp p = PackedFrom(fixture::File(rle));
    ASSERT_TRUE(BmpFitsItsData(p));
    EXPECT_TRUE(DecodePackedBmp(p).isNull());
}

// Run-length rows that skip pixels (a jump, an early end of a row or of the
// picture): the skipped pixels get the missing colour, every time, instead
// of whatever a decoder's memory held (the fuzzer saw two decodes of one
// file differ).
TEST(DecodePackedBmp, PixelsThatRunLengthRowsSkipGetTheMissingColour)
{
    const std::vector<uint32_t> table{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    constexpr uint32_t M = Bmp::kMissingColour;
    struct Case {
        const char* name;
        uint32_t compression;
        uint16_t bits;
        std::vector<uint8_t> rows;
        std::vector<uint32_t> expected;  // 5 x 3, from the top
    };
    const Case cases[] = {
        // Bottom row: 2 x value 1, jump 2 right and 1 up, 1 x value 2; end.
        {"8 bits, a jump", Bmp::kRle8, 8, {2, 1, 0, 2, 2, 1, 1, 2, 0, 1},
         {M, M, M, M, M, M, M, M, M, 0x0000FF, 0x00FF00, 0x00FF00, M, M, M}},
        // Bottom row: absolute 3 values (padded), end of row; middle row: a
        // value beyond the table; then the picture ends.
        {"8 bits, absolute and early end", Bmp::kRle8, 8, {0, 3, 3, 2, 1, 0, 0, 0, 1, 9, 0, 1},
         {M, M, M, M, M, M, M, M, M, M, 0xFFFF00, 0x0000FF, 0x00FF00, M, M}},
        // Bottom row: 5 pixels alternating 1 and 2; middle row: absolute 3
        // nibbles 3, 0, 1; the top row never comes.
        {"4 bits", Bmp::kRle4, 4, {5, 0x12, 0, 0, 0, 3, 0x30, 0x10, 0, 1},
         {M, M, M, M, M, 0xFFFF00, 0xFF0000, 0x00FF00, M, M, 0x00FF00, 0x0000FF, 0x00FF00, 0x0000FF, 0x00FF00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::Bmp b;
        b.width = 5;
        b.height = 3;
        b.bits = c.bits;
        b.compression = c.compression;
        b.coloursUsed = static_cast<uint32_t>(table.size());
        b.table = table;
        b.rows = c.rows;
        const PackedBmp p = PackedFrom(fixture::File(b));
        for (int round = 0; round < 3; ++round) {
            const QImage image = DecodePackedBmp(p);
            ASSERT_EQ(image.size(), QSize(5, 3));
            std::vector<uint32_t> got;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) got.push_back(image.pixel(x, y) & 0xFFFFFF);
            EXPECT_EQ(got, c.expected);
        }
    }
}
