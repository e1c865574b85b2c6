/*
 * Turns a list of image formats into decoders and the decoders into one "|"-separated filter
 * string, then parses such a string back into dialog entries. GroupImageDecoders drops excluded
 * and repeated formats and yields one decoder per group; BuildPictureFilter puts an entry with the
 * combined patterns ahead of theirs. FileDialogEntries relies on the layout the builders write:
 * description and patterns in pairs, with an empty description as the end. EntryPosition and
 * FilterIndexOf convert between the filter's count from 1 and list positions from 0.
 */
#include "picture/DecoderFilter.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace {

// Empty parts are kept, since the filter's end is found by one: "a||" gives "a", "" and "". Empty
// text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string Lower(std::string s)
{
    // The cast matters: tolower is undefined for negative values, which the bytes of non-ASCII
    // text can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Name or MIME type alone is enough to exclude, so a caller that knows only the format's name can
// still ask.
bool IsExcluded(const ImageFormat& f)
{
    static const std::set<std::string> names = {"ico", "cur", "icns", "svg", "svgz",
                                                "emf", "wmf", "emz",  "wmz"};
    static const std::set<std::string> mimeTypes = {
        "image/x-icon",     "image/vnd.microsoft.icon", "image/x-win-bitmap", "image/x-icns",
        "image/svg+xml",    "image/svg+xml-compressed", "image/emf",          "image/wmf",
        "image/x-emf",      "image/x-wmf",              "application/x-msmetafile"};
    const std::string mime = Lower(f.mimeType);
    return names.count(Lower(f.name)) || mimeTypes.count(mime) ||
           mime.find("metafile") != std::string::npos;
}

namespace {

// A description must not break the filter's layout.
std::string CleanDescription(std::string s)
{
    // A "|" here would be read as the end of the field and shift every pair after it.
    std::replace(s.begin(), s.end(), '|', '/');
    const size_t first = s.find_first_not_of(" \t");
    // Blank text comes back empty, which makes GroupImageDecoders use the format's name instead.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string BuildDecoderFilter(const std::vector<ImageDecoder>& decoders)
{
    if (decoders.empty()) return "||";
    std::string filter;
    for (const ImageDecoder& d : decoders)
        filter += d.description + " (" + d.patterns + ")|" + d.patterns + "|";
    // With the "|" that ends the last pair this forms the closing "||": one decoder gives "JPEG
    // (*.jpg)|*.jpg||".
    filter += "|";
    return filter;
}

std::string CombinedPatterns(const std::vector<ImageDecoder>& decoders)
{
    std::vector<std::string> all;
    for (const ImageDecoder& d : decoders) all.push_back(d.patterns);
    return Join(all, ";");
}

std::string BuildPictureFilter(const std::vector<ImageDecoder>& decoders)
{
    const std::string all = CombinedPatterns(decoders);
    return "画像 (" + all + ")|" + all + "|" + BuildDecoderFilter(decoders);
}

std::vector<FilterEntry> FileDialogEntries(const std::string& filter)
{
    std::vector<FilterEntry> entries;
    const std::vector<std::string> fields = Split(filter, '|');
    // Takes fields two at a time; the bound on i + 1 drops a description that has no patterns
    // field after it.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        const std::string& description = fields[i];
        if (description.empty()) break;
        FilterEntry entry;
        for (const std::string& p : Split(fields[i + 1], ';'))
            if (!p.empty()) entry.patterns.push_back(p);
        // The dialog reads the patterns from the parentheses at the end of
        // the text, separated by spaces.
        std::string shown = description;
        // Removes the ";" form of the patterns so they don't appear twice: "JPEG (*.jpg;*.jpeg)"
        // is cut to "JPEG" and becomes "JPEG (*.jpg *.jpeg)". A description without that ending is
        // kept whole.
        const std::string tail = "(" + fields[i + 1] + ")";
        if (shown.size() >= tail.size() && shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0) {
            shown.erase(shown.size() - tail.size());
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        }
        entry.name = shown + " (" + Join(entry.patterns, " ") + ")";
        entries.push_back(std::move(entry));
    }
    return entries;
}

size_t EntryPosition(uint32_t filterIndex, size_t entryCount)
{
    if (filterIndex == 0 || filterIndex > entryCount) return 0;
    return filterIndex - 1;
}

uint32_t FilterIndexOf(size_t position) { return static_cast<uint32_t>(position + 1); }

std::vector<ImageDecoder> GroupImageDecoders(const std::vector<ImageFormat>& formats)
{
    struct Group {
        // Points into the caller's formats, which stay unchanged while the groups are in use.
        std::vector<const ImageFormat*> members;
        std::string comment;
    };
    // Formats without a MIME type each make a group of their own.
    std::map<std::string, Group> groups;
    std::set<std::string> seen;
    for (const ImageFormat& f : formats) {
        const std::string name = Lower(f.name);
        // Names are compared in lower case and the first of a repeated name wins. Exclusion is
        // tested first, so an excluded record does not use up its name.
        if (name.empty() || IsExcluded(f) || !seen.insert(name).second) continue;
        // The \x01 prefix keeps a bare name from matching another format's MIME type.
        const std::string key = f.mimeType.empty() ? "\x01" + name : Lower(f.mimeType);
        Group& g = groups[key];
        g.members.push_back(&f);
        if (g.comment.empty()) g.comment = f.mimeComment;
    }
    std::vector<ImageDecoder> decoders;
    for (auto& [key, g] : groups) {
        // Equal ranks, such as several formats without a known suffix, fall back to the name, so
        // the order does not depend on the input's.
        std::stable_sort(g.members.begin(), g.members.end(), [](const ImageFormat* a, const ImageFormat* b) {
            if (a->suffixRank != b->suffixRank) return a->suffixRank < b->suffixRank;
            return Lower(a->name) < Lower(b->name);
        });
        std::vector<std::string> patterns;
        for (const ImageFormat* f : g.members) patterns.push_back("*." + Lower(f->name));
        std::string description = CleanDescription(g.comment);
        if (description.empty()) description = Upper(Lower(g.members.front()->name));
        decoders.push_back({description, Join(patterns, ";")});
    }
    // Replaces the map's order by key, which the user never sees, with the order of the patterns.
    std::sort(decoders.begin(), decoders.end(),
              [](const ImageDecoder& a, const ImageDecoder& b) { return a.patterns < b.patterns; });
    return decoders;
}
