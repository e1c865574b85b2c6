// The title sound read from outside: bounded by the file that holds it,
// refused before SDL sees a header that claims more, and never waited for.
#include <gtest/gtest.h>

#include <SDL.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "audio/AudioTestSupport.h"
#include "audio/SdlAudio.h"
#include "audio/TitleSound.h"
#include "support/HostileFiles.h"

using namespace audiotest;

namespace {

// A WAV file chunk by chunk: the test says what each length field claims.
struct Chunk {
    Chunk(const char* i, std::vector<uint8_t> b, std::optional<uint32_t> c = std::nullopt)
        : id(i), body(std::move(b)), claimed(c)
    {
    }
    const char* id;
    std::vector<uint8_t> body;
    std::optional<uint32_t> claimed;  // the length field, when it lies
};

std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks)
{
    auto u32 = [](std::vector<uint8_t>& o, uint32_t v) {
        for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> body;
    for (const Chunk& c : chunks) {
        body.insert(body.end(), c.id, c.id + 4);
        u32(body, c.claimed.value_or(static_cast<uint32_t>(c.body.size())));
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2) body.push_back(0);
    }
    std::vector<uint8_t> f{'R', 'I', 'F', 'F'};
    u32(f, static_cast<uint32_t>(4 + body.size()));
    f.insert(f.end(), {'W', 'A', 'V', 'E'});
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// PCM, mono, 11025 Hz, 16 bits.
std::vector<uint8_t> Format() { return {1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0, 2, 0, 16, 0}; }

std::atomic<size_t> largest{0};
SDL_malloc_func realMalloc;
SDL_calloc_func realCalloc;
SDL_realloc_func realRealloc;
SDL_free_func realFree;

void note(size_t n)
{
    size_t seen = largest.load();
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
}

// The largest block SDL is asked for while `work` runs.
size_t LargestSdlAllocation(const std::function<void()>& work)
{
    SDL_GetMemoryFunctions(&realMalloc, &realCalloc, &realRealloc, &realFree);
    largest = 0;
    // The same allocator underneath, so blocks taken before or after pass
    // between the two sets of functions freely.
    SDL_SetMemoryFunctions(
        [](size_t n) -> void* {
            note(n);
            return realMalloc(n);
        },
        [](size_t n, size_t size) -> void* {
            note(n * size);
            return realCalloc(n, size);
        },
        [](void* p, size_t n) -> void* {
            note(n);
            return realRealloc(p, n);
        },
        [](void* p) { realFree(p); });
    work();
    SDL_SetMemoryFunctions(realMalloc, realCalloc, realRealloc, realFree);
    return largest;
}

}  // namespace

