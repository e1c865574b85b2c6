#include "title/PackedBmp.h"

#include <algorithm>
#include <limits>
#include <new>

#include "core/RegularFile.h"

namespace {

// Little-endian fields; bytes beyond `limit` read as 0.
uint32_t ReadU8(const uint8_t* p, int64_t limit, int64_t offset)
{
    return offset >= 0 && offset < limit ? p[offset] : 0u;
}
uint16_t ReadU16(const uint8_t* p, int64_t limit, int64_t offset)
{
    return static_cast<uint16_t>(ReadU8(p, limit, offset) | (ReadU8(p, limit, offset + 1) << 8));
}
uint32_t ReadU32(const uint8_t* p, int64_t limit, int64_t offset)
{
    return ReadU16(p, limit, offset) | (static_cast<uint32_t>(ReadU16(p, limit, offset + 2)) << 16);
}

void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

int64_t Limit(const PackedBmp& picture) { return static_cast<int64_t>(picture.DataSize()); }

// a * b, saturating at the largest 64-bit value; both non-negative.
int64_t SaturatingMul(int64_t a, int64_t b)
{
    if (a != 0 && b > std::numeric_limits<int64_t>::max() / a) return std::numeric_limits<int64_t>::max();
    return a * b;
}

// A regular file through its descriptor, closed with the object.
class DescriptorPictureFile : public PictureFile {
public:
    explicit DescriptorPictureFile(int fd) : m_fd(fd) {}
    ~DescriptorPictureFile() override { ::close(m_fd); }
    DescriptorPictureFile(const DescriptorPictureFile&) = delete;
    DescriptorPictureFile& operator=(const DescriptorPictureFile&) = delete;

    int64_t Length() override { return RegularFile::Size(m_fd); }
    int64_t Read(uint8_t* buffer, int64_t count) override
    {
        if (count <= 0) return 0;
        return RegularFile::Read(m_fd, buffer, count);
    }

private:
    int m_fd;
};

}  // namespace

std::unique_ptr<PictureFile> OpenPictureFile(const std::string& path)
{
    // Only regular files: a directory would fail later and a FIFO would
    // block the GUI thread while it is opened.
    const int fd = RegularFile::Open(path);
    if (fd < 0) return nullptr;
    return std::make_unique<DescriptorPictureFile>(fd);
}

int64_t MemoryPictureFile::Read(uint8_t* buffer, int64_t count)
{
    if (count <= 0 || m_pos >= m_bytes.size()) return 0;
    const size_t n = std::min(static_cast<size_t>(count), m_bytes.size() - m_pos);
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos), n, buffer);
    m_pos += n;
    return static_cast<int64_t>(n);
}

BmpLoadResult LoadBmpFile(PictureFile& file)
{
    BmpLoadResult result;
    const int64_t length = file.Length();
    if (length < 0) {
        result.fileError = true;
        return result;
    }

    uint8_t header[Bmp::kFileHeaderBytes];
    const int64_t got = file.Read(header, Bmp::kFileHeaderBytes);
    if (got < 0) {
        result.fileError = true;
        return result;
    }
    if (got < Bmp::kFileHeaderBytes || ReadU16(header, Bmp::kFileHeaderBytes, 0) != Bmp::kMagic) return result;
    // The length is checked before anything is allocated.
    if (length < Bmp::kFileHeaderBytes || length > Bmp::kMaxFileBytes) return result;

    PackedBmp picture;
    try {
        picture.block.assign(static_cast<size_t>(length), 0);
    } catch (const std::bad_alloc&) {
        return result;
    }
    const int64_t rest = length - Bmp::kFileHeaderBytes;
    int64_t read = 0;
    while (read < rest) {
        const int64_t n = file.Read(picture.block.data() + read, rest - read);
        if (n < 0) {
            result.fileError = true;
            return result;
        }
        if (n == 0) break;
        read += n;
    }
    if (read != rest) return result;
    result.picture = std::move(picture);
    return result;
}

