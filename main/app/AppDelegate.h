#pragma once
// The one object that ties the shell together: launch, window and web view,
// the bridge from the page and the calls into it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/audio/AudioDeviceWatcher.h"
#include "main/bridge/BridgeHandler.h"
#include "main/mouse/MouseCapture.h"
#include "main/pad/GamepadFeed.h"
#include "main/save/SaveFolderLock.h"
#include "main/save/SaveStore.h"
#include "main/save/SaveWriter.h"
#include "main/update/Updater.h"
#include "platform/Toolkit.h"
#include "platform/UpdateServices.h"
#include "platform/WebEngine.h"

// The shell's background colour, shown wherever the page draws nothing.
inline constexpr platform::Color veskBackground{5.0 / 255.0, 6.0 / 255.0, 7.0 / 255.0, 1.0};

class AppDelegate : public std::enable_shared_from_this<AppDelegate>,
                    public platform::WebViewDelegate,
                    public platform::WindowObserver,
                    public platform::ApplicationDelegate {
public:
    // Reads the version, the debug and smoke-test modes and the save folder.
    // Create it through make(): the bridge and timers refer back to it weakly.
    static std::shared_ptr<AppDelegate> make(platform::Toolkit& toolkit, platform::WebEngine& engine,
                                             std::string version);

    // The launch sequence, once the toolkit is up.
    void applicationDidFinishLaunching();

    // A message the page posted to the bridge.
    void handle(const platform::PageValue& body);

    // Tells the page about a native event through window.VeskGame.command.
    void send(const std::string& command);

    // A double-quoted JavaScript string literal whose value is `text`.
    static std::string jsString(std::string_view text);

    // The content size for the screen's visible area (none: no screen).
    static platform::Size contentSize(std::optional<platform::Rect> visibleArea);

    // The bridge script injected at document start.
    static std::string bridgeScript(const std::optional<std::string>& save, const std::string& version, bool debug);
    // Everything injected at document start: the bridge with the save, then the pointer lock.
    static std::string documentStartScript(const std::optional<std::string>& save, const std::string& version,
                                           bool debug);
    static const std::string& styleScript();
    // Gives a value posted straight to the engine's handler, in any frame, what VeskNative.post gives it.
    static const std::string& channelScript();
    // The web's standard pointer lock, answered with the shell's own capture.
    static const std::string& pointerLockScript();
    // The web's standard Gamepad API, served with the shell's own pads.
    static const std::string& gamepadScript();

    // Created on first use, then kept.
    MouseCapture& mouse();
    GamepadFeed& gamepadFeed();

    const std::string version;
    const bool debug;
    const bool smoke;
    const SaveStore saves;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<platform::WebView> webView;
    const std::shared_ptr<BridgeHandler> bridge;
    bool gameVisible = true;
    bool terminating = false;

    AppDelegate(platform::Toolkit& toolkit, platform::WebEngine& engine, std::string version);

private:
    void buildWindow();
    // With the save as stored now, or with a document-start script already made.
    void installUserScripts(platform::UserContent& content);
    void installUserScripts(platform::UserContent& content, const std::string& documentStart);

    void save(const platform::PageValue& message);
    void openURL(const platform::PageValue& message);
    void launchURL(const std::string& url);
    void captureMouse(const platform::PageValue& message);
    void pointerLock(const platform::PageValue& message);
    void pageLog(const platform::PageValue& message);
    void ready();

    platform::Toolkit& toolkit_;
    platform::WebEngine& engine_;
    std::unique_ptr<MouseCapture> mouse_;
    std::unique_ptr<GamepadFeed> gamepadFeed_;
    std::unique_ptr<platform::Timer> smokeTimer_;
    std::unique_ptr<platform::Timer> fullScreenTimer_;
    // Where a just-installed version confirms its first "ready", until it has.
    std::optional<std::string> updateConfirmation_;
    // Held for the life of the process once the save folder exists.
    void holdSaveFolder();
    std::optional<SaveFolderLock> saveLock_;
    bool saveLockRefused_ = false;
    // Saves are written off the main thread (main/save/AppDelegateSaves.cpp).
    SaveWriter& saveWriter();
    // Returns once every save the page posted is written or refused.
    void finishSaves();
    // Before a page load: the saves posted so far are written and the page
    // scripts embed the newest.
    void prepareNextLoad();
    std::shared_ptr<SaveWriter> saveWriter_;
    // The page scripts with the newest stored save, until they are installed.
    std::optional<std::string> nextDocumentStart_;

public:
    // Navigation policy and recovery of the web view (AppDelegateNavigation.cpp).
    platform::NavigationPolicy decidePolicy(const platform::NavigationAction& action) override;
    void newWindowRequested(const platform::NavigationAction& action) override;
    void didCommitNavigation() override;
    void didFinishNavigation() override;
    void didFailNavigation(const std::string& description, bool provisional) override;
    void webContentProcessDidTerminate() override;
    void webViewDidClose() override;
    // Page dialogs and permission requests (AppDelegatePage.cpp).
    platform::PageDialogAnswer answerPageDialog(const platform::PageDialog& dialog) override;
    bool decidePermission(platform::PermissionKind kind) override;

    // Visibility of the game (AppDelegateVisibility.cpp).
    void windowEvent(platform::WindowEvent event) override;

    // Quitting with a last save (AppDelegateTermination.cpp).
    bool applicationShouldTerminateAfterLastWindowClosed() override;
    platform::TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;

private:
    void observeVisibility();
    void updateVisibility();
    void willResignActive();
    void loadStartPage();
    // The web process keeps dying before the game ever loaded: said, not retried.
    void giveUpStarting();
    bool pageLoadedOnce_ = false;
    int deathsBeforeFirstLoad_ = 0;
    // The debug log's line on how the engine draws, after the first load.
    void reportGraphicsSoon();
    std::unique_ptr<platform::Timer> graphicsTimer_;
    std::unique_ptr<platform::Timer> giveUpTimer_;

    std::unique_ptr<platform::Timer> quitTimer_;
    // The audio output watch, created at launch.
public:
    std::unique_ptr<AudioDeviceWatcher> audioWatch;

private:
    void watchAudioOutput();
    // Menu bar, About panel and the updater.
public:
    void showAbout();
    void menuSettings();
    void menuNewGame();
    void menuOpenMap();
    void menuTogglePause();
    void menuHelp();
    void checkForUpdates();
    void toggleAutoUpdates();
    // The About panel's line crediting the maker.
    static const std::string creditLine;

    std::shared_ptr<Updater> updater;
    std::unique_ptr<platform::MenuBar> menuBar;
    // The action whose check mark follows "updates.auto", once the menu exists.
    std::optional<std::string> autoUpdateItem;

private:
    void buildMenu();
    // The loopback file server for large game files, absent when it could
    // not start (everything then stays on vesk://).
public:
    std::unique_ptr<platform::LoopbackServer> fileServer;

private:
    // Sets the configuration's route to the server when it runs.
    void startFileServer(platform::WebViewConfiguration& configuration);

    // Update checks and installs.
public:
    // Network, alerts and installing for the updater; set before launch. Without
    // them the updater only keeps its settings.
    platform::UpdateServices* updateServices = nullptr;
};
