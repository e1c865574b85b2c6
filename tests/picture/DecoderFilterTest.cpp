// The picture dialog's filter: its layout from a fixed decoder list and from
// none, the grouping of the library's formats into decoders, and the entries
// as the file dialog lists them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>

#include "picture/DecoderFilter.h"
#include "picture/ImageDecoders.h"
#include "picture/PictureStatus.h"

namespace {

// Follows the filter string from the decoders it is built from to the entries the file dialog
// shows. BuildDecoderFilter and BuildPictureFilter write descriptions and patterns separated by
// bars, FileDialogEntries reads them back, and EntryPosition and FilterIndexOf convert between the
// stored entry number and a list position. GroupImageDecoders supplies the decoders, first from a
// made-up format list and then from Qt. This fixed list has 3 + 4 + 1 = 8 patterns, a sum the
// tests below rely on.
const std::vector<ImageDecoder> kThree = {
    {"BMP", "*.BMP;*.DIB;*.RLE"},
    {"JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
    {"PNG", "*.PNG"},
};

TEST(DecoderFilter, LaysOutTheAllFormatsEntryThenOneEntryPerDecoder)
{
    // Each entry is a description, a bar, its patterns and another bar; one more bar ends the
    // list.
    EXPECT_EQ(BuildDecoderFilter(kThree),
              "BMP (*.BMP;*.DIB;*.RLE)|*.BMP;*.DIB;*.RLE|"
              "JPEG (*.JPG;*.JPEG;*.JPE;*.JFIF)|*.JPG;*.JPEG;*.JPE;*.JFIF|"
              "PNG (*.PNG)|*.PNG||");
    // The combined entry goes in front of the unchanged decoder filter, so a decoder's place in
    // the dialog is one higher than in the decoder list.
    EXPECT_EQ(BuildPictureFilter(kThree),
              "画像 (*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.JFIF;*.PNG)|"
              "*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.JFIF;*.PNG|"
              "BMP (*.BMP;*.DIB;*.RLE)|*.BMP;*.DIB;*.RLE|"
              "JPEG (*.JPG;*.JPEG;*.JPE;*.JFIF)|*.JPG;*.JPEG;*.JPE;*.JFIF|"
              "PNG (*.PNG)|*.PNG||");
}

TEST(DecoderFilter, WithNoDecodersTheFirstEntryIsEmptyAndTheListEnds)
{
    EXPECT_EQ(CombinedPatterns({}), "");
    EXPECT_EQ(BuildDecoderFilter({}), "||");
    // The four bars are two that close the empty first entry and the two of the empty decoder
    // filter. Reading them back must not produce further, nameless entries.
    EXPECT_EQ(BuildPictureFilter({}), "画像 ()||||");
    const std::vector<FilterEntry> entries = FileDialogEntries(BuildPictureFilter({}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "画像 ()");
    EXPECT_TRUE(entries[0].patterns.empty());
}

// The Qt dialog takes the patterns from the closing parentheses, separated
// by spaces; the order and the number of entries stay those of the filter.
TEST(DecoderFilter, EntriesForTheFileDialog)
{
    const std::vector<FilterEntry> entries = FileDialogEntries(BuildPictureFilter(kThree));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "画像 (*.BMP *.DIB *.RLE *.JPG *.JPEG *.JPE *.JFIF *.PNG)");
    EXPECT_EQ(entries[0].patterns.size(), 8u);
    EXPECT_EQ(entries[1].name, "BMP (*.BMP *.DIB *.RLE)");
    EXPECT_EQ(entries[2].name, "JPEG (*.JPG *.JPEG *.JPE *.JFIF)");
    EXPECT_EQ(entries[2].patterns, (std::vector<std::string>{"*.JPG", "*.JPEG", "*.JPE", "*.JFIF"}));
    EXPECT_EQ(entries[3].name, "PNG (*.PNG)");

    // A description without its patterns in parentheses gets them added.
    const std::vector<FilterEntry> plain = FileDialogEntries("Pictures|*.a;*.b||");
    // The semicolon inside the patterns separates patterns and not entries, so this is one entry
    // with two patterns.
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].name, "Pictures (*.a *.b)");
    EXPECT_TRUE(FileDialogEntries("").empty());
    EXPECT_TRUE(FileDialogEntries("||").empty());
}

TEST(DecoderFilter, EntryNumbersCountFromOneAndZeroIsTheFirst)
{
    struct Case {
        uint32_t index;
        size_t count, position;
    };
    // Number 3 of 4 is position 2. Zero and numbers past the end, such as 5 of 4 or the largest
    // 32-bit value, fall back to the first entry instead of indexing outside the list.
    for (const Case& c : {Case{0, 4, 0}, Case{1, 4, 0}, Case{3, 4, 2}, Case{4, 4, 3}, Case{5, 4, 0},
                          Case{0xFFFFFFFF, 4, 0}, Case{1, 1, 0}}) {
        EXPECT_EQ(EntryPosition(c.index, c.count), c.position) << c.index;
    }
    // The way back adds one, so it never yields zero.
    EXPECT_EQ(FilterIndexOf(0), 1u);
    EXPECT_EQ(FilterIndexOf(3), 4u);
}

