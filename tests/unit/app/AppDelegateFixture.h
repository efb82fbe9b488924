#pragma once
// A delegate on the platform double, with its save folder and game folder in a
// fresh temporary folder and the modes chosen by the test.
#include <gtest/gtest.h>
#include <memory>

#include "main/app/AppDelegate.h"
#include "tests/double/FakePlatform.h"
#include "tests/double/ScopedEnvironment.h"
#include "tests/double/TempFolder.h"

class AppDelegateFixture {
public:
    explicit AppDelegateFixture(const char* debug = nullptr, const char* smoke = nullptr)
        : debugEnv_("VESK_DEBUG", debug)
        , smokeEnv_("VESK_SMOKE", smoke)
        , saveEnv_("VESK_SAVE_DIR", (folder.path() + "/saves").c_str())
        , gameEnv_("VESK_GAME_DIR", (folder.path() + "/game").c_str())
        , queryEnv_("VESK_START_QUERY", nullptr)
    {
        delegate = AppDelegate::make(platform.fakeToolkit, platform.fakeEngine, "1.2.3");
    }

    void launch() { delegate->applicationDidFinishLaunching(); }
    // Posts `body` and lets the shell's background work (a save's write) run to its end.
    void post(const JsonValue& body)
    {
        postOnly(body);
        platform.fakeToolkit.fakeDispatch.drain();
    }
    // Posts `body`; background work waits until the test drains the dispatch.
    void postOnly(const JsonValue& body) { platform.fakeEngine.view->fakeContent().post("vesk", body); }
    fake::Journal& journal() { return platform.journal; }
    std::string savePath(const char* name) const { return folder.path() + "/saves/" + name; }

    TempFolder folder;
    fake::FakePlatform platform;
    std::shared_ptr<AppDelegate> delegate;

private:
    ScopedEnvironment debugEnv_;
    ScopedEnvironment smokeEnv_;
    ScopedEnvironment saveEnv_;
    ScopedEnvironment gameEnv_;
    ScopedEnvironment queryEnv_;
};

inline JsonValue message(JsonValue::Object members) { return JsonValue(std::move(members)); }

// What a step wrote to the two streams.
struct Output {
    std::string out;
    std::string err;
};

// Launches quietly, clears the journal, then runs `act`, lets the background
// work it started end, and returns what it wrote.
template <class Act>
Output afterLaunch(AppDelegateFixture& f, Act act)
{
    testing::internal::CaptureStdout();
    f.launch();
    testing::internal::GetCapturedStdout();
    f.journal().lines.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    act();
    f.platform.fakeToolkit.fakeDispatch.drain();
    std::string out = testing::internal::GetCapturedStdout();
    return {std::move(out), testing::internal::GetCapturedStderr()};
}
