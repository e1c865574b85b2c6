#include "audio/VoiceBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/OptionTable.h"

// The clip files and the device hold little-endian samples, read in place.
static_assert(std::endian::native == std::endian::little, "samples are read in place");

VoiceBuffer::VoiceBuffer(Profile& profile, WaveOutputDevice* output, WaveInputDevice* input)
    : m_profile(profile), m_output(output), m_input(input)
{
}

VoiceBuffer::~VoiceBuffer()
{
    // The devices must not read or fill the block once it is released.
    if (m_outputOpen) {
        ResetOutput();
        CloseOutput();
    }
    StopCapture();
    if (m_inputOpen) CloseInput();
    Free();
}

void VoiceBuffer::ReleaseHandedBack()
{
    if (m_inFlight.empty()) return;
    // The output hands its buffers back in the order they were queued, so the
    // ones it still holds are the newest: the current buffer, if queued, and
    // the latest blocks before it.
    size_t held = m_output && m_outputOpen ? m_output->QueuedCount() : 0;
    if (m_outputQueued && held > 0) --held;
    const size_t done = m_inFlight.size() > held ? m_inFlight.size() - held : 0;
    m_inFlight.erase(m_inFlight.begin(), m_inFlight.begin() + static_cast<ptrdiff_t>(done));
}

void VoiceBuffer::RetireBuffer()
{
    if (m_buffer && m_outputOpen && m_outputQueued && m_output) {
        // Still playing, or waiting to: the output reads it until it is done.
        m_inFlight.push_back(std::move(m_buffer));
        m_outputQueued = false;
        m_lockCount = 0;
        m_blockSize = 0;
    }
    ReleaseHandedBack();
    Free();
}

bool VoiceBuffer::TakeBlock(uint64_t size, bool zeroFilled)
{
    RetireBuffer();
    if (size > static_cast<uint64_t>(Voice::kMaxBufferBytes)) return false;
    // At least one byte, so that an empty clip still has a block to play.
    const size_t bytes = static_cast<size_t>(std::max<uint64_t>(size, 1));
    void* p = zeroFilled ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!p) return false;
    m_buffer.reset(static_cast<uint8_t*>(p));
    m_blockSize = size;
    return true;
}

uint8_t* VoiceBuffer::Allocate(const ClipRequest& request)
{
    m_byteLength = 0;
    const ClipRequest r = ClampedRequest(request);
    m_echoTimes = r.echoTimes;
    m_echoLevel = r.echoLevel;
    m_echoSwitch = r.echoSwitch;
    int64_t size = r.dataLength;
    if (r.echoSwitch == 1) size += 2 * EchoTailSamples(r.echoTimes);
    if (!TakeBlock(static_cast<uint64_t>(size), false)) return nullptr;
    return m_buffer.get();
}

void VoiceBuffer::Free()
{
    if (!m_buffer) return;
    // A buffer still queued would be read after it is gone: hand it back first.
    if (m_outputOpen && m_outputQueued && m_output) {
        m_output->Reset();
        m_outputQueued = false;
        ReleaseHandedBack();
    }
    if (m_inputOpen && m_inputPrepared && m_input) {
        m_input->Reset();
        m_input->Unprepare();
        m_inputPrepared = false;
    }
    m_lockCount = 0;
    m_buffer.reset();
    m_blockSize = 0;
}

int32_t VoiceBuffer::IsValid() { return m_buffer && m_ready ? 1 : 0; }

uint8_t* VoiceBuffer::Lock()
{
    if (!m_buffer) return nullptr;
    ++m_lockCount;
    return m_buffer.get();
}

void VoiceBuffer::Unlock()
{
    if (m_buffer && m_lockCount > 0) --m_lockCount;
}

uint32_t VoiceBuffer::GetBitsPerSample() { return m_format.bitsPerSample; }
uint32_t VoiceBuffer::GetChannels() { return m_format.channels; }

uint32_t VoiceBuffer::GetFrameCount()
{
    const uint32_t bytesPerSample = m_format.bitsPerSample / 8u;
    // No format yet (nothing opened): no frames rather than a division by zero.
    if (bytesPerSample == 0 || m_format.channels == 0) return 0;
    return m_byteLength / bytesPerSample / m_format.channels;
}

