/*
 * Turns JsonValue trees into compact JSON text, and leaves parsing and validation to
 * platform::JsonText. write() starts writeInto() on an empty string; that recursion sends strings
 * and member names through quote() and finite doubles through appendNumber(). A number that is not
 * finite stops it, and the partial text is dropped. quote() and escapeLoneSurrogates() share one
 * helper for surrogates that strings hold as three raw bytes.
 */
#include "main/common/Json.h"

#include <charconv>
#include <cmath>

#include "platform/JsonText.h"

namespace Json {
namespace {

// The caller must have ruled out infinities and NaN, which to_chars would spell as words that are
// not JSON.
void appendNumber(std::string& out, double d)
{
    // Negative zero is written as 0, as JSON.stringify does.
    if (d == 0) {
        out.push_back('0');
        return;
    }
    char buffer[64];
    // Without a format or precision, to_chars gives the shortest text that reads back as the same
    // double, whatever the locale: 0.1 becomes "0.1" and 2.0 becomes "2". 64 bytes are ample for
    // that form.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec == std::errc()) out.append(buffer, end);
}

// Appends `v` to `out`, one level of recursion per level of nesting. After false, `out` holds an
// unfinished document and must not be used.
bool writeInto(std::string& out, const JsonValue& v)
{
    if (v.isNull()) out += "null";
    else if (v.isBool()) out += v.asBool() ? "true" : "false";
    else if (v.isInteger()) out += std::to_string(v.asInteger());
    else if (v.isDouble()) {
        if (!std::isfinite(v.asDouble())) return false;
        appendNumber(out, v.asDouble());
    } else if (v.isString()) out += quote(v.asString());
    else if (v.isArray()) {
        out.push_back('[');
        bool first = true;
        for (const auto& child : v.asArray()) {
            if (!first) out.push_back(',');
            first = false;
            if (!writeInto(out, child)) return false;
        }
        out.push_back(']');
    } else {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, child] : v.asObject()) {
            if (!first) out.push_back(',');
            first = false;
            out += quote(key);
            out.push_back(':');
            if (!writeInto(out, child)) return false;
        }
        out.push_back('}');
    }
    return true;
}

// A lone surrogate (U+D800..U+DFFF, kept in the generalised UTF-8 form the
// reader gives it) at `i` is appended as its six-character escape and skipped.
bool appendSurrogateEscape(std::string& out, std::string_view text, std::size_t& i)
{
    static constexpr char hex[] = "0123456789abcdef";
    if (static_cast<unsigned char>(text[i]) != 0xED || i + 2 >= text.size() ||
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) != 0xA0)
        return false;
    const unsigned cp = 0xD000 | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                        (static_cast<unsigned char>(text[i + 2]) & 0x3F);
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(cp >> shift) & 0xF]);
    // Skips two bytes, not three: the callers' loops step over the last one with their own ++i.
    i += 2;
    return true;
}

} // namespace

std::optional<JsonValue> parse(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    return platform::JsonText::parse(text);
}

bool isContainerDocument(std::string_view text)
{
    // Cheap look at the first significant byte before the full validation.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    // Text such as " 12" ends here, without a scan of the rest.
    if (i == text.size() || (text[i] != '{' && text[i] != '[')) return false;
    return platform::JsonText::isValid(text, true);
}

std::optional<std::string> write(const JsonValue& value)
{
    std::string out;
    if (!writeInto(out, value)) return std::nullopt;
    return out;
}

std::string quote(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        // JSON permits this escape, and it keeps "</script>" in a string from closing a script
        // element.
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // A lone surrogate kept from an escape is written as that escape again.
            if (appendSurrogateEscape(out, text, i)) break;
            if (u < 0x20) {
                out += "\\u00";
                out.push_back(hex[u >> 4]);
                out.push_back(hex[u & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string escapeLoneSurrogates(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!appendSurrogateEscape(out, text, i)) out.push_back(text[i]);
    }
    return out;
}

std::string describe(const JsonValue& value)
{
    if (value.isString()) return value.asString();
    // Handled ahead of write(), which has no text for such a number. One nested in an array or
    // object still makes write() fail, and the result is then empty.
    if (value.isDouble() && !std::isfinite(value.asDouble())) {
        const double d = value.asDouble();
        return std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
    }
    return write(value).value_or(std::string());
}

std::string asScript(std::string_view json)
{
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        // U+2028 is E2 80 A8 and U+2029 is E2 80 A9 in UTF-8. Valid JSON can hold them raw only
        // inside strings, so replacing them without tracking quotes puts the escape where it is
        // allowed.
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

} // namespace Json
