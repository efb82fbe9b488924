#pragma once
// Changes of the application's and the main window's state that decide whether
// the player can see the game.
namespace platform {

enum class WindowEvent {
    // The application is about to lose the focus; sent before the other events of the same change.
    willResignActive,
    didResignKey,
    didMiniaturize,
    didDeminiaturize,
    didChangeOcclusionState,
    didHide,
    didUnhide,
    didResignActive,
    didBecomeActive,
};

class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    virtual void windowEvent(WindowEvent event) = 0;
};

} // namespace platform