TEST(DecoderFilter, GroupsAliasesAndLeavesOutIconsVectorsAndMetafiles)
{
    // Of these 17 formats, 8 are dropped and the other 9 make 6 decoders. The suffix pic does not
    // show that it is a metafile; only its MIME type and description do.
    const std::vector<ImageFormat> formats = {
        {"bmp", "image/bmp", "Windows BMP image", 0},
        {"cur", "image/x-win-bitmap", "Windows cursor", 0},
        {"emf", "image/emf", "EMF image", 0},
        {"gif", "image/gif", "GIF image", 0},
        {"ico", "image/vnd.microsoft.icon", "Windows icon", 0},
        {"icns", "image/x-icns", "MacOS X icon", 0},
        {"jpeg", "image/jpeg", "JPEG image ", 1},
        {"jpg", "image/jpeg", "JPEG image", 0},
        {"pic", "application/x-pic-metafile", "metafile", 0},
        {"svg", "image/svg+xml", "SVG image", 0},
        {"svgz", "image/svg+xml-compressed", "compressed SVG image", 0},
        {"tiff", "image/tiff", "TIFF image", 1},
        {"tif", "image/tiff", "TIFF image", 0},
        {"wmf", "image/wmf", "WMF image", 0},
        {"xyz", "", "", 0},
        {"JPG", "image/jpeg", "JPEG image", 0},
        {"odd", "image/x-odd", "A | B", 0},
    };
    const std::vector<ImageDecoder> decoders = GroupImageDecoders(formats);
    std::vector<std::pair<std::string, std::string>> got;
    for (const ImageDecoder& d : decoders) got.emplace_back(d.description, d.patterns);
    // jpeg, jpg and JPG share a MIME type and become one decoder without a repeated pattern, its
    // trailing space trimmed. The bar in "A | B" would split the filter, so it turns into a slash,
    // and a format without a description is named by its suffix in capitals. The decoders follow
    // their first suffix, not their description, which is why "A / B" stands between JPEG and
    // TIFF.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Windows BMP image", "*.bmp"}, {"GIF image", "*.gif"},  {"JPEG image", "*.jpg;*.jpeg"},
        {"A / B", "*.odd"},             {"TIFF image", "*.tif;*.tiff"}, {"XYZ", "*.xyz"},
    };
    EXPECT_EQ(got, want);
    // The same formats in another order give the same list.
    std::vector<ImageFormat> reversed(formats.rbegin(), formats.rend());
    std::vector<std::pair<std::string, std::string>> again;
    for (const ImageDecoder& d : GroupImageDecoders(reversed)) again.emplace_back(d.description, d.patterns);
    EXPECT_EQ(again, want);
}

// What Qt offers here: every pattern a reader exists for, no icon or vector
// format, and a filter whose entries match the decoders one to one.
TEST(DecoderFilter, QtDecodersAreReadableAndExcludeIcons)
{
    const DecoderList list = ListImageDecoders();
    ASSERT_FALSE(list.status.Failed());
    ASSERT_FALSE(list.decoders.empty());
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    bool hasBmp = false;
    for (const ImageDecoder& d : list.decoders) {
        EXPECT_FALSE(d.description.empty());
        // Wrapping one decoder as a filter of its own lets the dialog's parser split the patterns.
        for (const FilterEntry& e : FileDialogEntries(d.description + "|" + d.patterns + "||")) {
            for (const std::string& p : e.patterns) {
                // Searching backwards from position 0 can only match at the start, so this is a
                // prefix test; the suffix is then what follows those two characters.
                ASSERT_EQ(p.rfind("*.", 0), 0u) << p;
                const std::string suffix = p.substr(2);
                EXPECT_TRUE(readable.contains(QByteArray::fromStdString(suffix))) << suffix;
                for (const char* excluded : {"ico", "cur", "icns", "svg", "svgz", "emf", "wmf"})
                    EXPECT_NE(suffix, excluded);
                // BMP must turn up at least once, so a list of unexpected content cannot pass just
                // by avoiding the excluded suffixes.
                hasBmp = hasBmp || suffix == "bmp";
            }
        }
    }
    EXPECT_TRUE(hasBmp);
    // The extra entry is the combined one. A bar left in a description would upset this count.
    EXPECT_EQ(FileDialogEntries(BuildPictureFilter(list.decoders)).size(), list.decoders.size() + 1);
}

TEST(PictureStatus, MessageHasTheCodeInLowercaseHexAndAText)
{
    // The line break at the end of the text is removed, so the message box gets no blank line.
    EXPECT_EQ(StatusMessage("Load image failed:", {kStatusFail, "Cannot read it.\r\n"}),
              "Load image failed:\n80004005 - Cannot read it.");
    EXPECT_EQ(StatusMessage("Load image failed:", {kStatusOutOfMemory, "Out of memory."}),
              "Load image failed:\n8007000e - Out of memory.");
    // Without a text the code is given again, this time with 0x in front.
    EXPECT_EQ(StatusMessage("GetExporterFilter failed:", {0x80070002, ""}),
              "GetExporterFilter failed:\n80070002 - Unknown error 0x80070002");
}

}  // namespace
