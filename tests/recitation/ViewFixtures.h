#pragma once
// What a background view needs around it in a test: a recitation state, a
// settings profile in memory, and bitmaps of the real sizes made in memory.
#include <QImage>
#include <map>
#include <string>

#include "core/PhraseTables.h"
#include "core/Profile.h"
#include "core/RecitationController.h"

namespace testing_support {

struct FakeRecitation : RecitationStateSource {
    int32_t state = RecitationController::Idle;
    int32_t phrase = 0;
    int32_t first = 0;
    int32_t last = PhraseTables::kPhraseCount - 1;
    bool memory = false;
    int32_t RecitationState() const override { return state; }
    int32_t CurrentPhrase() const override { return phrase; }
    int32_t StartPhrase() const override { return first; }
    int32_t LastPhrase() const override { return last; }
    bool MemoryMode() const override { return memory; }
};

struct FakeProfile : Profile {
    std::map<std::string, std::string> strings;
    int32_t GetProfileInt(const std::string&, const std::string&, int32_t d) override { return d; }
    void WriteProfileInt(const std::string&, const std::string&, int32_t) override {}
    std::string GetProfileString(const std::string& s, const std::string& k, const std::string& d) override
    {
        auto it = strings.find(s + "/" + k);
        return it == strings.end() ? d : it->second;
    }
    void WriteProfileString(const std::string& s, const std::string& k, const std::string& v) override
    {
        strings[s + "/" + k] = v;
    }
};

// Black-on-white bitmaps of the real sizes. Vertical cell i of phrase n has
// a 3-pixel bar at column n, rows i .. i + 2, and a mark at (60, 35) for its
// reading; horizontal character j of phrase n is a solid 27 x 27 square.
// 238 is the grey pattern with white dots where column and row are odd.
inline QImage TestBitmap(int id)
{
    if (id == 238) {
        QImage tile(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) tile.setPixel(x, y, (x % 2 && y % 2) ? 0xFFFFFFFF : 0xFFC0C0C0);
        return tile;
    }
    for (int n = 0; n < PhraseTables::kPhraseCount; ++n) {
        const int count = PhraseTables::CharacterCount(n);
        if (id == PhraseTables::HorizontalBitmap(n)) {
            QImage b(27 * count, 27, QImage::Format_RGB32);
            b.fill(0xFF000000);
            return b;
        }
        if (id == PhraseTables::VerticalBitmap(n)) {
            QImage b(64, 40 * count, QImage::Format_RGB32);
            b.fill(0xFFFFFFFF);
            for (int i = 0; i < count; ++i) {
                for (int v = i; v < i + 3; ++v) b.setPixel(n, 40 * i + v, 0xFF000000);
                b.setPixel(60, 40 * i + 35, 0xFF000000);
            }
            return b;
        }
    }
    return {};
}

}  // namespace testing_support