TEST(TitleSound, ChunksMustLieWithinTheFile)
{
    const std::vector<uint8_t> samples(200, 7);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool fits;
        bool sound = false;
    };
    std::vector<uint8_t> cut = Riff({{"fmt ", Format()}, {"data", samples}});
    cut.resize(cut.size() - 1);
    // Eight channels of 8 bits, 15 bytes: less than one frame to convert
    // (the fuzzer's find: a copy to a null pointer).
    std::vector<uint8_t> eight = Format();
    eight[2] = 8, eight[12] = 2, eight[14] = 16;
    const Case cases[] = {
        {"plain", Riff({{"fmt ", Format()}, {"data", samples}}), true, true},
        {"a chunk before the format", Riff({{"LIST", {1, 2, 3}}, {"fmt ", Format()}, {"data", samples}}), true, true},
        {"empty data", Riff({{"fmt ", Format()}, {"data", {}}}), true},
        {"less than a sample", Riff({{"fmt ", eight}, {"data", std::vector<uint8_t>(15, 0)}}), true},
        {"data claims 4 GB", Riff({{"fmt ", Format()}, {"data", samples, 0xFF6F003C}}), false},
        {"data one byte short", cut, false},
        {"format claims 4 GB", Riff({{"fmt ", Format(), 0xFFFFFFF0}, {"data", samples}}), false},
        {"another chunk claims past the end", Riff({{"fmt ", Format()}, {"LIST", {1}, 0x7FFFFFFF}, {"data", samples}}), false},
        {"no data chunk", Riff({{"fmt ", Format()}}), false},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
        {"header only", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
        {"shorter than a header", {'R', 'I', 'F', 'F'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WaveChunksFitTheFile(c.bytes.data(), c.bytes.size()), c.fits);
        const std::vector<int16_t> decoded = DecodeTitleSound(c.bytes.data(), c.bytes.size(), SdlAudio::kRate);
        EXPECT_EQ(decoded.empty(), !c.sound);
    }
    const std::vector<uint8_t> plain = Riff({{"fmt ", Format()}, {"data", samples}});
    EXPECT_EQ(DecodeTitleSound(plain.data(), plain.size(), SdlAudio::kRate), std::vector<int16_t>(100, 0x0707));
}

// The fuzzer's find: 113 bytes whose data chunk claims 4.28 GB, which SDL
// allocated before reading. Nothing near that is asked for now.
TEST(TitleSound, AHeaderClaimingMoreThanTheFileIsRefusedBeforeSdlAllocatesIt)
{
    const std::vector<std::string> files = hostile::CorpusFiles("title_wav");
    const auto repro = std::find_if(files.begin(), files.end(),
                                    [](const std::string& f) { return f.find("4gb-claim") != std::string::npos; });
    ASSERT_NE(repro, files.end());
    std::vector<int16_t> sound{1};
    const size_t largest = LargestSdlAllocation([&] { sound = SdlAudio::LoadSound(*repro); });
    EXPECT_TRUE(sound.empty()) << "the default chime plays instead";
    EXPECT_LT(largest, size_t{1} << 16);
}

TEST(TitleSound, ASpecialFileInPlaceOfTheSoundIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const std::string fifo = dir.filePath(QStringLiteral("Title.WAV")).toStdString();
    ASSERT_TRUE(hostile::MakeFifo(fifo));
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path().toStdString()}) {
        std::vector<int16_t> sound{1};
        EXPECT_TRUE(hostile::FinishesWithin(2000, [&] { sound = SdlAudio::LoadSound(path); }, {fifo})) << path;
        EXPECT_TRUE(sound.empty()) << path;
    }
}

// A file above the limit is not read, and a sound that would convert into
// more than the conversion may take (20 KB of 1 Hz sound: five and a half
// hours) is refused rather than allocated.
TEST(TitleSound, SizesAreBoundedBeforeAnythingIsAllocated)
{
    QTemporaryDir dir;
    const std::string big = dir.filePath(QStringLiteral("big.wav")).toStdString();
    {
        std::vector<uint8_t> f = Riff({{"fmt ", Format()}, {"data", {}, static_cast<uint32_t>(TitleSound::kMaxFileBytes)}});
        WriteFile(big, f);
        std::filesystem::resize_file(big, TitleSound::kMaxFileBytes + 1);
    }
    EXPECT_LT(LargestSdlAllocation([&] { EXPECT_TRUE(SdlAudio::LoadSound(big).empty()); }), size_t{1} << 16);

    // 1 Hz, 8 bits: every byte becomes 11025 samples of 2 bytes.
    std::vector<uint8_t> slow = Format();
    slow[4] = 1, slow[5] = 0, slow[8] = 1, slow[9] = 0, slow[12] = 1, slow[14] = 8;
    const std::vector<uint8_t> stretched = Riff({{"fmt ", slow}, {"data", std::vector<uint8_t>(20000, 0x90)}});
    EXPECT_TRUE(DecodeTitleSound(stretched.data(), stretched.size(), SdlAudio::kRate).empty());

    // The fuzzer's find: three bytes at 4.19 MHz, for which SDL's resampler
    // took more than 4 MB. A rate above any sound card's is refused before
    // the conversion is built; the highest one still converts.
    for (const uint32_t rate : {uint32_t{4194296}, uint32_t(TitleSound::kMaxSampleRate)}) {
        std::vector<uint8_t> fast = Format();
        for (int i = 0; i < 4; ++i) fast[4 + i] = static_cast<uint8_t>(rate >> (8 * i));
        const std::vector<uint8_t> f = Riff({{"fmt ", fast}, {"data", std::vector<uint8_t>(400, 0x10)}});
        std::vector<int16_t> sound;
        const size_t took = LargestSdlAllocation([&] { sound = DecodeTitleSound(f.data(), f.size(), SdlAudio::kRate); });
        EXPECT_EQ(sound.empty(), rate > uint32_t(TitleSound::kMaxSampleRate)) << rate;
        EXPECT_LT(took, size_t{1} << 20) << rate;
    }
}

