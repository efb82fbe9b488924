#pragma once
// A test double of the platform: records what the shell asks of it as lines of
// text and lets a test fire timers, page messages and scheme requests synchronously.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tests/double/FakeGamepads.h"
#include "tests/double/FakePageValue.h"
#include "tests/double/FakePointer.h"
#include "tests/double/FakePreferences.h"

namespace fake {

// Everything the shell asked of the platform, in order, e.g. "window.setTitle Korrowan".
struct Journal {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
    bool contains(const std::string& line) const;
    // Lines that start with `prefix`.
    std::vector<std::string> startingWith(const std::string& prefix) const;
};

// Background work held until the test lets it run: drain() runs every queued
// job, then every action handed back to the main thread, until none is left;
// waiting for a job that has not run runs it there and then, as the real wait
// returns only once the job is done. Nothing runs on another thread.
class FakeDispatch : public platform::Dispatch {
public:
    explicit FakeDispatch(Journal& journal) : journal_(journal) {}
    std::shared_ptr<platform::BackgroundJob> background(std::function<void()> job) override;
    void main(std::function<void()> action) override;
    void drain();
    // Runs the newest queued job, then what was handed back to the main thread:
    // on real threads a later job may end first.
    void runNewest();
    // Queued jobs that have not run yet.
    std::size_t pendingJobs() const;

private:
    class Job;
    Journal& journal_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::deque<std::function<void()>> actions_;
};

class FakeUserContent : public platform::UserContent {
public:
    explicit FakeUserContent(Journal& journal) : journal_(journal) {}
    void removeAllUserScripts() override;
    void addUserScript(const platform::UserScript& script) override;
    void addMessageHandler(const std::string& name, std::shared_ptr<platform::MessageHandler> handler) override;

    std::vector<platform::UserScript> scripts;
    std::map<std::string, std::shared_ptr<platform::MessageHandler>> handlers;

    // Delivers a page message to the handler registered under `name`.
    void post(const std::string& name, const JsonValue& body);
    void post(const std::string& name, const platform::PageValue& body);

private:
    Journal& journal_;
};

class FakeWebView : public platform::WebView {
public:
    FakeWebView(Journal& journal, std::shared_ptr<FakeUserContent> content)
        : journal_(journal), content_(std::move(content))
    {
    }
    platform::UserContent& userContent() override { return *content_; }
    FakeUserContent& fakeContent() { return *content_; }
    void setDebug(bool debug) override;
    void setDelegate(std::weak_ptr<platform::WebViewDelegate> d) override { delegate = std::move(d); }
    void setAllowsMagnification(bool allow) override;
    void setAllowsBackForwardGestures(bool allow) override;
    void setDrawsBackground(bool draws) override;
    void setUnderPageBackground(platform::Color color) override;
    void load(const std::string& url, double timeoutSeconds) override;
    void evaluateScript(const std::string& source) override;
    // Recorded; a test answers with answerGraphics().
    void reportGraphics(std::function<void(const platform::GraphicsReport&)> done) override;
    void answerGraphics(const platform::GraphicsReport& report);
    std::vector<std::function<void(const platform::GraphicsReport&)>> graphicsRequests;

    std::weak_ptr<platform::WebViewDelegate> delegate;
    std::vector<std::string> evaluated;

    // The page asks for a dialog or a permission, as the engine reports it;
    // without a delegate nothing is confirmed, chosen or granted.
    platform::PageDialogAnswer askDialog(const platform::PageDialog& dialog);
    bool askPermission(platform::PermissionKind kind);

private:
    Journal& journal_;
    std::shared_ptr<FakeUserContent> content_;
};

class FakeWindow : public platform::Window {
public:
    explicit FakeWindow(Journal& journal) : journal_(journal) {}
    void setTitle(const std::string& title) override;
    void setMinContentSize(platform::Size size) override;
    void setBackground(platform::Color color) override;
    void center() override;
    void setFrameAutosaveName(const std::string& name) override;
    void setContent(platform::WebView& view) override;
    void show(bool front) override;
    void makeFirstResponder(platform::WebView& view) override;
    bool isFullScreen() const override { return fullScreen; }
    void toggleFullScreen() override;

    bool fullScreen = false;

    // Visibility: the state a test sets, and the events it fires.
    void setObserver(std::weak_ptr<platform::WindowObserver> o) override { observer = std::move(o); }
    bool isApplicationActive() const override { return active; }
    bool isApplicationHidden() const override { return hidden; }
    bool isMiniaturized() const override { return miniaturized; }
    bool isOnScreen() const override { return onScreen; }
    // Delivers `event` to the observer, as the toolkit would.
    void fire(platform::WindowEvent event);