uint8_t* VoiceBuffer::GetBuffer() { return m_buffer.get(); }

void VoiceBuffer::FillFormat(int32_t samplesPerSecond, int32_t bitsPerSample, int32_t channels)
{
    m_format.formatTag = 1;
    m_format.channels = static_cast<uint16_t>(channels);
    m_format.samplesPerSec = static_cast<uint32_t>(samplesPerSecond);
    m_format.avgBytesPerSec = static_cast<uint32_t>(static_cast<int64_t>(samplesPerSecond) *
                                                    bitsPerSample * channels / 8);
    m_format.blockAlign = static_cast<uint16_t>(static_cast<int64_t>(bitsPerSample) * channels / 8);
    m_format.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
    m_format.extraSize = 0;
}

// Recording side

uint32_t VoiceBuffer::OpenInput(WaveNotifyTarget* target, int32_t samplesPerSecond,
                          int32_t bitsPerSample, int32_t channels)
{
    FillFormat(samplesPerSecond, bitsPerSample, channels);
    if (!m_input) return WaveResult::kNoDriver;
    const int32_t device = Option::kInputDevice.Read(m_profile);
    const uint32_t result = m_input->Open(device, m_format, target);
    if (result == WaveResult::kOk) m_inputOpen = true;
    return result;
}

uint32_t VoiceBuffer::PrepareInput(double length)
{
    if (!m_input) return WaveResult::kNoDriver;
    if (!m_inputOpen) return WaveResult::kInvalidHandle;
    // A length the block cannot hold would be recorded past its end.
    if (!m_buffer || !(length >= 0) || length > static_cast<double>(m_blockSize))
        return WaveResult::kNoMemory;
    uint8_t* data = Lock();
    const uint32_t result = m_input->Prepare(data, static_cast<uint32_t>(length));
    if (result == WaveResult::kOk) m_inputPrepared = true;
    return result;
}

void VoiceBuffer::ShowDeviceError(uint32_t result)
{
    const char* text = nullptr;
    switch (result) {
    case WaveResult::kInvalidHandle: text = "pecified device handle is invalid."; break;
    case WaveResult::kNoDriver: text = "No device driver is present."; break;
    case WaveResult::kNoMemory: text = "Unable to allocate or lock memory."; break;
    default: return;
    }
    if (m_messageBox) m_messageBox(text);
}

int32_t VoiceBuffer::StartRecording(double seconds, int32_t samplesPerSecond, int32_t bitsPerSample,
                              int32_t channels)
{
    const double length = std::trunc(seconds * samplesPerSecond * channels * bitsPerSample * 0.125);
    const uint32_t prepared = PrepareInput(length);
    if (prepared != WaveResult::kOk) {
        ShowDeviceError(prepared);
        return 1;
    }
    if (m_input->AddBuffer() != WaveResult::kOk) return 2;
    if (m_input->Start() != WaveResult::kOk) {
        m_input->Unprepare();
        m_inputPrepared = false;
        return 3;
    }
    m_loaded = 1;
    return 0;
}

void VoiceBuffer::StopRecording()
{
    uint32_t samples = 0;
    if (!m_input || !m_inputOpen || m_input->GetPosition(samples) != WaveResult::kOk) samples = 0;
    m_sampleCount = static_cast<int32_t>(std::min<uint32_t>(samples, INT32_MAX));
    if (m_input && m_inputOpen) m_input->Reset();
}

void VoiceBuffer::CloseInput()
{
    if (m_input && m_inputOpen) {
        m_input->Unprepare();
        m_inputPrepared = false;
        if (m_input->Close() != WaveResult::kOk) {
            m_input->Reset();
            m_input->Unprepare();
            m_input->Close();
        }
        m_inputOpen = false;
    }
    Unlock();
}

int32_t VoiceBuffer::IsLoaded() { return m_loaded; }