BmpLayout DescribeBmp(const PackedBmp& picture)
{
    const uint8_t* p = picture.Data();
    const int64_t limit = Limit(picture);
    BmpLayout l;
    l.headerSize = ReadU32(p, limit, 0);
    if (l.headerSize >= Bmp::kInfoHeaderBytes) {
        l.kind = BmpLayout::Kind::Info;
        l.width = static_cast<int32_t>(ReadU32(p, limit, 4));
        l.height = static_cast<int32_t>(ReadU32(p, limit, 8));
        l.bitsPerPixel = ReadU16(p, limit, 14);
        l.compression = ReadU32(p, limit, 16);
        l.entryBytes = 4;
        l.headerBytes = l.headerSize;
        if (l.compression == Bmp::kBitFields) {
            // A bare 40-byte header is followed by its three masks; the
            // longer headers carry them at offset 40.
            l.masksInHeader = l.headerSize >= 52;
            if (!l.masksInHeader) l.maskBytes = 12;
        }
    } else {
        l.kind = BmpLayout::Kind::Core;
        l.width = ReadU16(p, limit, 4);
        l.height = ReadU16(p, limit, 6);
        l.bitsPerPixel = ReadU16(p, limit, 10);
        l.compression = Bmp::kRgb;
        l.entryBytes = 3;
        l.headerBytes = Bmp::kCoreHeaderBytes;
    }
    l.colourCount = GetBmpColorCount(picture);
    // The colour table follows the header as its size field gives it.
    l.tableOffset = static_cast<int64_t>(l.headerSize) + l.maskBytes;
    l.pixelOffset = l.tableOffset + static_cast<int64_t>(l.colourCount) * l.entryBytes;
    if (l.width >= 0) l.rowBytes = (static_cast<int64_t>(l.width) * l.bitsPerPixel + 31) / 32 * 4;
    if (l.compression == Bmp::kRgb || l.compression == Bmp::kBitFields)
        l.pixelBytes = l.height >= 0 ? SaturatingMul(l.rowBytes, l.height) : -1;
    return l;
}

int32_t GetBmpWidth(const PackedBmp& picture) { return DescribeBmp(picture).width; }
int32_t GetBmpHeight(const PackedBmp& picture) { return DescribeBmp(picture).height; }

uint32_t GetBmpColorCount(const PackedBmp& picture)
{
    const uint8_t* p = picture.Data();
    const int64_t limit = Limit(picture);
    const uint32_t headerSize = ReadU32(p, limit, 0);
    uint16_t bits = 0;
    if (headerSize >= Bmp::kInfoHeaderBytes) {
        const uint32_t used = ReadU32(p, limit, 32);
        if (used != 0) return used;
        bits = ReadU16(p, limit, 14);
    } else {
        bits = ReadU16(p, limit, 10);
    }
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

bool BmpFitsItsData(const PackedBmp& picture)
{
    const BmpLayout l = DescribeBmp(picture);
    const int64_t limit = Limit(picture);
    if (l.width < 0 || l.height < 0) return false;
    if (l.headerBytes > limit) return false;
    if (l.pixelOffset > limit) return false;
    if (l.pixelBytes >= 0) return l.pixelBytes <= limit - l.pixelOffset;
    return true;
}

bool CreateBmpPalette(const PackedBmp& picture, BmpPalette& palette)
{
    const BmpLayout l = DescribeBmp(picture);
    const uint16_t n = static_cast<uint16_t>(l.colourCount);
    if (n == 0) return false;
    if (l.tableOffset + static_cast<int64_t>(n) * l.entryBytes > Limit(picture)) return false;
    palette.entries.clear();
    palette.entries.reserve(n);
    const uint8_t* entry = picture.Data() + l.tableOffset;
    for (uint16_t i = 0; i < n; ++i, entry += l.entryBytes)
        palette.entries.push_back((uint32_t{entry[2]} << 16) | (uint32_t{entry[1]} << 8) | entry[0]);
    return true;
}

namespace {

// Run-length rows decoded here rather than by a decoder: every pixel of the
// picture gets a colour, also one that the runs skip (a jump, a line or the
// picture ended early), which a decoder would leave as whatever its memory
// held. The result is a plain 32-bit file, rows from the bottom as stored.
std::vector<uint8_t> BuildFromRunLengths(const PackedBmp& picture, const BmpLayout& l)
{
    const bool four = l.compression == Bmp::kRle4;
    if (l.bitsPerPixel != (four ? 4 : 8)) return {};
    if (static_cast<int64_t>(l.width) * l.height > Bmp::kMaxDecodedPixels) return {};
    const uint8_t* p = picture.Data();
    const int64_t limit = Limit(picture);

    // Colours by value: the file's table entries, the missing colour after.
    uint32_t colours[256];
    const int64_t fromFile = std::min<int64_t>(l.colourCount, int64_t{1} << l.bitsPerPixel);
    for (int64_t i = 0; i < 256; ++i) {
        const int64_t at = l.tableOffset + i * l.entryBytes;
        colours[i] = i < fromFile ? ReadU8(p, limit, at + 2) << 16 | ReadU8(p, limit, at + 1) << 8 | ReadU8(p, limit, at)
                                  : Bmp::kMissingColour;
    }

    const int64_t w = l.width, h = l.height;
    std::vector<uint32_t> rows(static_cast<size_t>(w * h), Bmp::kMissingColour);
    int64_t x = 0, y = 0;  // y counts stored rows, from the bottom
    auto put = [&](uint32_t value) {
        if (x < w && y < h) rows[static_cast<size_t>(y * w + x)] = colours[value & 0xFF];
        ++x;
    };
    int64_t at = l.pixelOffset;
    while (y < h && at + 1 < limit) {
        const uint32_t count = p[at], value = p[at + 1];
        at += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count && x < w; ++i) put(four ? (i % 2 ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of the row
            x = 0;
            ++y;
        } else if (value == 1) {  // end of the picture
            break;
        } else if (value == 2) {  // a jump right and up
            if (at + 1 >= limit) break;
            x += p[at];
            y += p[at + 1];
            at += 2;
        } else {  // that many values as they stand, padded to 16 bits
            const int64_t bytes = four ? (value + 1) / 2 : value;
            for (uint32_t i = 0; i < value; ++i) {
                const int64_t byte = at + (four ? i / 2 : i);
                if (byte >= limit) break;
                put(four ? (i % 2 ? p[byte] & 0x0F : p[byte] >> 4) : p[byte]);
            }
            at += bytes + (bytes & 1);
        }
    }

    const int64_t pixelBytes = w * h * 4;
    const int64_t offBits = Bmp::kFileHeaderBytes + Bmp::kInfoHeaderBytes;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(offBits + pixelBytes));
    PutU16(out, Bmp::kMagic);
    PutU32(out, static_cast<uint32_t>(offBits + pixelBytes));
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(offBits));
    PutU32(out, Bmp::kInfoHeaderBytes);
    PutU32(out, static_cast<uint32_t>(w));
    PutU32(out, static_cast<uint32_t>(h));
    PutU16(out, 1);
    PutU16(out, 32);
    PutU32(out, Bmp::kRgb);
    PutU32(out, static_cast<uint32_t>(pixelBytes));
    for (int i = 0; i < 4; ++i) PutU32(out, 0);
    for (const uint32_t c : rows) PutU32(out, c);
    return out;
}

}  // namespace

