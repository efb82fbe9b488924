// The scripts injected into the page and the calls into it.
#include "main/app/AppDelegate.h"
#include "main/common/Json.h"
#include "main/common/Log.h"

std::string AppDelegate::jsString(std::string_view text)
{
    const std::string json = Json::quote(text);
    // JSON allows U+2028 and U+2029 raw, older JavaScript parsers do not.
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
            (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out.push_back(json[i]);
        }
    }
    return out;
}

std::string AppDelegate::bridgeScript(const std::optional<std::string>& save, const std::string& version, bool debug)
{
    const std::string lines[] = {
        "(function () {",
        "  var save = null;",
        "  var raw = " + (save ? jsString(*save) : std::string("null")) + ";",
        "  try { save = raw === null ? null : JSON.parse(raw); } catch (e) { save = null; }",
        // Taken before the page's own scripts run, so what they replace later does not count.
        "  var stringify = JSON.stringify, text = String, isArray = Array.isArray, tag = Object.prototype.toString;",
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
        // Only what the command needs crosses, already converted the way the
        // page's own JSON.stringify and String see it: the engine hands a
        // BigInt over as undefined and drops a message holding a function,
        // a symbol or very deep nesting without a word.
        "  function prepare(msg) {",
        "    if (msg === null || typeof msg !== 'object' || isArray(msg)) return null;",
        "    var cmd = msg.cmd;",
        "    if (typeof cmd !== 'string') return null;",
        "    var out = { cmd: cmd };",
        "    if (cmd === 'save') {",
        "      var json = msg.json;",
        "      if (typeof json === 'string') out.json = json;",
        "      else if (json !== null && typeof json === 'object') {",
        "        try { var t = stringify(json); if (typeof t === 'string') out.json = t; } catch (e) { out.error = "
        "reason(e); }",
        "      }",
        "    } else if (cmd === 'openURL') {",
        "      if (typeof msg.url === 'string') out.url = msg.url; else if (msg.url !== undefined) out.urlText = "
        "describe(msg.url);",
        "    } else if (cmd === 'mouseCapture') {",
        "      out.on = msg.on === true;",
        "    } else if (cmd === 'log') {",
        "      if (typeof msg.level === 'string') out.level = msg.level;",
        "      if (msg.msg !== undefined) out.msg = describe(msg.msg);",
        "    }",
        "    return out;",
        "  }",
        "  window.VeskNative = {",
        "    platform: 'linux',",
        "    appVersion: " + jsString(version) + ",",
        "    initialSave: save,",
        "    post: function (msg) { try { var m = prepare(msg); if (m) window.webkit.messageHandlers.vesk.postMessage(m); "
        "} catch (e) {} }",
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

std::string AppDelegate::documentStartScript(const std::optional<std::string>& save, const std::string& version,
                                             bool debug)
{
    return bridgeScript(save, version, debug) + "\n" + pointerLockScript();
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
}

void AppDelegate::send(const std::string& command)
{
    if (debug) Log::line("\u2192 " + command);
    if (!webView) return;
    webView->evaluateScript("window.VeskGame && window.VeskGame.command(" + jsString(command) + ")");
}