uint32_t VoiceBuffer::StartCapture(CaptureRing& ring)
{
    if (m_capturing) return WaveResult::kAllocated;
    // The recording side into one buffer has the input already.
    if (m_inputOpen) return WaveResult::kAllocated;
    if (const uint32_t r = OpenInput(nullptr, kCaptureRate, 16, 1); r != WaveResult::kOk) return r;
    if (const uint32_t r = m_input->StartStream(ring); r != WaveResult::kOk) {
        m_input->Close();
        m_inputOpen = false;
        return r;
    }
    m_capturing = true;
    return WaveResult::kOk;
}

void VoiceBuffer::StopCapture()
{
    if (!m_capturing) return;
    m_capturing = false;
    m_input->Reset();
    m_input->Close();
    m_inputOpen = false;
}

// Output side

uint32_t VoiceBuffer::OpenOutput(WaveNotifyTarget* target, int32_t samplesPerSecond,
                           int32_t bitsPerSample, int32_t channels)
{
    FillFormat(samplesPerSecond, bitsPerSample, channels);
    if (!m_output) return WaveResult::kNoDriver;
    const int32_t device = Option::kOutputDevice.Read(m_profile);
    const uint32_t result = m_output->Open(device, m_format, target);
    if (result == WaveResult::kOk) {
        m_outputOpen = true;
        m_outputQueued = false;
    }
    return result;
}

int32_t VoiceBuffer::Queue(uint64_t offset, uint64_t length, int64_t notBeforeUs)
{
    uint8_t* data = Lock();
    if (!data) return 0;
    if (!m_output || !m_outputOpen) return 0;
    // Never past the end of the block.
    if (offset > m_blockSize || length > m_blockSize - offset) return 0;
    if (m_output->Write(data + offset, static_cast<uint32_t>(length), notBeforeUs) != WaveResult::kOk) return 0;
    m_outputQueued = true;
    ReleaseHandedBack();
    return 1;
}

int32_t VoiceBuffer::PlayRange(uint32_t start, uint32_t end)
{
    if (end < start) return 0;
    return Queue(0, end - start);
}

int32_t VoiceBuffer::PlayLength(uint32_t length) { return Queue(0, length); }
int32_t VoiceBuffer::Play() { return Queue(0, m_byteLength); }
int32_t VoiceBuffer::PlayNotBefore(int64_t notBeforeUs) { return Queue(0, m_byteLength, notBeforeUs); }

void VoiceBuffer::AdoptClip(VoiceBuffer& prepared)
{
    // The current buffer goes as a new clip's would: kept while the output
    // still holds it.
    RetireBuffer();
    m_buffer = std::move(prepared.m_buffer);
    m_blockSize = prepared.m_blockSize;
    m_byteLength = prepared.m_byteLength;
    m_sampleCount = prepared.m_sampleCount;
    m_loaded = prepared.m_loaded;
    m_echoTimes = prepared.m_echoTimes;
    m_echoLevel = prepared.m_echoLevel;
    m_echoSwitch = prepared.m_echoSwitch;
    m_lockCount = 0;
    prepared.m_blockSize = 0;
    prepared.m_byteLength = 0;
}
int32_t VoiceBuffer::PlayAt(uint32_t offset, uint32_t length) { return Queue(offset, length); }

uint32_t VoiceBuffer::ResetOutput()
{
    if (!m_output || !m_outputOpen) return WaveResult::kInvalidHandle;
    const uint32_t result = m_output->Reset();
    ReleaseHandedBack();
    return result;
}

void VoiceBuffer::CloseOutput()
{
    if (m_output && m_outputOpen) {
        if (m_output->Close() != WaveResult::kOk) {
            // Still holding the buffer: hand it back and close once more.
            m_output->Reset();
            m_output->Close();
        }
        m_outputOpen = false;
        m_outputQueued = false;
    }
    // Closed: the output holds none of them any more.
    m_inFlight.clear();
    Unlock();
}

// Clip loading and processing

