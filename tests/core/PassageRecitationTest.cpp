// A recitation of a chosen passage, reciting from memory, and the passes the
// controller reports for the record, on the simulated clock.
#include <gtest/gtest.h>

#include "core/PhraseTables.h"
#include "core/SimulatedHost.h"

using State = RecitationController::State;
using Pass = SimulatedHost::Pass;

namespace {

std::vector<int32_t> Played(const SimulatedHost& host)
{
    std::vector<int32_t> phrases;
    for (const auto& c : host.CallsOf("play")) phrases.push_back(c.a);
    return phrases;
}

std::vector<int32_t> Range(int32_t first, int32_t last)
{
    std::vector<int32_t> v;
    for (int32_t n = first; n <= last; ++n) v.push_back(n);
    return v;
}

int64_t PhraseTotal(int32_t n)
{
    int64_t t = 0;
    for (int32_t k = 0; k < PhraseTables::CharacterCount(n); ++k) t += PhraseTables::CharacterTime(n, k);
    return t;
}

// The phrases on the page before their first highlight: those the page of
// the first phrase holds (drawn by the repaint at Start) and those drawn
// into a column since.
void ExpectEveryHighlightedPhraseWasDrawnFirst(const SimulatedHost& host, int32_t first, int32_t last)
{
    const int32_t cols = host.columns;
    std::set<int32_t> onPage;
    for (int32_t n = first; n <= last && n < first - first % cols + cols; ++n) onPage.insert(n);
    for (const auto& c : host.calls) {
        if (c.what == "draw") onPage.insert(c.a);
        if (c.what == "highlight") {
            EXPECT_TRUE(onPage.count(c.a)) << "phrase " << c.a << " highlighted unseen";
        }
    }
}

}  // namespace

TEST(PassageRecitation, APassagePlaysItsClipsInOrderAndEndsAsCompleted)
{
    struct Case {
        int32_t first, last;
    };
    // 3..7 from the issue, a single phrase, one that starts late in its page,
    // the end of the sutra, and the whole sutra.
    for (const Case c : {Case{3, 7}, Case{10, 10}, Case{5, 9}, Case{4, 12}, Case{52, 53}, Case{0, 53}}) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        SimulatedHost host;
        ASSERT_TRUE(host.controller.SetPassage({c.first, c.last}));
        host.controller.OnStart();
        EXPECT_EQ(host.controller.CurrentPhrase(), c.first);
        host.RunAll();
        EXPECT_EQ(Played(host), Range(c.first, c.last));
        EXPECT_EQ(host.controller.RecitationState(), State::Idle);
        // Later phrases are never brought in.
        for (const auto& d : host.CallsOf("draw")) EXPECT_LE(d.a, c.last);
        ExpectEveryHighlightedPhraseWasDrawnFirst(host, c.first, c.last);
        int64_t length = 0;
        for (int32_t n = c.first; n <= c.last; ++n) length += PhraseTotal(n);
        const int32_t count = c.last - c.first + 1;
        EXPECT_EQ(host.passes, (std::vector<Pass>{{300, 300 + length, c.first, c.last, count, true}}));
        // The passage stays chosen for the next start.
        EXPECT_EQ(host.controller.StartPhrase(), c.first);
        EXPECT_EQ(host.controller.LastPhrase(), c.last);
    }
}

TEST(PassageRecitation, WithRepeatThePassageStartsAgainAtItsFirstPhrase)
{
    struct Case {
        int32_t first, last;
    };
    for (const Case c : {Case{3, 7}, Case{20, 20}}) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        SimulatedHost host;
        host.controller.SetPassage({c.first, c.last});
        host.controller.Options().repeatOption = 1;
        host.controller.OnStart();
        int64_t length = 0;
        for (int32_t n = c.first; n <= c.last; ++n) length += PhraseTotal(n);
        const int64_t end = 300 + length;
        host.RunUntil(end);
        EXPECT_EQ(host.controller.RecitationState(), State::Starting);
        EXPECT_EQ(host.controller.CurrentPhrase(), c.first);
        EXPECT_EQ(host.CallsOf("invalidate").back().time, end);
        host.RunUntil(end + 300);
        // The passage's first clip again, with its second queued behind it.
        const std::vector<HostCall> plays = host.CallsOf("play");
        const size_t again = c.last > c.first ? 2 : 1;
        ASSERT_GE(plays.size(), again);
        EXPECT_EQ(plays[plays.size() - again], (HostCall{end + RecitationController::kCuePoll, "play", c.first}));
        EXPECT_EQ(host.blocks[host.blocks.size() - again].HeardAt(host.openedAt), end + 300);
        // Twice through, then stopped in the middle of the third pass.
        host.RunUntil(end + 300 + length + 300 + 10);
        host.controller.OnStop();
        host.RunUntil(host.now);
        EXPECT_EQ(host.controller.RecitationState(), State::Idle);
        const int32_t count = c.last - c.first + 1;
        ASSERT_EQ(host.passes.size(), 3u);
        EXPECT_EQ(host.passes[0], (Pass{300, end, c.first, c.last, count, true}));
        EXPECT_EQ(host.passes[1], (Pass{end + 300, end + 300 + length, c.first, c.last, count, true}));
        EXPECT_EQ(host.passes[2].heard, 0);
        EXPECT_FALSE(host.passes[2].completed);
        // Stopped in the third pass's first phrase, its second already queued.
        EXPECT_EQ(Played(host).size(), 2u * count + again);
    }
}

