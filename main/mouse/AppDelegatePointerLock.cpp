// The web's standard pointer lock, served by the shell's own capture: the
// engine's lock delivers only part of the motion on X11 and loses much of it on
// Wayland, so its permission stays denied and the page's calls are answered
// here (the page's side is PointerLockScript.cpp).
#include "main/app/AppDelegate.h"
#include "main/common/Log.h"
#include "main/mouse/MouseCapture.h"

void AppDelegate::pointerLock(const platform::PageValue& message)
{
    using Holder = MouseCapture::Holder;
    const auto on = message.member("on");
    if (on->kind() != platform::PageValue::Kind::boolean || !on->boolean()) {
        mouse().release(Holder::pointerLock);
        return;
    }
    mouse().capture(Holder::pointerLock);
    if (!webView) return;
    if (mouse().captured() && mouse().holder() == Holder::pointerLock) {
        webView->evaluateScript("window.VeskPointerLock && window.VeskPointerLock.granted()");
        return;
    }
    const std::string reason = window && !smoke && !window->isKeyWindow()
                                   ? "Pointer lock needs the window to have the focus."
                                   : "Pointer lock is not available: this session cannot capture the pointer.";
    if (debug) Log::line("pointer lock refused: " + reason);
    webView->evaluateScript("window.VeskPointerLock && window.VeskPointerLock.refused(" + jsString(reason) + ")");
}