std::vector<uint8_t> BuildBmpFile(const PackedBmp& picture)
{
    if (!BmpFitsItsData(picture)) return {};
    const BmpLayout l = DescribeBmp(picture);
    if (l.compression == Bmp::kRle8 || l.compression == Bmp::kRle4) return BuildFromRunLengths(picture, l);
    const uint8_t* p = picture.Data();
    const int64_t limit = Limit(picture);

    // An indexed picture gets a whole table, one entry for every value its
    // depth can give: the file's entries first (no more than the depth can
    // index; a longer table is skipped), then kMissingColour. So a pixel
    // beyond a short table has a defined colour and no decoder or painter
    // looks past the table's end.
    int64_t entries = 0, fromFile = 0;
    if (l.bitsPerPixel <= 8) {
        entries = int64_t{1} << l.bitsPerPixel;
        fromFile = std::min<int64_t>(l.colourCount, entries);
    }
    const bool masks = l.compression == Bmp::kBitFields;
    const int64_t pixelBytes = l.pixelBytes >= 0 ? l.pixelBytes : limit - l.pixelOffset;
    const int64_t offBits = Bmp::kFileHeaderBytes + Bmp::kInfoHeaderBytes + (masks ? 12 : 0) + entries * 4;
    const int64_t fileSize = offBits + pixelBytes;

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(fileSize));
    PutU16(out, Bmp::kMagic);
    PutU32(out, static_cast<uint32_t>(fileSize));
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(offBits));

    PutU32(out, Bmp::kInfoHeaderBytes);
    PutU32(out, static_cast<uint32_t>(l.width));
    PutU32(out, static_cast<uint32_t>(l.height));
    PutU16(out, 1);
    PutU16(out, l.bitsPerPixel);
    PutU32(out, l.compression);
    PutU32(out, static_cast<uint32_t>(pixelBytes));
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(entries));
    PutU32(out, 0);

    if (masks) {
        const int64_t at = l.masksInHeader ? Bmp::kInfoHeaderBytes : l.headerSize;
        for (int i = 0; i < 3; ++i) PutU32(out, ReadU32(p, limit, at + 4 * i));
    }
    for (int64_t i = 0; i < entries; ++i) {
        const int64_t at = l.tableOffset + i * l.entryBytes;
        const bool given = i < fromFile;
        out.push_back(static_cast<uint8_t>(given ? ReadU8(p, limit, at) : Bmp::kMissingColour & 0xFF));
        out.push_back(static_cast<uint8_t>(given ? ReadU8(p, limit, at + 1) : (Bmp::kMissingColour >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>(given ? ReadU8(p, limit, at + 2) : (Bmp::kMissingColour >> 16) & 0xFF));
        out.push_back(0);
    }
    out.insert(out.end(), p + l.pixelOffset, p + l.pixelOffset + pixelBytes);
    return out;
}
