/*
 * Takes samples from a caller and has a thread of its own encode them into a FLAC file. Open()
 * makes the file and starts the thread, Append() adds to m_pending, Run() empties it batch by
 * batch, and Close() lets the thread finish before it closes the file. m_mutex guards m_pending,
 * m_closing, m_failed and m_written while the thread runs.
 */
#include "listening/RecordingWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "listening/SoundFileLibrary.h"

RecordingWriter::~RecordingWriter() { Close(); }

bool RecordingWriter::Open(const std::string& path, const RecordingTags& tags, std::string* error)
{
    if (m_file) return false;
    // Never over another file, and for the user's eyes only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // The library is asked for only once the file exists, so each failure from here on has to
    // remove the new, empty file again.
    const SoundFileLibrary* sf = SoundFile(error);
    if (!sf) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf->open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        if (error) *error = sf->strerror(nullptr);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    // The lowest level has the shortest frames: 1152 samples.
    double level = 0.0;
    // Level and strings are set before the thread starts, since the encoder needs them ahead of
    // the first samples.
    sf->command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    const std::string text = tags.Text();
    sf->set_string(file, SF_STR_COMMENT, text.c_str());
    sf->set_string(file, SF_STR_DATE, tags.started.c_str());
    sf->set_string(file, SF_STR_SOFTWARE, "Velmora");
    m_path = path;
    m_file = file;
    m_fd = fd;
    // No lock is needed for these: the thread that shares them starts only below.
    m_closing = false;
    m_failed = false;
    m_written = 0;
    m_pending.clear();
    m_thread = std::thread([this] { Run(); });
    return true;
}

void RecordingWriter::Append(const int16_t* samples, size_t count)
{
    if (!m_file || count == 0) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Nobody empties m_pending once the thread has stopped on a failure, so further samples
        // are dropped instead of piling up.
        if (m_failed) return;
        m_pending.insert(m_pending.end(), samples, samples + count);
    }
    m_wake.notify_one();
}

void RecordingWriter::Run()
{
    auto* file = static_cast<SNDFILE*>(m_file);
    std::vector<int16_t> batch;
    int64_t syncedAt = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_closing || !m_pending.empty(); });
            // batch is empty here, so the swap takes all waiting samples at once and the slow
            // write runs without the lock.
            batch.swap(m_pending);
            m_pending.clear();
            // Closing ends the loop only when nothing is left; otherwise the batch is written
            // first and the next pass returns.
            if (batch.empty() && m_closing) return;
        }
        bool failed = false;
        if (!batch.empty()) {
            const sf_count_t n = static_cast<sf_count_t>(batch.size());
            // A short write counts as a failure, too.
            failed = SoundFile()->write_short(file, batch.data(), n) != n;
        }
        int64_t written = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (failed) {
                m_failed = true;
                m_pending.clear();
                return;
            }
            m_written += static_cast<int64_t>(batch.size());
            written = m_written;
        }
        batch.clear();
        // A second's worth on its way: onto the disk with it, while the
        // caller goes on handing samples over.
        if (written - syncedAt >= kRate) {
            ::fdatasync(m_fd);
            // With batches of 4000 samples the first sync comes at 12000, and the next is due from
            // 23025 on.
            syncedAt = written;
        }
    }
}

bool RecordingWriter::Close()
{
    // A second call, such as the destructor's after an explicit Close(), just repeats the result.
    if (!m_file) return !m_failed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    // The thread uses the file until it ends, so the join has to come before the close.
    if (m_thread.joinable()) m_thread.join();
    // The last frame, and the stream's length and checksum into its header.
    const bool closed = SoundFile()->close(static_cast<SNDFILE*>(m_file)) == 0;
    m_file = nullptr;
    m_fd = -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!closed) m_failed = true;
    return !m_failed;
}

bool RecordingWriter::Failed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

int64_t RecordingWriter::Written() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}
