/*
 * Tests that repeated notices from the audio output are reduced to one callback per change of
 * device id. The first two tests drive the watcher alone with ids fed by a fake output; the last
 * follows a change through the launched shell to the log and the page.
 */
#include <gtest/gtest.h>

#include "main/audio/AudioDeviceWatcher.h"
#include "tests/unit/app/AppDelegateFixture.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(AudioDeviceWatcher, CallsOncePerRealChangeOfTheDevice)
{
    // The first reading only sets the baseline, and each later one counts if it differs from the
    // one before. For 41, 57, 57, 41 that gives two changes. A failed read arrives as 0 and is
    // compared like any other id, so 41, 0, 0, 41 also gives two.
    const struct {
        const char* name;
        std::vector<std::uint32_t> reads; // the first is the reading at start
        int changes;
        std::uint32_t last;
    } cases[] = {
        {"switch and back", {41, 57, 57, 41}, 2, 41},
        {"duplicate notices", {41, 41, 41}, 0, 41},
        {"failed first read", {0, 41}, 1, 41},
        {"server gone and back", {41, 0, 0, 41}, 2, 41},
        {"back with another id", {41, 0, 58}, 2, 58},
        {"only the first reading", {57}, 0, 57},
    };
    for (const auto& c : cases) {
        fake::Journal journal;
        fake::FakeAudioOutput output(journal);
        int changes = 0;
        // Declared after the output and the counter, so it is destroyed first and can still
        // unregister.
        AudioDeviceWatcher watcher(output, [&] { ++changes; });
        for (auto id : c.reads) output.answer(id);
        EXPECT_EQ(changes, c.changes) << c.name;
        EXPECT_EQ(watcher.last(), c.last) << c.name;
    }
}

TEST(AudioDeviceWatcher, UnregistersWhenDestroyed)
{
    fake::Journal journal;
    fake::FakeAudioOutput output(journal);
    int changes = 0;
    {
        AudioDeviceWatcher watcher(output, [&] { ++changes; });
        EXPECT_TRUE(output.watched());
    }
    EXPECT_FALSE(output.watched());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"audio.watch", "audio.unwatch"}));
    // Two different ids would count as a change if the callback were still registered.
    output.answer(41);
    output.answer(57);
    EXPECT_EQ(changes, 0);
}

TEST(AudioDeviceWatcher, TheShellLogsAndTellsThePageOfEachChange)
{
    AppDelegateFixture f("1");
    CaptureStdout();
    f.launch();
    auto& audio = f.platform.fakeToolkit.fakeAudio;
    // The baseline reading after launch must not reach the page.
    audio.answer(41);
    EXPECT_TRUE(f.platform.fakeEngine.view->evaluated.empty());
    GetCapturedStdout();

    CaptureStdout();
    audio.answer(57);
    audio.answer(57);
    EXPECT_EQ(GetCapturedStdout(), "[native] default audio output changed\n[native] \u2192 audioDevice\n");
    EXPECT_EQ(f.platform.fakeEngine.view->evaluated,
              std::vector<std::string>{"window.VeskGame && window.VeskGame.command(\"audioDevice\")"});
}
