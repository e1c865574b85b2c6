#pragma once
// The block the wave device is handed for a clip's samples under a
// recitation's options (the stretch, the pause and the echo tail included),
// computed by the program's own clip processing: what a test or a
// measurement looks for in the sound the device wrote.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "audio/VoiceBuffer.h"
#include "core/Profile.h"
#include "core/RecitationOptions.h"

namespace processed_clip {

// Every setting at its default.
class DefaultSettings : public Profile {
public:
    int32_t GetProfileInt(const std::string&, const std::string&, int32_t d) override { return d; }
    void WriteProfileInt(const std::string&, const std::string&, int32_t) override {}
    std::string GetProfileString(const std::string&, const std::string&, const std::string& d) override { return d; }
    void WriteProfileString(const std::string&, const std::string&, const std::string&) override {}
};

// A clip's data bytes held in memory.
class MemoryReader : public ClipReader {
public:
    explicit MemoryReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    size_t Read(void* d, size_t n) override
    {
        n = std::min(n, m_bytes.size() - m_pos);
        if (n) std::memcpy(d, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    std::optional<uint64_t> BytesLeft() override { return m_bytes.size() - m_pos; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos = 0;
};

}  // namespace processed_clip

// samples: the clip's data, without its 4-byte length. Empty when the clip
// does not load.
inline std::vector<uint8_t> ProcessedClip(const std::vector<uint8_t>& samples, const RecitationOptions& o)
{
    processed_clip::DefaultSettings settings;
    VoiceBuffer wave(settings);
    processed_clip::MemoryReader reader(samples);
    if (!wave.LoadVoice(RequestFor(static_cast<uint32_t>(samples.size()), o), reader)) return {};
    return std::vector<uint8_t>(wave.GetBuffer(), wave.GetBuffer() + wave.GetByteLength());
}
