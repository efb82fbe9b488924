// The seven commands the page can post to the shell.
#include "main/AppDelegate.h"
#include "main/AtomicFile.h"
#include "main/Json.h"
#include "main/Log.h"
#include "main/Text.h"
#include "main/UpdateRollback.h"
#include "main/Url.h"

namespace {

constexpr double fullScreenDelaySeconds = 0.1;

// Accepts the null that find gives for an absent member, so callers can pass its result straight
// on.
std::string textOf(const JsonValue* value) { return value ? Json::describe(*value) : std::string(); }

} // namespace

// Dispatches on the exact, case-sensitive name in "cmd". A message without a string there is
// dropped silently, while an unknown name is logged.
void AppDelegate::handle(const JsonValue& body)
{
    const JsonValue* cmd = body.find("cmd");
    if (!cmd || !cmd->isString()) return;
    const std::string& name = cmd->asString();

    if (name == "save") save(body);
    else if (name == "quit") toolkit_.terminate();
    else if (name == "toggleFullscreen") {
        if (window) window->toggleFullScreen();
    } else if (name == "openURL") openURL(body);
    else if (name == "mouseCapture") captureMouse(body);
    else if (name == "log") pageLog(body);
    else if (name == "ready") ready();
    else Log::line("unknown bridge command: " + name, true);
}

// Takes the save either as a string or as an object or array, which is serialised here. A number,
// boolean, null or absent member leaves the text unset and the stored save untouched.
void AppDelegate::save(const JsonValue& message)
{
    std::optional<std::string> text;
    if (const JsonValue* json = message.find("json")) {
        // A lone surrogate the page's string held is stored as its escape.
        if (json->isString()) text = Json::escapeLoneSurrogates(json->asString());
        else if (json->isObject() || json->isArray()) text = Json::write(*json);
    }
    if (!text) {
        Log::line("save ignored: no json string", true);
        return;
    }
    // The first save creates the folder: from then on this process holds it too.
    if (!saveLock_ && !AtomicFile::createDirectories(saves.dir)) holdSaveFolder();
    // Runs whether or not the folder could be created above; a failure of the write is what gets
    // logged.
    if (auto failure = saves.write(*text)) {
        Log::line("save ignored: " + describe(*failure), true);
        return;
    }
    // The injected script carries the save as text, so it is rebuilt after each successful write;
    // otherwise a reloaded page would start from the older one.
    if (webView) installUserScripts(webView->userContent());
    if (debug) Log::line("saved " + std::to_string(text->size()) + " bytes");
}

void AppDelegate::openURL(const JsonValue& message)
{
    const JsonValue* url = message.find("url");
    if (url && url->isString()) {
        // The scheme is compared in lower case, so "HTTPS:" passes too, but the link is handed on
        // exactly as the page wrote it.
        if (auto scheme = Url::scheme(url->asString()); scheme && Text::lowerASCII(*scheme) == "https") {
            launchURL(url->asString());
            return;
        }
    }
    Log::line("openURL ignored (https only): " + textOf(url), true);
}

// Only a boolean true captures; a missing value, a number or the string "true" releases.
void AppDelegate::captureMouse(const JsonValue& message)
{
    const JsonValue* on = message.find("on");
    if (on && on->isBool() && on->asBool()) mouse().capture();
    else mouse().release(false);
}

// A missing or non-string level counts as "log". "Warn" gives the prefix "[game] warn: ", while
// "log" and "info" add no level to the line.
void AppDelegate::pageLog(const JsonValue& message)
{
    const JsonValue* levelValue = message.find("level");
    const std::string level = Text::lowerASCII(levelValue && levelValue->isString() ? levelValue->asString() : "log");
    std::string line = "[game] ";
    if (level != "log" && level != "info") line += level + ": ";
    line += textOf(message.find("msg"));
    Log::raw(line, level == "error" || level == "warn" || level == "warning");
}

void AppDelegate::ready()
{
    Log::raw("[game] ready", false);
    // The first "ready" of a just-installed version lets the swap script keep it.
    if (updateConfirmation_ && !updateConfirmation_->empty()) UpdateRollback::confirm(*updateConfirmation_);
    // A page may report ready again, after a reload for instance; clearing this keeps the
    // confirmation to the first time.
    updateConfirmation_.reset();
    if (smoke) {
        Log::line("smoke test passed");
        toolkit_.exit(0);
        return;
    }
    if (window && webView) window->makeFirstResponder(*webView);
    if (!gameVisible) send("pause");
    if (!window || window->isFullScreen()) return;

    // The timer holds only a weak reference, so a pending callback neither keeps the delegate
    // alive nor touches one that is gone.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    fullScreenTimer_ = toolkit_.schedule(fullScreenDelaySeconds, [weak] {
        auto self = weak.lock();
        // A second "ready" within the delay must not toggle full screen off again.
        if (self && self->window && !self->window->isFullScreen()) self->window->toggleFullScreen();
    });
}