TEST(PassageRecitation, StopInThePassageEndsThePassAsNotCompletedWithThePhrasesHeard)
{
    SimulatedHost host;
    host.controller.SetPassage({3, 7});
    host.controller.OnStart();
    // Into phrase 5: 3 and 4 heard whole.
    const int64_t into5 = 300 + PhraseTotal(3) + PhraseTotal(4) + 100;
    host.RunUntil(into5);
    ASSERT_EQ(host.controller.CurrentPhrase(), 5);
    host.controller.OnStop();
    host.RunUntil(host.now);
    EXPECT_EQ(host.controller.RecitationState(), State::Idle);
    EXPECT_EQ(host.passes, (std::vector<Pass>{{300, into5, 3, 7, 2, false}}));
    host.RunAll();
    // Phrase 6 was queued behind 5 when Stop cut both.
    EXPECT_EQ(Played(host), Range(3, 6));
    EXPECT_EQ(host.passes.size(), 1u);
}

TEST(PassageRecitation, APassWithoutASoundIsNotReportedAndAClipFailureEndsItAsNotCompleted)
{
    SimulatedHost missingFirst;
    missingFirst.missingClips = {3};
    missingFirst.controller.SetPassage({3, 7});
    missingFirst.controller.OnStart();
    missingFirst.RunAll();
    EXPECT_TRUE(missingFirst.passes.empty());
    EXPECT_TRUE(missingFirst.CallsOf("passstart").empty());

    // Queued, but the output went away, or was stopped, before its first
    // sample was heard (a stream the server never started): no attempt.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "lost");
        SimulatedHost neverHeard;
        neverHeard.startsAfterMs = 5000;
        neverHeard.controller.SetPassage({3, 7});
        neverHeard.controller.OnStart();
        neverHeard.RunUntil(1000);
        ASSERT_EQ(neverHeard.controller.RecitationState(), State::Reciting);
        if (stop)
            neverHeard.controller.OnStop();
        else
            neverHeard.LoseDevice();
        neverHeard.RunUntil(1001);
        EXPECT_EQ(neverHeard.controller.RecitationState(), State::Idle);
        EXPECT_TRUE(neverHeard.passes.empty());
        EXPECT_TRUE(neverHeard.CallsOf("highlight").empty());
    }
    // Heard from the moment the slow output began: the pass counts from there.
    SimulatedHost late;
    late.startsAfterMs = 900;
    late.controller.SetPassage({3, 3});
    late.controller.OnStart();
    late.RunAll();
    ASSERT_EQ(late.passes.size(), 1u);
    EXPECT_EQ(late.passes[0].started, 900) << "when the output began to play";
    EXPECT_TRUE(late.passes[0].completed);

    SimulatedHost missingLater;
    missingLater.missingClips = {6};
    missingLater.controller.SetPassage({3, 7});
    missingLater.controller.OnStart();
    missingLater.RunAll();
    ASSERT_EQ(missingLater.passes.size(), 1u);
    EXPECT_EQ(missingLater.passes[0].heard, 3);
    EXPECT_FALSE(missingLater.passes[0].completed);
}

TEST(PassageRecitation, ThePassageIsChosenOnlyWhileIdleAndOnlyAsAPassage)
{
    SimulatedHost host;
    EXPECT_TRUE(host.controller.SetPassage({7, 3}));
    EXPECT_EQ(host.controller.CurrentPassage(), (Passage{0, 53}));
    host.controller.SetPassage({3, 7});
    host.controller.OnStart();
    EXPECT_FALSE(host.controller.SetPassage({10, 12}));
    host.RunUntil(1000);
    EXPECT_FALSE(host.controller.SetPassage({10, 12}));
    EXPECT_EQ(host.controller.CurrentPassage(), (Passage{3, 7}));
}

TEST(PassageRecitation, FromMemoryNothingIsDrawnBeforeItsTimeAndTheHighlightsKeepTheirs)
{
    struct Case {
        int32_t first, last;
    };
    for (const Case c : {Case{0, 53}, Case{5, 9}}) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        SimulatedHost reading, memory;
        memory.controller.Options().memoryOption = 1;
        EXPECT_TRUE(memory.controller.MemoryMode());
        for (SimulatedHost* host : {&reading, &memory}) {
            host->controller.SetPassage({c.first, c.last});
            host->controller.OnStart();
            host->RunAll();
        }
        EXPECT_FALSE(reading.CallsOf("draw").empty());
        EXPECT_TRUE(memory.CallsOf("draw").empty());
        // Every character appears exactly when it turns green in a normal run.
        EXPECT_EQ(memory.CallsOf("highlight"), reading.CallsOf("highlight"));
        EXPECT_EQ(Played(memory), Range(c.first, c.last));
        EXPECT_EQ(memory.passes, reading.passes);
    }
}
