#pragma once
#include <chrono>
// The toolkit on GTK 4.
#include <gtk/gtk.h>
#include <memory>

#include "platform/Toolkit.h"
#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkAboutPanel.h"
#include "platform/gtk/GtkDispatch.h"
#include "platform/gtk/KeyFileStore.h"
#include "platform/gtk/GtkPointer.h"
#include "platform/linux/ModuleAudioOutput.h"
#include "platform/linux/ModuleGamepads.h"

namespace platform::gtk {

class GtkToolkit : public Toolkit {
public:
    GtkToolkit();
    ~GtkToolkit() override;

    int run(std::function<void()> didFinishLaunching) override;
    void activate() override;
    void terminate() override;
    void exit(int status) override;
    std::optional<Rect> visibleArea() const override;
    std::unique_ptr<Window> createWindow(Size contentSize) override;
    std::unique_ptr<Timer> schedule(double seconds, std::function<void()> action) override;
    void openURL(const std::string& url) override;
    // Launch results
    void launchURL(const std::string& url, LaunchDone done) override;

    KeyFileStore& settings() { return settings_; }

    // Quitting (GtkToolkitQuit.cpp).
    void setApplicationDelegate(std::weak_ptr<ApplicationDelegate> delegate) override;
    void replyToShouldTerminate(bool terminate) override;
    void runFor(double seconds) override;
    // Mouse look and the audio output watch.
    std::unique_ptr<Timer> scheduleRepeating(double interval, std::function<void()> action) override;
    Pointer& pointer() override;
    AudioOutput& audioOutput() override;
    Gamepads& gamepads() override;
    // Settings, menu bar, About panel and desktop identity.
    Preferences& preferences() override { return settings_; }
    std::unique_ptr<MenuBar> setMainMenu(std::vector<Menu> menus) override;
    void showAboutPanel(const AboutPanelOptions& options) override;
    void setIcon(const std::string& folder, const std::string& name) override;
    void setSingleInstance(const std::string& key) override;
    Dispatch& dispatch() override { return dispatch_; }

private:
    GtkDispatch dispatch_;
    // The application id and flags for run(): unique per bundle when a key is set.
    std::string applicationId() const;
    void applyIcon();
    std::unique_ptr<GtkAboutPanel> about_;
    std::string iconFolder_;
    std::string iconName_;
    std::string instanceKey_;

private:
    static void onActivate(GApplication* application, gpointer self);

    GObjectPtr<GtkApplication> application_;
    std::function<void()> didFinishLaunching_;
    bool launched_ = false;
    GtkWindow* mainWindow_ = nullptr; // owned by its Window object
    KeyFileStore settings_;

    // Quitting (GtkToolkitQuit.cpp).
    void watchQuitRequests();
    void watchWindowClose(GtkWindow* window);
    void endApplication();
    void endApplicationSoon();
    static gboolean onSystemQuit(gpointer self);
    static void onQueryEnd(GtkApplication*, gpointer self);
    static gboolean onCloseRequest(GtkWindow*, gpointer self);
    std::weak_ptr<ApplicationDelegate> appDelegate_;
    guint signalSources_[3] = {};
    bool awaitingReply_ = false;
    bool ending_ = false;
    bool quitDeadlineArmed_ = false;
    // The quit flush's wait and what runs around it, with room to spare.
    static constexpr std::chrono::milliseconds quitDeadline{3000};
    void armQuitDeadline();
    bool registerInstance();
    bool stopWaiting_ = false;
    // Mouse look and the audio output watch, made on first use.
    std::unique_ptr<GtkPointer> pointer_;
    // Through the bundle's audio module, loaded by the first watch.
    std::unique_ptr<posix::ModuleAudioOutput> audio_;
    // Through the bundle's pad module, loaded when the page first asks for pads.
    std::unique_ptr<posix::ModuleGamepads> gamepads_;
};

} // namespace platform::gtk
