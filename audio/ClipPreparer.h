#pragma once
// Loads and processes a clip (file, stretch, echo) on a thread of its own,
// so that the next phrase's clip is ready before it is due and no paint of
// the window waits for it. One clip at a time: the one asked for last.
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "audio/VoiceBuffer.h"
#include "core/Profile.h"
#include "core/RecitationOptions.h"

class ClipPreparer {
public:
    explicit ClipPreparer(Profile& profile) : m_profile(profile) {}
    ~ClipPreparer();
    ClipPreparer(const ClipPreparer&) = delete;
    ClipPreparer& operator=(const ClipPreparer&) = delete;

    // Starts preparing the clip file at path with the options; one asked for
    // before and not taken is dropped.
    void Prepare(const std::string& path, const RecitationOptions& options);
    // The clip prepared for this path and these options, into target as
    // LoadVoice would put it there (waiting for the preparation if it is not
    // done yet): 1 loaded, 0 it could not be loaded, -1 none was prepared
    // for them.
    int32_t Take(const std::string& path, const RecitationOptions& options, VoiceBuffer& target);

    // The loading itself, on whichever thread: 1 loaded into buffer, 0 not.
    static int32_t Load(const std::string& path, const RecitationOptions& options, VoiceBuffer& buffer);

private:
    struct Job {
        std::string path;
        RecitationOptions options;
        std::unique_ptr<VoiceBuffer> buffer;
        std::future<int32_t> result;
    };
    void Drop();

    Profile& m_profile;
    std::unique_ptr<Job> m_job;
};
