#pragma once
// Brings the pads to the page: started by the page's first use of the Gamepad
// API, it reads the pads once per frame while one is connected and the window
// has the focus, and tells the page what changed. Without a pad nothing runs.
#include <cstdint>
#include <memory>
#include <vector>

#include "main/pad/PadSlots.h"
#include "platform/PageValue.h"
#include "platform/Toolkit.h"

class AppDelegate;

class GamepadFeed {
public:
    GamepadFeed(std::weak_ptr<AppDelegate> app, platform::Toolkit& toolkit);
    GamepadFeed(const GamepadFeed&) = delete;
    GamepadFeed& operator=(const GamepadFeed&) = delete;

    // A page began to use the pads ("gamepads"): the first starts the pads,
    // each is told about every pad anew.
    void pageStarted();
    // The window gained or lost the focus. Only a window with the focus gets
    // input: without it the page sees every pad untouched and no rumble plays.
    void focusChanged();
    // The page's "gamepadRumble": pad (its key), strong, weak, left, right
    // (0 to 1) and duration (milliseconds, at most 5000; 0 stops).
    void rumble(const platform::PageValue& message);

    // Stops every pad's motors (the window left, the shell quits).
    void stopRumble();

    // Motor speed for a magnitude from 0 to 1.
    static std::uint16_t motorSpeed(double magnitude);

private:
    void wake();
    void refresh(bool fresh = false);
    void followFrames();
    bool windowActive() const;

    std::weak_ptr<AppDelegate> app_;
    platform::Toolkit& toolkit_;
    PadSlots slots_;
    bool started_ = false;
    bool tried_ = false;
    bool live_ = false;
    std::vector<platform::PadInfo> pads_;
    std::unique_ptr<platform::Subscription> frames_;
};
