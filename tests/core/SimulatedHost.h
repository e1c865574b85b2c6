#pragma once
// A host for the recitation controller on a simulated clock: numbered timers,
// a wave device that plays its queued blocks back to back and reports each
// done when it has been heard, the audio clock of that device, and a log of
// every call, so a whole recitation runs in microseconds and deterministically.
#include <cstdint>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/PhraseTables.h"
#include "core/RecitationController.h"
#include "core/RecitationHost.h"

struct HostCall {
    int64_t time;
    std::string what;  // "load", "open", "play", "reset", "close", "erase", "draw", "highlight",
                       // "invalidate", "maximize", "restore", "title", "hidetitle", "overlay",
                       // "passstart", "passend"
    int32_t a = -1;
    int32_t b = -1;
    bool operator==(const HostCall&) const = default;
};

class SimulatedHost : public RecitationHost, public AudioClock {
public:
    SimulatedHost() : controller(*this) {}

    RecitationController controller;
    int64_t now = 0;
    std::vector<HostCall> calls;

    // The passes the controller reported, in order.
    struct Pass {
        int64_t started;
        int64_t ended;
        int32_t first, last, heard;
        bool completed;
        bool operator==(const Pass&) const = default;
    };
    std::vector<Pass> passes;

    // Device behaviour.
    std::set<int32_t> missingClips;
    uint32_t openResult = 0;
    bool playSucceeds = true;
    int32_t columns = 6;
    bool maximized = false;
    // From queueing a block on a device that plays silence to hearing it.
    int64_t latencyMs = 0;
    // How long after its opening the device begins to play (a sound server
    // slow to start a stream); its clock counts from then.
    int64_t startsAfterMs = 0;
    // How long after its last sample was heard a block's done notification
    // is posted.
    int64_t doneLagMs = 0;
    // The blocks built to a plan while the learner chants, in order, and the
    // lead-in and closing bell the simulated device gives those that ask.
    struct Planned {
        int32_t phrase;
        std::string path;
        ClipPlan plan;
        ClipLayout layout;
    };
    std::vector<Planned> planned;
    int64_t bellLeadSamples = 2 * ClipPlan::kSamplesPerSecond;
    int64_t bellTailSamples = 3 * ClipPlan::kSamplesPerSecond;
    // How long the clip of phrase n sounds; its character times by default.
    std::function<int64_t(int32_t)> clipDuration = [](int32_t n) {
        int64_t total = 0;
        for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k)
            total += PhraseTables::CharacterTime(n, k);
        return total;
    };

    // Runs events in time order until the clock passes `until` or nothing
    // is left to happen.
    void RunUntil(int64_t until)
    {
        for (;;) {
            if (!posted.empty()) {
                auto message = posted.front();
                posted.pop_front();
                message();
                continue;
            }
            // The next timer, lowest number first at equal times, then the
            // device reporting its oldest block done.
            std::optional<int64_t> next;
            int32_t nextTimer = -1;
            for (auto& [id, t] : timers)
                if (!next || t.due < *next) {
                    next = t.due;
                    nextTimer = id;
                }
            std::optional<int64_t> doneAt;
            // Once its last sample has been heard: at the first millisecond after it.
            if (!queue.empty()) doneAt = openedAt + startsAfterMs + (queue.front().endUs + 999) / 1000 + doneLagMs;
            const bool deviceFirst = doneAt && (!next || *doneAt < *next);
            if (deviceFirst) next = doneAt;
            if (!next || *next > until) {
                if (until > now) now = until;
                return;
            }
            now = *next;
            if (deviceFirst) {
                queue.pop_front();
                posted.push_back([this] { controller.OnClipDone(); });
            } else {
                Timer& t = timers[nextTimer];
                t.due += t.period;  // window timers repeat until killed
                controller.OnTimer(nextTimer);
            }
        }
    }
    void RunAll() { RunUntil(INT64_MAX / 2); }

    std::vector<HostCall> CallsOf(const std::string& what) const
    {
        std::vector<HostCall> out;
        for (const auto& c : calls)
            if (c.what == what) out.push_back(c);
        return out;
    }
    // The device goes away: everything queued comes back as done, the clock
    // stands still and nothing more can be queued until it is opened again.
    void LoseDevice()
    {
        frozenUs = HeardUs();
        lost = true;
        HandBack();
    }
    bool TimerRunning(int32_t id) const { return timers.count(id) != 0; }
    bool Playing() const { return !queue.empty(); }

    // A block as the device played it: when it was queued and where it lay
    // on the clock (from the output's opening).
    struct Block {
        int32_t phrase;
        int64_t queuedAt;
        int64_t startUs;
        int64_t endUs;
        // The moment its first sample was heard, on a device that played at once.
        int64_t HeardAt(int64_t openedAtMs) const { return openedAtMs + startUs / 1000; }
    };
    std::vector<Block> blocks;  // every block queued, in order
    int64_t openedAt = 0;       // when the output was opened last

    // RecitationHost
    void SetTimer(int32_t id, int32_t ms) override { timers[id] = {now + ms, ms}; }
    void KillTimer(int32_t id) override { timers.erase(id); }
    int32_t LoadVoiceClip(const std::string& path) override
    {
        const int32_t n = std::stoi(path.substr(path.size() - 6, 2));
        Log("load", n);
        loaded = n;
        loadedSamples = -1;
        if (path != RecitationController::ClipPath(ModuleDirectory(), n)) return 0;
        return missingClips.count(n) ? 0 : 1;
    }
    int32_t LoadPracticeClip(const std::string& path, const ClipPlan& plan, ClipLayout& layout) override
    {
        const int32_t n = std::stoi(path.substr(path.size() - 6, 2));
        Log("load", n);
        loaded = n;
        layout.voiceStart = plan.bellBefore ? bellLeadSamples : 0;
        layout.partLength = ClipPlan::SampleAtUs(clipDuration(n) * 1000);
        layout.parts = plan.silentRepeat ? 2 : 1;
        loadedSamples = layout.voiceStart + layout.parts * layout.partLength + (plan.bellAfter ? bellTailSamples : 0);
        planned.push_back({n, path, plan, layout});
        return missingClips.count(n) ? 0 : 1;
    }
    uint32_t OpenOutput(int32_t rate, int32_t bits, int32_t channels) override
    {
        Log("open", rate, bits * 100 + channels);
        if (openResult == 0) {
            open = true;
            lost = false;
            openedAt = now;
            lastEndUs = 0;
        }
        return openResult;
    }
    int32_t Play(int64_t notBeforeUs) override
    {
        Log("play", loaded);
        if (!playSucceeds || !open || lost) return 0;
        // Behind the blocks still queued, once the latency has passed, and
        // no earlier than asked; on a device not playing yet, when it starts.
        const int64_t heard = Sounding() ? HeardUs() : 0;
        const int64_t start = std::max({lastEndUs, heard + latencyMs * 1000, notBeforeUs});
        lastStartUs = start;
        lastEndUs = start + (loadedSamples < 0 ? clipDuration(loaded) * 1000 : ClipPlan::UsAtSample(loadedSamples));
        queue.push_back({loaded, now, lastStartUs, lastEndUs});
        blocks.push_back(queue.back());
        return 1;
    }
    uint32_t ResetOutput() override
    {
        Log("reset");
        HandBack();
        return 0;
    }
    void CloseOutput() override
    {
        Log("close");
        HandBack();
        open = false;
    }
    AudioClock& Clock() override { return *this; }

    // AudioClock: the device plays on steadily from its opening.
    int64_t LastQueuedStartUs() override { return lastStartUs; }
    int64_t LastQueuedEndUs() override { return lastEndUs; }
    int64_t HeardUs() override
    {
        if (lost) return frozenUs;
        return open ? (now - openedAt - startsAfterMs) * 1000 : -1;
    }
    bool Sounding() override { return open && !lost && now >= openedAt + startsAfterMs; }
    int64_t SteadyUs() override { return now * 1000; }
    // The clips asked for ahead, in order.
    std::vector<int32_t> prepared;
    void PrepareVoiceClip(const std::string& path) override { prepared.push_back(std::stoi(path.substr(path.size() - 6, 2))); }
    int32_t ColumnCount() override { return columns; }
    void EraseColumn(int32_t n) override { Log("erase", n); }
    void DrawColumn(int32_t n) override { Log("draw", n); }
    void HighlightChar(int32_t n, int32_t k) override { Log("highlight", n, k); }
    void InvalidateView() override { Log("invalidate"); }
    bool IsMaximized() override { return maximized; }
    void Maximize() override
    {
        maximized = true;
        Log("maximize");
    }
    void Restore() override
    {
        maximized = false;
        Log("restore");
    }
    void ShowTitle(const std::string& picture, const std::string& sound) override
    {
        Log(picture == "Copyright.bmp" && sound == "Title.WAV" ? "title" : "title?");
    }
    void HideTitle() override { Log("hidetitle"); }
    void ShowOverlay() override { Log("overlay"); }
    std::string ModuleDirectory() override { return "/opt/velmora/"; }
    void PassStarted() override
    {
        Log("passstart");
        passStarted = now;
    }
    void PassEnded(int32_t first, int32_t last, int32_t heard, bool completed) override
    {
        Log("passend", heard, completed ? 1 : 0);
        passes.push_back({passStarted, now, first, last, heard, completed});
    }

private:
    struct Timer {
        int64_t due;
        int64_t period;
    };
    void Log(const std::string& what, int32_t a = -1, int32_t b = -1) { calls.push_back({now, what, a, b}); }
    // Every block still queued comes back at once; its done message is posted.
    void HandBack()
    {
        for (size_t i = 0; i < queue.size(); ++i) posted.push_back([this] { controller.OnClipDone(); });
        queue.clear();
    }

    std::map<int32_t, Timer> timers;
    std::deque<std::function<void()>> posted;
    std::deque<Block> queue;  // queued and not yet reported done
    bool open = false;
    bool lost = false;
    int64_t frozenUs = 0;
    int64_t lastStartUs = 0, lastEndUs = 0;
    int32_t loaded = -1;
    int64_t loadedSamples = -1;  // the planned block's length; -1 for a plain clip
    int64_t passStarted = -1;
};
