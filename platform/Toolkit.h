#pragma once
// What the shell needs from the windowing toolkit and the system around it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ApplicationDelegate.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/WindowObserver.h"
#include "platform/AudioOutput.h"
#include "platform/Gamepads.h"
#include "platform/Pointer.h"
#include "platform/AboutPanel.h"
#include "platform/Menu.h"
#include "platform/Preferences.h"

namespace platform {

class WebView;

// A one-shot timer on the main loop; destroying the handle cancels it.
class Timer {
public:
    virtual ~Timer() = default;
};

class Window {
public:
    virtual ~Window() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setMinContentSize(Size size) = 0;
    virtual void setBackground(Color color) = 0;
    virtual void center() = 0;
    // Restores a frame saved under `name` and keeps saving it there.
    virtual void setFrameAutosaveName(const std::string& name) = 0;
    virtual void setContent(WebView& view) = 0;
    // front: make key and bring to the front; otherwise show it behind others.
    virtual void show(bool front) = 0;
    virtual void makeFirstResponder(WebView& view) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void toggleFullScreen() = 0;

    // Visibility: the state is read fresh on every call; changes reach the observer.
    virtual void setObserver(std::weak_ptr<WindowObserver> observer) = 0;
    // The application as this window sees it: active means frontmost and receiving keys.
    virtual bool isApplicationActive() const = 0;
    virtual bool isApplicationHidden() const = 0;
    virtual bool isMiniaturized() const = 0;
    // Some part of the window is visible on screen.
    virtual bool isOnScreen() const = 0;
    // Mouse look: where the content is and whether the player is on this window.
    // The key window of the active application (on Linux: the active window).
    virtual bool isKeyWindow() const = 0;
    // The content area in the pointer's global display space (see Pointer.h).
    virtual std::optional<Rect> contentScreenRect() const = 0;
    // Runs `onFrame` once per frame the window shows, on the main thread, until
    // the subscription goes; nothing while the window is not drawn.
    virtual std::unique_ptr<Subscription> watchFrames(std::function<void()> onFrame) = 0;
};

class Toolkit {
public:
    virtual ~Toolkit() = default;
    // Runs the main loop; `didFinishLaunching` runs once the toolkit is up.
    // Returns the process's exit status.
    virtual int run(std::function<void()> didFinishLaunching) = 0;
    // Brings the application to the front.
    virtual void activate() = 0;
    // Asks the application to quit.
    virtual void terminate() = 0;
    // Ends the process at once with `status`.
    virtual void exit(int status) = 0;
    // The primary screen's visible area, if there is a screen.
    virtual std::optional<Rect> visibleArea() const = 0;
    virtual std::unique_ptr<Window> createWindow(Size contentSize) = 0;
    virtual std::unique_ptr<Timer> schedule(double seconds, std::function<void()> action) = 0;
    // Opens a URL with the user's default application.
    virtual void openURL(const std::string& url) = 0;

    // Quitting: the delegate (held weakly) answers should-terminate and hears
    // will-terminate; the system's quit requests take the will-terminate path.
    virtual void setApplicationDelegate(std::weak_ptr<ApplicationDelegate> delegate) = 0;
    // Answers a should-terminate that said later; true ends the application.
    virtual void replyToShouldTerminate(bool terminate) = 0;
    // Keeps handling events, timers and page messages for `seconds`, then returns.
    virtual void runFor(double seconds) = 0;
    // Mouse look and the audio output watch.
    // A timer that fires every `interval` seconds, never more often on average.
    virtual std::unique_ptr<Timer> scheduleRepeating(double interval, std::function<void()> action) = 0;
    virtual Pointer& pointer() = 0;
    virtual AudioOutput& audioOutput() = 0;
    // Game controllers, made on first use.
    virtual Gamepads& gamepads() = 0;
    // Settings, menu bar, About panel and desktop identity.
    // The user's settings (settings.ini on GTK).
    virtual Preferences& preferences() = 0;
    // Installs `menus` as the application's menu bar. Items the toolkit cannot
    // perform are left out.
    virtual std::unique_ptr<MenuBar> setMainMenu(std::vector<Menu> menus) = 0;
    // The standard About panel; asked again, the same panel comes to the front.
    virtual void showAboutPanel(const AboutPanelOptions& options) = 0;
    // Before run(): the icon `name` in the icon-theme folder `folder`, for
    // windows and panels.
    virtual void setIcon(const std::string& folder, const std::string& name) = 0;
    // Before run(): a later start with the same key presents this one's window
    // and ends with status 0, where the system can tell (a session bus).
    virtual void setSingleInstance(const std::string& key) = 0;
    // Launch results: opens `url` like openURL and reports on the main thread
    // why the desktop did not open it (none when it was handed over).
    using LaunchDone = std::function<void(std::optional<std::string> failure)>;
    virtual void launchURL(const std::string& url, LaunchDone done) = 0;
    // Work off the main thread (the saves' writes) and the way back to it.
    virtual Dispatch& dispatch() = 0;
};

} // namespace platform