namespace {

// The cache folder set for one test and unset after it, so that no other
// test reads through it.
class TitleSoundCache : public ::testing::Test {
protected:
    void SetUp() override { SetSoundCacheDirectory(m_folder); }
    void TearDown() override { SetSoundCacheDirectory({}); }

    // The entries in the folder; a leftover temporary file counts too.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(m_folder, error)) names.push_back(e.path().string());
        return names;
    }

    QTemporaryDir m_dir;
    // Below the temporary folder, so that the folders are made as well.
    const std::string m_folder = m_dir.filePath(QStringLiteral("cache/Talvix/Velmora")).toStdString();
};

std::vector<int16_t> Uncached(const std::vector<uint8_t>& bytes, int rate)
{
    return DecodeTitleSound(bytes.data(), bytes.size(), rate);
}

}  // namespace

// The shipped title sound, halved in rate by SDL, and sounds in other
// formats: an entry gives back SDL's samples exactly, and SDL is not asked
// for anything while it is read.
TEST_F(TitleSoundCache, AnEntryGivesBackSdlsConversionWithoutSdl)
{
    std::vector<uint8_t> stereo8 = Format();
    stereo8[2] = 2, stereo8[4] = 0x22, stereo8[5] = 0x56, stereo8[8] = 0x44, stereo8[9] = 0xAC, stereo8[12] = 2, stereo8[14] = 8;
    std::vector<uint8_t> ramp(4000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"the shipped title", ReadFile(VELMORA_CLIPS_DIR "/Title.WAV")},
        {"16-bit mono at the device's rate", Riff({{"fmt ", Format()}, {"data", ramp}})},
        {"8-bit stereo at 22050 Hz", Riff({{"fmt ", stereo8}, {"data", ramp}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int rate : {SdlAudio::kRate, 22050}) {
            SCOPED_TRACE(rate);
            std::filesystem::remove_all(m_folder);
            const std::vector<int16_t> expected = Uncached(c.bytes, rate);
            ASSERT_FALSE(expected.empty());
            const std::string path = m_dir.filePath(QStringLiteral("sound.wav")).toStdString();
            WriteFile(path, c.bytes);
            EXPECT_EQ(LoadTitleSound(path, rate), expected);
            ASSERT_EQ(Entries().size(), 1u);
            std::vector<int16_t> again;
            EXPECT_EQ(LargestSdlAllocation([&] { again = LoadTitleSound(path, rate); }), 0u);
            EXPECT_EQ(again, expected);
        }
    }
}

// Whatever lies where the entry should be, the sound is SDL's; a damaged
// entry is replaced by a sound one, and nothing is ever waited for.
TEST_F(TitleSoundCache, ADamagedEntryIsConvertedAfreshAndReplaced)
{
    const std::string path = m_dir.filePath(QStringLiteral("Title.WAV")).toStdString();
    const std::vector<uint8_t> title = ReadFile(VELMORA_CLIPS_DIR "/Title.WAV");
    WriteFile(path, title);
    const std::vector<int16_t> expected = Uncached(title, SdlAudio::kRate);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(LoadTitleSound(path, SdlAudio::kRate), expected);
    ASSERT_EQ(Entries().size(), 1u);
    const std::string entry = Entries()[0];
    const std::vector<uint8_t> good = ReadFile(entry);

    // Another sound's entry, sound in itself, under this one's name.
    const std::string other = m_dir.filePath(QStringLiteral("other.wav")).toStdString();
    WriteFile(other, Riff({{"fmt ", Format()}, {"data", std::vector<uint8_t>(200, 9)}}));
    ASSERT_FALSE(LoadTitleSound(other, SdlAudio::kRate).empty());
    std::vector<uint8_t> othersEntry;
    for (const std::string& e : Entries())
        if (e != entry) othersEntry = ReadFile(e);
    ASSERT_FALSE(othersEntry.empty());

    auto changed = [&](size_t at, uint8_t to) {
        std::vector<uint8_t> b = good;
        b[at] = to;
        return b;
    };
    std::vector<uint8_t> cut = good;
    cut.pop_back();
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    longer.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"the header alone", std::vector<uint8_t>(good.begin(), good.begin() + 48)},
        {"one byte short", cut},
        {"a sample more than its count", longer},
        {"a sample changed", changed(good.size() - 1, static_cast<uint8_t>(good.back() ^ 0x40))},
        {"another tag", changed(0, 'X')},
        {"another rate", changed(8, static_cast<uint8_t>(good[8] + 1))},
        {"a count of 2^63", changed(39, 0x80)},
        {"the source's sum changed", changed(24, static_cast<uint8_t>(good[24] ^ 1))},
        {"another sound's entry", othersEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(entry, c.bytes);
        EXPECT_EQ(LoadTitleSound(path, SdlAudio::kRate), expected);
        EXPECT_EQ(ReadFile(entry), good) << "written anew";
    }

    // Larger than any entry read: not read at all.
    std::filesystem::resize_file(entry, TitleSound::kMaxCachedBytes + 4096);
    EXPECT_EQ(LoadTitleSound(path, SdlAudio::kRate), expected);
    EXPECT_EQ(ReadFile(entry), good);

    // A FIFO without a writer and a folder in the entry's place.
    std::filesystem::remove(entry);
    ASSERT_TRUE(hostile::MakeFifo(entry));
    std::vector<int16_t> sound;
    EXPECT_TRUE(hostile::FinishesWithin(2000, [&] { sound = LoadTitleSound(path, SdlAudio::kRate); }, {entry}));
    EXPECT_EQ(sound, expected);
    std::filesystem::remove(entry);
    std::filesystem::create_directory(entry);
    EXPECT_EQ(LoadTitleSound(path, SdlAudio::kRate), expected);
    EXPECT_TRUE(std::filesystem::is_directory(entry));
    // No temporary file is left behind by a rename that failed.
    EXPECT_EQ(Entries().size(), 2u);
}

// A cache folder that cannot be made (a file where it should be) costs
// nothing but the cache.
TEST_F(TitleSoundCache, AFolderThatCannotBeMadeLeavesTheSoundAsItIs)
{
    const std::string blocked = m_dir.filePath(QStringLiteral("blocked")).toStdString();
    WriteFile(blocked, {1});
    SetSoundCacheDirectory(blocked + "/Velmora");
    const std::string path = m_dir.filePath(QStringLiteral("Title.WAV")).toStdString();
    const std::vector<uint8_t> title = ReadFile(VELMORA_CLIPS_DIR "/Title.WAV");
    WriteFile(path, title);
    EXPECT_EQ(LoadTitleSound(path, SdlAudio::kRate), Uncached(title, SdlAudio::kRate));
    EXPECT_EQ(ReadFile(blocked), std::vector<uint8_t>{1});
}
