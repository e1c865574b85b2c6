#pragma once
// The filter of the picture dialog, built from the list of picture decoders:
// an entry that offers every format at once, then one entry per decoder.
// Descriptions and patterns alternate, separated by "|"; "||" ends the list.
#include <cstdint>
#include <string>
#include <vector>

struct ImageDecoder {
    std::string description;
    std::string patterns;  // file-name patterns separated by ";"
};

// For each decoder: description " (" patterns ")|" patterns "|"; then one
// more "|". With no decoders it is "||".
std::string BuildDecoderFilter(const std::vector<ImageDecoder>& decoders);

// Every decoder's patterns in order, joined by ";".
std::string CombinedPatterns(const std::vector<ImageDecoder>& decoders);

// "画像 (" all patterns ")|" all patterns "|" and the decoder filter.
std::string BuildPictureFilter(const std::vector<ImageDecoder>& decoders);

// One entry of a filter as a file dialog lists it: the text shown, with the
// patterns inside its closing parentheses separated by spaces, and the
// patterns themselves.
struct FilterEntry {
    std::string name;
    std::vector<std::string> patterns;
};

// The entries of a filter string, up to the first empty description.
std::vector<FilterEntry> FileDialogEntries(const std::string& filter);

// The entry number of the filter (from 1; 0 for the first) as a position in
// the dialog's list, and back. A number past the list selects the first.
size_t EntryPosition(uint32_t filterIndex, size_t entryCount);
uint32_t FilterIndexOf(size_t position);

// One format a decoder reads, as the decoding library describes it.
struct ImageFormat {
    std::string name;         // "jpg"
    std::string mimeType;     // "image/jpeg"; empty when the library has none
    std::string mimeComment;  // "JPEG image"; empty when unknown
    int suffixRank = 0;       // the suffix's place among the MIME type's own
};

// Icons, vector drawings and metafiles: not pictures to stretch behind
// text, neither listed nor decoded.
bool IsExcluded(const ImageFormat& f);

// One decoder per picture format: the aliases of one MIME type grouped
// (patterns in the MIME type's own order of suffixes), icon, vector and
// metafile formats left out, ordered by their first pattern.
std::vector<ImageDecoder> GroupImageDecoders(const std::vector<ImageFormat>& formats);
