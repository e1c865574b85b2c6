#pragma once
// Small fixtures shared by the audio tests: clips in memory and on disk, and
// settings in a map.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Profile.h"
#include "audio/ClipFile.h"

namespace audiotest {

// A clip file's contents: the 4-byte length and the given bytes (which may
// be more or fewer than the length says).
inline std::vector<uint8_t> ClipBytes(uint32_t header, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8),
                                static_cast<uint8_t>(header >> 16), static_cast<uint8_t>(header >> 24)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline std::vector<uint8_t> SampleBytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto u = static_cast<uint16_t>(samples[i]);
        out[2 * i] = static_cast<uint8_t>(u & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
    return out;
}

inline std::vector<int16_t> Samples(const uint8_t* bytes, size_t count)
{
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

// A voice that never touches zero, so that it stands out from silence.
inline std::vector<int16_t> AudibleVoice(size_t count, uint32_t seed = 1)
{
    std::vector<int16_t> out(count);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        int v = static_cast<int>((x >> 16) % 20001) - 10000;
        if (v == 0) v = 1;
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A clip file held in memory, positioned after its header. Counts the reads
// and the bytes asked for.
class MemoryClip : public ClipReader {
public:
    explicit MemoryClip(std::vector<uint8_t> bytes, bool sizeKnown = true)
        : m_bytes(std::move(bytes)), m_sizeKnown(sizeKnown)
    {
    }
    size_t Read(void* data, size_t size) override
    {
        ++reads;
        const size_t n = std::min(size, m_bytes.size() - m_pos);
        if (n > 0) std::memcpy(data, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    std::optional<uint64_t> BytesLeft() override
    {
        if (!m_sizeKnown) return std::nullopt;
        return claimedSize ? *claimedSize : m_bytes.size() - m_pos;
    }
    size_t Position() const { return m_pos; }
    int reads = 0;
    // What the file says it holds, where a test wants it to claim more.
    std::optional<uint64_t> claimedSize;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
    bool m_sizeKnown;
};

class MapProfile : public Profile {
public:
    int32_t GetProfileInt(const std::string& section, const std::string& key, int32_t defaultValue) override
    {
        ++intReads[section + "/" + key];
        auto it = ints.find(section + "/" + key);
        return it == ints.end() ? defaultValue : it->second;
    }
    void WriteProfileInt(const std::string& section, const std::string& key, int32_t value) override
    {
        ints[section + "/" + key] = value;
    }
    std::string GetProfileString(const std::string&, const std::string&, const std::string& d) override { return d; }
    void WriteProfileString(const std::string&, const std::string&, const std::string&) override {}
    std::map<std::string, int32_t> ints;
    std::map<std::string, int> intReads;
};

// Runs the GUI event loop until the condition holds or the time is up.
inline bool RunUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() >= timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace audiotest