    std::weak_ptr<platform::WindowObserver> observer;
    bool active = true;
    bool hidden = false;
    bool miniaturized = false;
    bool onScreen = true;
    // Mouse look.
    bool isKeyWindow() const override { return key; }
    std::optional<platform::Rect> contentScreenRect() const override { return content; }
    bool key = true;
    std::optional<platform::Rect> content = platform::Rect{100, 200, 800, 600};
    // Frames: a test shows one frame at a time.
    std::unique_ptr<platform::Subscription> watchFrames(std::function<void()> onFrame) override;
    void frame();
    bool watchingFrames() const { return static_cast<bool>(*frameAction_); }

private:
    Journal& journal_;
    std::shared_ptr<std::function<void()>> frameAction_ = std::make_shared<std::function<void()>>();
};

class FakeToolkit : public platform::Toolkit {
public:
    explicit FakeToolkit(Journal& journal)
        : fakePointer(journal), fakeAudio(journal), fakePads(journal), fakePreferences(journal), fakeDispatch(journal),
          journal_(journal)
    {
    }
    int run(std::function<void()> didFinishLaunching) override;
    void activate() override;
    void terminate() override;
    void exit(int status) override;
    std::optional<platform::Rect> visibleArea() const override { return screen; }
    std::unique_ptr<platform::Window> createWindow(platform::Size contentSize) override;
    std::unique_ptr<platform::Timer> schedule(double seconds, std::function<void()> action) override;
    void openURL(const std::string& url) override;
    // Launch results: recorded like openURL, answered at once with `launchFailure`.
    void launchURL(const std::string& url, LaunchDone done) override;
    std::optional<std::string> launchFailure;

    // Fires, in order of their due time, every pending timer due within `seconds` from now.
    void advance(double seconds);
    std::size_t pendingTimers() const;

    std::optional<platform::Rect> screen = platform::Rect{0, 0, 2560, 1415};
    std::optional<int> exitStatus;
    FakeWindow* window = nullptr;

    // Quitting. "toolkit.ended" marks the end of the application.
    void setApplicationDelegate(std::weak_ptr<platform::ApplicationDelegate> d) override { appDelegate = std::move(d); }
    void replyToShouldTerminate(bool terminate) override;
    // Records the wait, runs `duringWait` (the page's answers) and advances the clock.
    void runFor(double seconds) override;
    // The user closes the main window.
    void closeWindow();
    // The system ends the application (a signal, the session ending).
    void systemQuit();

    std::weak_ptr<platform::ApplicationDelegate> appDelegate;
    std::function<void()> duringWait;
    bool awaitingReply = false;
    bool ended = false;
    // Mouse look and the audio output watch.
    std::unique_ptr<platform::Timer> scheduleRepeating(double interval, std::function<void()> action) override;
    platform::Pointer& pointer() override { return fakePointer; }
    platform::AudioOutput& audioOutput() override { return fakeAudio; }
    platform::Gamepads& gamepads() override { return fakePads; }
    FakePointer fakePointer;
    FakeAudioOutput fakeAudio;
    FakeGamepads fakePads;
    // Settings, menu bar, About panel and desktop identity.
    platform::Preferences& preferences() override { return fakePreferences; }
    std::unique_ptr<platform::MenuBar> setMainMenu(std::vector<platform::Menu> menus) override;
    void showAboutPanel(const platform::AboutPanelOptions& options) override;
    void setIcon(const std::string& folder, const std::string& name) override;
    void setSingleInstance(const std::string& key) override;
    // The item titled `title` in the installed menu titled `menu`, if any.
    platform::MenuItem* menuItem(const std::string& menu, const std::string& title);
    FakePreferences fakePreferences;
    std::vector<platform::Menu> menus; // as installed
    platform::Dispatch& dispatch() override { return fakeDispatch; }
    FakeDispatch fakeDispatch;

private:
    void end();
    bool stopWaiting_ = false;

    struct PendingTimer {
        double due;
        std::function<void()> action;
        bool cancelled = false;
        double interval = 0; // repeating when above 0
    };
    class Handle;
    Journal& journal_;
    double now_ = 0;
    std::vector<std::shared_ptr<PendingTimer>> timers_;
};

class FakeEngine : public platform::WebEngine {
public:
    explicit FakeEngine(Journal& journal) : journal_(journal) {}
    std::shared_ptr<platform::UserContent> createUserContent() override;
    std::unique_ptr<platform::WebView> createWebView(const platform::WebViewConfiguration& configuration) override;

    platform::WebViewConfiguration configuration; // the last one used
    FakeWebView* view = nullptr;
    // Loopback file server: the handler it was given; a set failure refuses it.
    platform::LoopbackServerStart startLoopbackServer(std::shared_ptr<platform::SchemeHandler> handler) override;
    std::shared_ptr<platform::SchemeHandler> serverHandler;
    std::optional<std::string> serverFailure;

private:
    Journal& journal_;
};

struct FakePlatform : platform::Platform {
    Journal journal;
    FakeToolkit fakeToolkit{journal};
    FakeEngine fakeEngine{journal};
    platform::Toolkit& toolkit() override { return fakeToolkit; }
    platform::WebEngine& engine() override { return fakeEngine; }
};

} // namespace fake
