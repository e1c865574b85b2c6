#pragma once
// Writes a recording as it comes: FLAC, 16-bit mono at 11025 Hz, in frames
// of 1152 samples (about a tenth of a second) that go to the file as soon as
// they are full, so that a program killed at any moment leaves a file that
// reads to within a frame of its end, with nothing to mend. The writing is
// done on a thread of its own: the caller hands samples over and never
// waits for the disk; once a second what was written is pushed to the disk
// itself, so that a crash of the machine loses no more either.
//
// A recording is written only to the file it was opened with, which must
// not exist yet; it is readable by the user alone.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "listening/RecordingTags.h"

class RecordingWriter {
public:
    static constexpr int kRate = 11025;
    static constexpr int kFrameSamples = 1152;

    RecordingWriter() = default;
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Creates the file; false, with the system's reason in error, when it
    // exists already or cannot be made.
    bool Open(const std::string& path, const RecordingTags& tags, std::string* error = nullptr);
    bool IsOpen() const { return m_file != nullptr; }
    // Hands samples over; the thread writes them.
    void Append(const int16_t* samples, size_t count);
    // Writes what is left and closes the file; false when any write failed.
    bool Close();
    // A write has failed (the disk full, the file gone): nothing more is
    // written, what was is kept.
    bool Failed() const;
    // Samples written to the file so far.
    int64_t Written() const;
    const std::string& Path() const { return m_path; }

private:
    void Run();

    std::string m_path;
    void* m_file = nullptr;  // SNDFILE, owned by the thread while it runs
    int m_fd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<int16_t> m_pending;
    bool m_closing = false;
    bool m_failed = false;
    int64_t m_written = 0;
};