int32_t VoiceBuffer::LoadVoice(const ClipRequest& request, ClipReader& file)
{
    m_byteLength = 0;
    // Settings outside the dialogs' ranges are taken at the nearest end, so
    // no size or mix can overflow whatever the stored values are.
    const ClipRequest r = ClampedRequest(request);
    m_echoTimes = r.echoTimes;
    m_echoLevel = r.echoLevel;
    m_echoSwitch = r.echoSwitch;

    const int64_t size = VoiceBufferSize(r);
    const uint32_t length = r.dataLength;
    // Refuse before allocating: a header that claims more than the file
    // holds, or a clip too large for the sample positions.
    const std::optional<uint64_t> available = file.BytesLeft();
    if (size < 0 || size > Voice::kMaxBufferBytes || (available && length > *available)) {
        RetireBuffer();
        return 0;
    }
    if (!TakeBlock(static_cast<uint64_t>(size), true)) return 0;

    uint8_t* data = Lock();
    if (file.Read(data, length) != length) {
        Unlock();
        return 0;
    }
    m_byteLength = length;
    m_loaded = 1;
    m_sampleCount = static_cast<int32_t>(length / 2u);

    if (r.speedSwitch == 1) {
        const int32_t n = m_sampleCount;
        const int32_t m = static_cast<int32_t>(static_cast<int64_t>(n) * r.speedValue / 10);
        auto* samples = reinterpret_cast<int16_t*>(data);
        const std::vector<int16_t> scratch(samples, samples + n);
        Stretch(scratch.data(), samples, n, m);
        m_sampleCount = m;
        m_byteLength = 2u * static_cast<uint32_t>(std::max(m, 0));
    }
    Unlock();
    AddEcho();
    m_byteLength = static_cast<uint32_t>(size);
    return 1;
}

int32_t VoiceBuffer::LoadChantingVoice(const ClipRequest& request, ClipReader& file, const ClipPlan& plan,
                                       const BeatSounds& sounds, ClipLayout& layout)
{
    if (!LoadVoice(request, file)) return 0;
    // An odd last byte fills a whole sample, so that every part and stroke
    // begins on a sample.
    const int64_t voiceSamples = (static_cast<int64_t>(m_byteLength) + 1) / 2;
    int64_t total = 0;
    layout = LayOutChantingBlock(voiceSamples, plan, sounds, total);
    if (2 * total > Voice::kMaxBufferBytes) {
        RetireBuffer();
        m_byteLength = 0;
        return 0;
    }
    std::vector<int16_t> voice;
    // An empty clip has no bytes to copy (and no buffer to copy them from).
    if (plan.voice && m_byteLength > 0) {
        voice.assign(static_cast<size_t>(voiceSamples), 0);
        std::memcpy(voice.data(), m_buffer.get(), m_byteLength);
    }
    if (!TakeBlock(static_cast<uint64_t>(2 * total), false)) {
        m_byteLength = 0;
        return 0;
    }
    ComposeChantingBlock(plan.voice ? voice.data() : nullptr, voiceSamples, plan, sounds, layout,
                         reinterpret_cast<int16_t*>(m_buffer.get()), total, m_chantingCarry);
    m_byteLength = static_cast<uint32_t>(2 * total);
    m_sampleCount = static_cast<int32_t>(total);
    return 1;
}

uint32_t VoiceBuffer::GetByteLength() { return m_byteLength; }

int32_t VoiceBuffer::WriteTo(ClipWriter& file)
{
    if (m_byteLength == 0) return 1;
    if (!m_buffer || m_byteLength > m_blockSize) return 0;
    return file.Write(m_buffer.get(), m_byteLength) == m_byteLength ? 1 : 0;
}

void VoiceBuffer::AddEcho()
{
    if (m_echoSwitch != 1 || !m_buffer) return;
    auto* x = reinterpret_cast<int16_t*>(Lock());
    const int64_t capacity = static_cast<int64_t>(m_blockSize / 2);
    if (AddEchoSamples(x, capacity, m_sampleCount, m_echoTimes, m_echoLevel)) {
        m_byteLength += static_cast<uint32_t>(2 * EchoTailSamples(m_echoTimes));
        m_sampleCount = static_cast<int32_t>(m_byteLength / 2u);
    }
    Unlock();
}

int32_t VoiceBuffer::Stretch(const int16_t* source, int16_t* target, int32_t n, int32_t m)
{
    StretchSamples(source, target, n, m);
    return 1;
}
