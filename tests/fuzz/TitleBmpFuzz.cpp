// The title picture from its file to the pixels on the screen: read into a
// packed picture, checked, decoded once, shown by the title window and
// painted. Every painted pixel comes from the picture (its table entry, or
// the missing colour where the table has none), sizes are as the header
// gives them, and nothing is painted outside the picture.
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstring>

#include "FuzzQt.h"
#include "FuzzSupport.h"
#include "platform/ModuleDirectory.h"
#include "title/TitleWindow.h"
#include "title/PackedBmp.h"
#include "title/PaintBmp.h"

namespace {

constexpr QRgb kSentinel = 0xFF123456;

// The colour the file gives pixel (x, y), counted from the top, of an
// uncompressed indexed picture.
uint32_t IndexedColour(const PackedBmp& p, const BmpLayout& l, const BmpPalette& palette, int x, int y)
{
    const uint8_t* row = p.Data() + l.pixelOffset + static_cast<int64_t>(l.height - 1 - y) * l.rowBytes;
    const int64_t bit = static_cast<int64_t>(x) * l.bitsPerPixel;
    const uint32_t index = (row[bit / 8] >> (8 - l.bitsPerPixel - bit % 8)) & ((1u << l.bitsPerPixel) - 1);
    const size_t entries = std::min<size_t>(palette.entries.size(), size_t{1} << l.bitsPerPixel);
    return index < entries ? palette.entries[index] : Bmp::kMissingColour;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartQt(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    MemoryPictureFile file(bytes);
    const BmpLoadResult loaded = LoadBmpFile(file);
    if (!loaded.picture) return 0;
    const PackedBmp& p = *loaded.picture;
    FUZZ_CHECK(p.block.size() == size);

    const BmpLayout l = DescribeBmp(p);
    BmpPalette palette;
    const bool hasPalette = CreateBmpPalette(p, palette);
    if (hasPalette) FUZZ_CHECK(palette.entries.size() == static_cast<uint16_t>(l.colourCount));
    // Pictures beyond a million pixels only through the checks above: their
    // decoding is the same code at a cost that would slow the search down
    // a thousandfold (the limit on what decodes has its own unit test).
    if (static_cast<int64_t>(l.width) * l.height > (int64_t{1} << 20)) return 0;
    const QImage decoded = DecodePackedBmp(p);
    if (!BmpFitsItsData(p) || l.width < 0 || l.height < 0) FUZZ_CHECK(decoded.isNull());
    if (decoded.isNull()) return 0;

    FUZZ_CHECK(decoded.format() == QImage::Format_RGB32);
    FUZZ_CHECK(decoded.width() == l.width && decoded.height() == l.height);
    if (l.compression == Bmp::kRgb && (l.bitsPerPixel == 1 || l.bitsPerPixel == 4 || l.bitsPerPixel == 8)) {
        for (int y = 0; y < l.height; ++y)
            for (int x = 0; x < l.width; ++x)
                FUZZ_CHECK((decoded.pixel(x, y) & 0xFFFFFF) == IndexedColour(p, l, palette, x, y));
    }

    // Painted 1:1 into a larger surface: the picture's pixels inside, the
    // surface untouched around it. Large pictures only in part, for speed.
    const int w = std::min(l.width, 300), h = std::min(l.height, 300);
    QImage target(w + 4, h + 4, QImage::Format_RGB32);
    target.fill(kSentinel);
    {
        QPainter painter(&target);
        FUZZ_CHECK(PaintBmp(painter, QRect(2, 2, w, h), decoded, QRect(0, 0, w, h)) == h);
    }
    for (int y = 0; y < target.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(target.constScanLine(y));
        const bool band = y >= 2 && y < h + 2;
        for (int x = 0; x < target.width(); ++x)
            if (!band || x < 2 || x >= w + 2) FUZZ_CHECK(row[x] == kSentinel);
        if (band)
            FUZZ_CHECK(std::memcmp(row + 2, decoded.constScanLine(y - 2), 4 * static_cast<size_t>(w)) == 0);
    }

    // The title window as the main frame shows it, one window for the whole
    // run as the frame has one: what it paints inside its frame is the
    // decoded picture.
    if (l.width <= 700 && l.height <= 450) {
        static QWidget parent;
        static TitleWindow* title = [] {
            parent.resize(727, 457);
            auto* t = new TitleWindow;
            t->Create(&parent);
            return t;
        }();
        title->SetPictureOpener([&](const std::string&) { return std::make_unique<MemoryPictureFile>(bytes); });
        title->ShowTitle("Copyright.bmp", "Title.WAV");
        FUZZ_CHECK(title->isVisibleTo(&parent));
        FUZZ_CHECK(title->DecodedPicture() == decoded);
        // (An empty rectangle would copy the whole image.)
        const QRect inside = title->contentsRect();
        if (!inside.isEmpty()) {
            const QImage shown = title->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(inside);
            for (int y = 0; y < shown.height(); ++y)
                FUZZ_CHECK(std::memcmp(shown.constScanLine(y), decoded.constScanLine(y), 4 * static_cast<size_t>(shown.width())) == 0);
        }
    }
    return 0;
}
