// The scripts injected into the page and the calls into it.
#include "main/AppDelegate.h"
#include "main/Json.h"
#include "main/Log.h"

// Turns text into a quoted literal that can be pasted into script source. Json::quote does the
// general escaping, and the loop then replaces the two line separators.
std::string AppDelegate::jsString(std::string_view text)
{
    const std::string json = Json::quote(text);
    // JSON allows U+2028 and U+2029 raw, older JavaScript parsers do not.
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        // In UTF-8 the separators are the bytes E2 80 A8 and E2 80 A9. The length test comes first
        // so that a trailing E2 never reads past the end.
        if (json[i] == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
            (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Skips two bytes here and the third through the loop's own increment.
            i += 2;
        } else {
            out.push_back(json[i]);
        }
    }
    return out;
}

std::string AppDelegate::bridgeScript(const std::optional<std::string>& save, const std::string& version, bool debug)
{
    // The save goes in as a string literal and is parsed by the page inside a try, so malformed
    // JSON yields a null save instead of a syntax error that would stop the whole script. The
    // error listener captures, because load errors of elements do not bubble up to the window.
    const std::string lines[] = {
        "(function () {",
        "  var save = null;",
        "  var raw = " + (save ? jsString(*save) : std::string("null")) + ";",
        "  try { save = raw === null ? null : JSON.parse(raw); } catch (e) { save = null; }",
        "  window.VeskNative = {",
        "    platform: 'linux',",
        "    appVersion: " + jsString(version) + ",",
        "    initialSave: save,",
        "    post: function (msg) { try { window.webkit.messageHandlers.vesk.postMessage(msg); } catch (e) {} }",
        "  };",
        "  function fwd(msg) { try { window.webkit.messageHandlers.vesk.postMessage({ cmd: 'log', level: 'error', "
        "msg: String(msg) }); } catch (e) {} }",
        "  window.addEventListener('error', function (e) {",
        "    var t = e.target;",
        "    if (t && t !== window && (t.src || t.href)) fwd('failed to load ' + (t.src || t.href));",
        "    else fwd((e.message || 'error') + (e.filename ? ' @ ' + e.filename + ':' + e.lineno : ''));",
        "  }, true);",
        "  window.addEventListener('unhandledrejection', function (e) { fwd('unhandled rejection: ' + (e.reason && "
        "(e.reason.stack || e.reason))); });",
        debug ? "  " : "  document.addEventListener('contextmenu', function (e) { e.preventDefault(); }, true);",
        "})();",
    };
    std::string source;
    for (const auto& line : lines) {
        if (!source.empty()) source.push_back('\n');
        source += line;
    }
    return source;
}

const std::string& AppDelegate::styleScript()
{
    static const std::string source = "(function () {\n"
                                      "  var s = document.createElement('style');\n"
                                      "  s.textContent = 'html,body{overscroll-behavior:none;overflow:hidden}';\n"
                                      "  (document.head || document.documentElement).appendChild(s);\n"
                                      "})();";
    return source;
}

// Reads the save afresh each time. The old scripts are removed first, or every save would add
// another pair. The bridge goes in at document start so that window.VeskNative exists before the
// page's own scripts run.
void AppDelegate::installUserScripts(platform::UserContent& content)
{
    content.removeAllUserScripts();
    content.addUserScript({bridgeScript(saves.read(), version, debug), platform::InjectionTime::documentStart, true});
    content.addUserScript({styleScript(), platform::InjectionTime::documentEnd, true});
}

// Without a web view the command is dropped, not queued. The guard in the script makes it a no-op
// while the page has not defined window.VeskGame.
void AppDelegate::send(const std::string& command)
{
    if (debug) Log::line("\u2192 " + command);
    if (!webView) return;
    webView->evaluateScript("window.VeskGame && window.VeskGame.command(" + jsString(command) + ")");
}
