#include "audio/ClipPreparer.h"

#include "audio/ClipFile.h"
#include "audio/VoiceProcessing.h"

namespace {

bool SameRequest(const RecitationOptions& a, const RecitationOptions& b)
{
    return a.echoSwitch == b.echoSwitch && a.echoLevel == b.echoLevel && a.echoTimes == b.echoTimes &&
           a.speedSwitch == b.speedSwitch && a.speedValue == b.speedValue && a.pauseValue == b.pauseValue;
}

}  // namespace

ClipPreparer::~ClipPreparer() { Drop(); }

int32_t ClipPreparer::Load(const std::string& path, const RecitationOptions& options, VoiceBuffer& buffer)
{
    // The file is closed when it goes out of scope, whatever happens.
    StdioClipFile file;
    if (!file.OpenForReading(path)) return 0;
    uint32_t dataLength = 0;
    if (!ReadClipHeader(file, dataLength)) return 0;
    return buffer.LoadVoice(RequestFor(dataLength, options), file) ? 1 : 0;
}

void ClipPreparer::Drop()
{
    if (m_job && m_job->result.valid()) m_job->result.wait();
    m_job.reset();
}

void ClipPreparer::Prepare(const std::string& path, const RecitationOptions& options)
{
    Drop();
    auto job = std::make_unique<Job>();
    job->path = path;
    job->options = options;
    // A buffer of its own, without devices: nothing the GUI thread touches.
    job->buffer = std::make_unique<VoiceBuffer>(m_profile);
    VoiceBuffer* buffer = job->buffer.get();
    try {
        job->result = std::async(std::launch::async, [path, options, buffer] { return Load(path, options, *buffer); });
    } catch (const std::system_error&) {
        // No thread to be had: it is loaded when it is taken.
        return;
    }
    m_job = std::move(job);
}

int32_t ClipPreparer::Take(const std::string& path, const RecitationOptions& options, VoiceBuffer& target)
{
    if (!m_job || m_job->path != path || !SameRequest(m_job->options, options)) {
        Drop();
        return -1;
    }
    const int32_t loaded = m_job->result.get();
    if (loaded) target.AdoptClip(*m_job->buffer);
    m_job.reset();
    return loaded;
}
