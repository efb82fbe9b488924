// The game runs only while the player can see it.
#include "main/app/AppDelegate.h"
#include "main/common/Log.h"
#include "main/update/UpdateRollback.h"

namespace {
const char* word(bool value) { return value ? "true" : "false"; }
} // namespace

void AppDelegate::observeVisibility()
{
    // The window gets a weak reference, so observing does not keep this object alive. A shared_ptr
    // must already own the object here, or weak_from_this() yields an empty pointer.
    if (window) window->setObserver(weak_from_this());
}

void AppDelegate::windowEvent(platform::WindowEvent event)
{
    using platform::WindowEvent;
    switch (event) {
    case WindowEvent::willResignActive: willResignActive(); break;
    // Losing key focus frees the pointer but sends no "pause".
    case WindowEvent::didResignKey: mouse().release(true); break;
    // These events share one evaluation that reads the window's present state, so repeated or
    // reordered events do no harm.
    case WindowEvent::didMiniaturize:
    case WindowEvent::didDeminiaturize:
    case WindowEvent::didChangeOcclusionState:
    case WindowEvent::didHide:
    case WindowEvent::didUnhide:
    case WindowEvent::didResignActive:
    case WindowEvent::didBecomeActive: updateVisibility(); break;
    }
    if (gamepadFeed_) gamepadFeed_->focusChanged();
}

// Pauses before another application takes the focus, without waiting for the evaluation.
void AppDelegate::willResignActive()
{
    mouse().release(true);
    // Clearing gameVisible here means the didResignActive evaluation that follows finds no change
    // and sends no second "pause".
    if (gameVisible) {
        gameVisible = false;
        send("pause");
    }
}

void AppDelegate::updateVisibility()
{
    if (!window) return;
    const bool active = window->isApplicationActive();
    const bool hidden = window->isApplicationHidden();
    const bool miniaturized = window->isMiniaturized();
    const bool onScreen = window->isOnScreen();
    if (debug)
        Log::line(std::string("visibility: active=") + word(active) + " hidden=" + word(hidden) +
                  " miniaturized=" + word(miniaturized) + " onScreen=" + word(onScreen));

    // A just-installed version cannot reach "ready" while it cannot draw: its trial clock waits.
    if (updateConfirmation_ && !updateConfirmation_->empty())
        UpdateRollback::setPaused(*updateConfirmation_, hidden || miniaturized || !onScreen);
    // Unlike the trial clock above, this also needs the application active: a window on screen
    // behind another application pauses the game while the clock runs on.
    const bool visible = active && !hidden && !miniaturized && onScreen;
    // Only a change reaches the page, so two hidden evaluations in a row send one "pause".
    if (visible == gameVisible) return;
    gameVisible = visible;
    send(visible ? "resume-visible" : "pause");
}
