// The commands the page can post to the shell: seven for the game, and the
// requests of the standard pointer lock and gamepads.
#include "main/app/AppDelegate.h"
#include "main/save/AtomicFile.h"
#include "main/common/Log.h"
#include "main/bridge/PageValues.h"
#include "main/save/SaveStore.h"
#include "main/common/Text.h"
#include "main/update/UpdateRollback.h"
#include "main/common/Url.h"

namespace {

using platform::PageValue;

constexpr double fullScreenDelaySeconds = 0.1;

bool isString(const PageValue& value) { return value.kind() == PageValue::Kind::string; }

} // namespace

void AppDelegate::handle(const PageValue& body)
{
    // Only the command is read before it is known: a malformed message costs nothing.
    if (body.kind() != PageValue::Kind::object) return;
    const auto cmd = body.member("cmd");
    if (!isString(*cmd)) return;
    const std::string name = cmd->string();

    if (name == "save") save(body);
    else if (name == "quit") toolkit_.terminate();
    else if (name == "toggleFullscreen") {
        if (window) window->toggleFullScreen();
    } else if (name == "openURL") openURL(body);
    else if (name == "mouseCapture") captureMouse(body);
    else if (name == "pointerLock") pointerLock(body);
    else if (name == "gamepads") gamepadFeed().pageStarted();
    else if (name == "gamepadRumble") gamepadFeed().rumble(body);
    else if (name == "log") pageLog(body);
    else if (name == "ready") ready();
    else Log::line("unknown bridge command: " + name, true);
}

void AppDelegate::save(const PageValue& message)
{
    std::optional<std::string> text;
    std::string reason;
    const auto json = message.member("json");
    // A lone surrogate the page's string held is stored as its escape (by the writer).
    if (isString(*json)) text = json->string();
    else if (json->kind() == PageValue::Kind::object || json->kind() == PageValue::Kind::array) {
        auto written = PageValues::json(*json, SaveStore::limit);
        text = std::move(written.text);
        reason = std::move(written.reason);
    } else if (json->kind() == PageValue::Kind::undefined) {
        // The page's bridge script could not write the value, and says why.
        if (const auto error = message.member("error"); isString(*error)) reason = error->string();
    }
    if (!text) {
        Log::line("save ignored: no json string", true);
        // The engine's own words help a game maker only.
        if (debug && !reason.empty()) Log::line("save: the engine says: " + reason, true);
        return;
    }
    // The first save creates the folder: from then on this process holds it too.
    if (!saveLock_ && !AtomicFile::createDirectories(saves.dir)) holdSaveFolder();
    // Checked and written off the main thread; its outcome comes back to it.
    saveWriter().post(std::move(*text), isString(*json));
}

void AppDelegate::openURL(const PageValue& message)
{
    const auto url = message.member("url");
    if (isString(*url)) {
        const std::string link = url->string();
        if (auto scheme = Url::scheme(link); scheme && Text::lowerASCII(*scheme) == "https") {
            launchURL(link);
            return;
        }
        Log::line("openURL ignored (https only): " + link, true);
        return;
    }
    // The page's bridge script sends what it could not pass on as its description.
    const auto described = message.member("urlText");
    Log::line("openURL ignored (https only): " +
                  (url->kind() == PageValue::Kind::undefined && isString(*described) ? described->string()
                                                                                      : PageValues::describe(*url)),
              true);
}

void AppDelegate::captureMouse(const PageValue& message)
{
    const auto on = message.member("on");
    if (on->kind() == PageValue::Kind::boolean && on->boolean()) mouse().capture();
    else mouse().release(MouseCapture::Holder::bridge);
}

void AppDelegate::pageLog(const PageValue& message)
{
    const auto levelValue = message.member("level");
    const std::string level = Text::lowerASCII(isString(*levelValue) ? levelValue->string() : "log");
    std::string line = "[game] ";
    if (level != "log" && level != "info") line += level + ": ";
    line += PageValues::describe(*message.member("msg"));
    Log::raw(line, level == "error" || level == "warn" || level == "warning");
}

void AppDelegate::ready()
{
    // A smoke test ends here: what the page saved before is on disk first.
    if (smoke) finishSaves();
    Log::raw("[game] ready", false);
    // The first "ready" of a just-installed version lets the swap keep it.
    if (updateConfirmation_ && !updateConfirmation_->empty()) {
        UpdateRollback::setPaused(*updateConfirmation_, false);
        UpdateRollback::confirm(*updateConfirmation_);
    }
    updateConfirmation_.reset();
    if (smoke) {
        Log::line("smoke test passed");
        toolkit_.exit(0);
        return;
    }
    if (window && webView) window->makeFirstResponder(*webView);
    if (!gameVisible) send("pause");
    if (!window || window->isFullScreen()) return;

    std::weak_ptr<AppDelegate> weak = weak_from_this();
    fullScreenTimer_ = toolkit_.schedule(fullScreenDelaySeconds, [weak] {
        auto self = weak.lock();
        // A second "ready" within the delay must not toggle full screen off again.
        if (self && self->window && !self->window->isFullScreen()) self->window->toggleFullScreen();
    });
}
