// The scripts injected into the page and the calls into it.
#include "main/app/AppDelegate.h"
#include "main/common/Json.h"
#include "main/common/Log.h"
#include "main/game/GameFileServer.h"

std::string AppDelegate::jsString(std::string_view text) { return Json::asScript(Json::quote(text)); }

namespace {

// The page's conversion of a command message, shared by VeskNative.post and
// the engine's own handler: what the seven commands need crosses, already
// converted the way the page's own JSON.stringify and String see it, and the
// other commands' strings, numbers, booleans and nulls as they are, since
// the engine hands a BigInt over as undefined, a Date or a Map as {}, and
// drops a message holding a function, a symbol or very deep nesting without a
// word. Converting a converted message changes nothing, so the two may meet.
const char* const conversionLines[] = {
    // Taken before the page's own scripts run, so what they replace later does not count.
    "  var stringify = JSON.stringify, text = String, isArray = Array.isArray, tag = Object.prototype.toString,",
    "    keysOf = Object.keys;",
    "  function bigints(k, v) { return typeof v === 'bigint' ? text(v) : v; }",
    // Any value as text; never throws.
    "  function describe(v) {",
    "    if (typeof v === 'string') return v;",
    "    if (v === null || (typeof v !== 'object' && typeof v !== 'function')) return text(v);",
    "    try { var j = stringify(v, bigints); if (typeof j === 'string') return j; } catch (e) {}",
    "    if (isArray(v)) return tag.call(v);",
    "    try { return text(v); } catch (e) { return tag.call(v); }",
    "  }",
    "  function reason(e) { try { return text(e && e.message || e); } catch (x) { return 'unknown'; } }",
    "  function prepare(msg) {",
    "    if (msg === null || typeof msg !== 'object' || isArray(msg)) return null;",
    "    var cmd = msg.cmd;",
    "    if (typeof cmd !== 'string') return null;",
    "    var out = { cmd: cmd };",
    "    if (cmd === 'save') {",
    "      var json = msg.json;",
    "      if (typeof json === 'string') out.json = json;",
    "      else if (json !== null && typeof json === 'object') {",
    "        try { var t = stringify(json); if (typeof t === 'string') out.json = t; }",
    "        catch (e) { out.error = reason(e); }",
    "      } else if (json === undefined && typeof msg.error === 'string') out.error = msg.error;",
    "    } else if (cmd === 'openURL') {",
    "      if (typeof msg.url === 'string') out.url = msg.url;",
    "      else if (msg.url !== undefined) out.urlText = describe(msg.url);",
    "      else if (typeof msg.urlText === 'string') out.urlText = msg.urlText;",
    "    } else if (cmd === 'mouseCapture') {",
    "      out.on = msg.on === true;",
    "    } else if (cmd === 'log') {",
    "      if (typeof msg.level === 'string') out.level = msg.level;",
    "      if (msg.msg !== undefined) out.msg = describe(msg.msg);",
    "    } else {",
    // The shell's own scripts' commands carry plain members, which cross as they are.
    "      for (var keys = keysOf(msg), i = 0; i < keys.length; i++) {",
    "        var k = keys[i], v = msg[k], type = typeof v;",
    "        if (k !== 'cmd' && (v === null || type === 'string' || type === 'number' || type === 'boolean')) out[k] = v;",
    "      }",
    "    }",
    "    return out;",
    "  }",
};

void appendLine(std::string& source, std::string_view line)
{
    if (!source.empty()) source.push_back('\n');
    source += line;
}

} // namespace

std::string AppDelegate::bridgeScript(const std::optional<std::string>& save, const std::string& version, bool debug)
{
    std::string source;
    appendLine(source, "(function () {");
    appendLine(source, "  var save = null;");
    appendLine(source, "  var raw = " + (save ? jsString(*save) : std::string("null")) + ";");
    appendLine(source, "  try { save = raw === null ? null : JSON.parse(raw); } catch (e) { save = null; }");
    for (const char* line : conversionLines) appendLine(source, line);
    const std::string lines[] = {
        "  var vesk = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vesk;",
        "  var send = vesk && vesk.postMessage;",
        "  function post(m) { try { if (m) send.call(vesk, m); } catch (e) {} }",
        "  window.VeskNative = {",
        "    platform: 'linux',",
        "    appVersion: " + jsString(version) + ",",
        "    initialSave: save,",
        "    post: function (msg) { try { post(prepare(msg)); } catch (e) {} }",
        "  };",
        "  function fwd(msg) { try { post({ cmd: 'log', level: 'error', msg: text(msg) }); } catch (e) {} }",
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
    for (const auto& line : lines) appendLine(source, line);
    return source;
}

const std::string& AppDelegate::channelScript()
{
    static const std::string source = [] {
        std::string out;
        appendLine(out, "(function () {");
        appendLine(out, "  var vesk = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vesk;");
        appendLine(out, "  if (!vesk || typeof vesk.postMessage !== 'function') return;");
        for (const char* line : conversionLines) appendLine(out, line);
        const char* const lines[] = {
            "  var send = vesk.postMessage;",
            "  Object.defineProperty(vesk, 'postMessage', { configurable: true, enumerable: true, writable: true,",
            "    value: function postMessage(msg) { try { var m = prepare(msg); if (m) send.call(vesk, m); } catch (e) {} } });",
            // The engine makes the handler's object anew, without this, once nothing holds it.
            "  Object.defineProperty(window, Symbol('vesk'), { value: vesk });",
            "})();",
        };
        for (const char* line : lines) appendLine(out, line);
        return out;
    }();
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

std::string AppDelegate::documentStartScript(const std::optional<std::string>& save, const std::string& version,
                                             bool debug)
{
    return bridgeScript(save, version, debug) + "\n" + gamepadScript();
}

void AppDelegate::installUserScripts(platform::UserContent& content)
{
    installUserScripts(content, documentStartScript(saves.read(), version, debug));
}

void AppDelegate::installUserScripts(platform::UserContent& content, const std::string& documentStart)
{
    content.removeAllUserScripts();
    content.addUserScript({documentStart, platform::InjectionTime::documentStart, true});
    content.addUserScript({styleScript(), platform::InjectionTime::documentEnd, true});
    // Every frame: a same-origin frame's canvas may ask for the lock too.
    content.addUserScript({pointerLockScript(), platform::InjectionTime::documentStart, false});
    if (fileServer)
        content.addUserScript({GameFileServer::pageScript(fileServer->port()), platform::InjectionTime::documentStart, false});
    // Frames inside the page post to the engine's handler too.
    content.addUserScript({channelScript(), platform::InjectionTime::documentStart, false});
}

void AppDelegate::send(const std::string& command)
{
    if (debug) Log::line("\u2192 " + command);
    if (!webView) return;
    webView->evaluateScript("window.VeskGame && window.VeskGame.command(" + jsString(command) + ")");
}
