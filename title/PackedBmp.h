#pragma once
// The title picture as a packed picture: the bytes of a BMP file after its
// 14-byte file header, held in one zero-filled block of the file's length,
// and the operations that read its header, colour table and pixel layout.
// Every field is read with a bounds check, so a header that lies about its
// sizes never makes anything read past the bytes the file gave.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Bmp {
inline constexpr int kFileHeaderBytes = 14;
inline constexpr uint16_t kMagic = 0x4D42;  // "BM"
inline constexpr uint32_t kInfoHeaderBytes = 40;
inline constexpr uint32_t kCoreHeaderBytes = 12;
// A title picture is a few hundred kilobytes; anything this large is refused
// before a byte of it is allocated.
inline constexpr int64_t kMaxFileBytes = int64_t{64} * 1024 * 1024;
// The colour of a pixel value that the picture's colour table has no entry
// for (a table shorter than its depth can index): black, 0xRRGGBB.
inline constexpr uint32_t kMissingColour = 0x000000;
// The most pixels a title picture decodes to (128 MiB at 32 bits a pixel);
// a header that claims more decodes to nothing.
inline constexpr int64_t kMaxDecodedPixels = int64_t{32} * 1024 * 1024;
// Compression values of the information header.
inline constexpr uint32_t kRgb = 0;
inline constexpr uint32_t kRle8 = 1;
inline constexpr uint32_t kRle4 = 2;
inline constexpr uint32_t kBitFields = 3;
}  // namespace Bmp

// An open file, read from its start.
class PictureFile {
public:
    virtual ~PictureFile() = default;
    // The file's length in bytes; negative on a file error.
    virtual int64_t Length() = 0;
    // Reads up to count bytes at the current position and returns how many
    // arrived (fewer at the end of the file); negative on a file error.
    virtual int64_t Read(uint8_t* buffer, int64_t count) = 0;
};

// Opens a regular file for reading; null when it cannot be opened (missing,
// unreadable, a directory or a device).
std::unique_ptr<PictureFile> OpenPictureFile(const std::string& path);

// A file held in memory: what the tests and benchmarks load pictures from.
class MemoryPictureFile : public PictureFile {
public:
    explicit MemoryPictureFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    int64_t Length() override { return static_cast<int64_t>(m_bytes.size()); }
    int64_t Read(uint8_t* buffer, int64_t count) override;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

// The packed picture. The block has the file's length; the file's bytes
// after its 14-byte header fill its start and the last 14 bytes stay zero.
// Only the file's bytes count as picture data.
struct PackedBmp {
    std::vector<uint8_t> block;

    // The bytes the file gave: the block less the zero tail.
    size_t DataSize() const { return block.size() > Bmp::kFileHeaderBytes ? block.size() - Bmp::kFileHeaderBytes : 0; }
    const uint8_t* Data() const { return block.data(); }
};

// Result of LoadBmpFile: a picture, or none; fileError tells a failing
// file apart from one that is merely not a BMP or too short.
struct BmpLoadResult {
    std::optional<PackedBmp> picture;
    bool fileError = false;
};

// Reads the whole file: "BM" in its first 14 bytes, then the rest into a
// zero-filled block of the file's length. None when the file is shorter
// than 14 bytes, is not a BMP, is larger than kMaxFileBytes, cannot be
// allocated, or ends before its length.
BmpLoadResult LoadBmpFile(PictureFile& file);

// How the packed picture's header lays out its bytes. A header of 40 bytes
// or more is the information kind (its longer successors keep the same
// first 40 bytes); any other size is read as the 12-byte core kind.
// Offsets and sizes are 64-bit: a hostile header cannot overflow them.
struct BmpLayout {
    enum class Kind { Info, Core };
    Kind kind = Kind::Core;
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = Bmp::kRgb;
    uint32_t colourCount = 0;     // colour-table entries
    int entryBytes = 3;           // 4 with the information header, 3 with the core one
    int64_t headerBytes = 0;      // bytes the header itself takes in the block
    int64_t maskBytes = 0;        // the three colour masks after a 40-byte header
    bool masksInHeader = false;   // longer headers hold the masks themselves
    int64_t tableOffset = 0;
    int64_t pixelOffset = 0;      // where the pixel rows begin
    int64_t rowBytes = 0;         // one uncompressed row, padded to 4 bytes
    int64_t pixelBytes = -1;      // uncompressed rows in all; -1 when compressed
};

// The header as it stands; fields the block does not hold read as 0.
BmpLayout DescribeBmp(const PackedBmp& picture);

// Width and height from the header: signed 32-bit with the 40-byte
// information header, unsigned 16-bit with the 12-byte core header.
int32_t GetBmpWidth(const PackedBmp& picture);
int32_t GetBmpHeight(const PackedBmp& picture);
// Colour-table entries: colours-used when the information header gives
// one, else 2, 16 or 256 by 1, 4 or 8 bits per pixel, 0 otherwise.
uint32_t GetBmpColorCount(const PackedBmp& picture);

// True when the file's bytes hold the whole header, the colour table and,
// for uncompressed pictures, every pixel row the header describes; for
// compressed ones at least the start of the pixel data.
bool BmpFitsItsData(const PackedBmp& picture);

// A logical palette: colours as 0xRRGGBB.
struct BmpPalette {
    std::vector<uint32_t> entries;
};

// Fills the palette from the colour table (its count taken as 16 bits).
// False, and the palette untouched, when there is no colour table or the
// table runs past the file's bytes.
bool CreateBmpPalette(const PackedBmp& picture, BmpPalette& palette);

// The picture as a complete BMP file again, for a decoder: a fresh 14-byte
// file header and a 40-byte information header written from this header's
// own reading of the fields, the colour masks where the rows need them, a
// colour table in 4-byte entries with one entry for every value the pixel
// depth can give (those the file lacks in Bmp::kMissingColour), then the
// pixel rows. Run-length rows are decoded here instead, into a 32-bit file
// in which every pixel has its colour (Bmp::kMissingColour where the runs
// give none). Empty when the picture does not fit its data, has a negative
// width or height, or has run-length rows of more than kMaxDecodedPixels
// pixels or of a depth that does not match them.
std::vector<uint8_t> BuildBmpFile(const PackedBmp& picture);
