/*
 * Turns JSON text into JsonValue trees and back, and checks whether a text is one complete array
 * or object. simdjson reads first; only when it reports a number error does nlohmann get the text,
 * since that parser takes integers beyond 64 bits. A recursive converter for each library copies
 * the result into a JsonValue, so nothing returned points into parser memory. Writing walks the
 * tree the same way and sends keys and strings through quote. Bad input and unwritable values come
 * back as nullopt or false.
 */
#include "main/Json.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace Json {
namespace {

// Recurses once per nesting level; simdjson's own depth limit has already refused anything deeper.
// Members are appended in document order, so a repeated key gives a repeated entry.
JsonValue fromSimd(simdjson::dom::element e)
{
    using T = simdjson::dom::element_type;
    switch (e.type()) {
    case T::ARRAY: {
        simdjson::dom::array array;
        JsonValue::Array out;
        if (e.get_array().get(array)) return out;
        for (auto child : array) out.push_back(fromSimd(child));
        return out;
    }
    case T::OBJECT: {
        simdjson::dom::object object;
        JsonValue::Object out;
        if (e.get_object().get(object)) return out;
        for (auto field : object) out.emplace_back(std::string(field.key), fromSimd(field.value));
        return out;
    }
    case T::INT64: return JsonValue(e.get_int64().value_unsafe());
    // simdjson reports UINT64 only for integers above the signed 64-bit range, so these become
    // doubles and may round: 18446744073709551615 turns into 18446744073709551616.0.
    case T::UINT64: return JsonValue(static_cast<double>(e.get_uint64().value_unsafe()));
    case T::DOUBLE: return JsonValue(e.get_double().value_unsafe());
    case T::STRING: return JsonValue(std::string(e.get_string().value_unsafe()));
    case T::BOOL: return JsonValue(e.get_bool().value_unsafe());
    case T::NULL_VALUE: return JsonValue();
    }
    return JsonValue();
}

// Has no depth limit of its own, so the caller must bound the nesting before the recursion starts.
template <class J>
JsonValue fromNlohmann(const J& j)
{
    if (j.is_array()) {
        JsonValue::Array out;
        for (const auto& child : j) out.push_back(fromNlohmann(child));
        return out;
    }
    if (j.is_object()) {
        JsonValue::Object out;
        for (const auto& [key, child] : j.items()) out.emplace_back(key, fromNlohmann(child));
        return out;
    }
    if (j.is_number_integer() && !j.is_number_unsigned()) return JsonValue(j.template get<std::int64_t>());
    if (j.is_number()) return JsonValue(j.template get<double>());
    if (j.is_string()) return JsonValue(j.template get<std::string>());
    if (j.is_boolean()) return JsonValue(j.template get<bool>());
    return JsonValue();
}

// A true result does not mean the text is valid: simdjson gives the same error for malformed
// numbers such as 01. The caller must let the second parser decide.
bool isNumberError(simdjson::error_code code)
{
    // simdjson refuses integers beyond 64 bits; they are valid JSON all the same.
    return code == simdjson::NUMBER_ERROR ||
           code == simdjson::NUMBER_OUT_OF_RANGE;
}

constexpr std::size_t maxDepth = simdjson::DEFAULT_MAX_DEPTH;

// True when brackets outside strings nest deeper than `limit`.
bool nestingExceeds(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in "a\"[" does not end the string and the
            // bracket after it is not counted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The text may be malformed, and without the check for zero a stray closing bracket
            // would wrap the unsigned count.
            --depth;
        }
    }
    return false;
}

// Member order kept as written, as the page wrote it.
using OrderedJson = nlohmann::ordered_json;

// Needs a finite number, as to_chars would otherwise write inf or nan. It picks the shortest text
// that reads back as the same double, whatever the locale: 0.1 stays 0.1, and 2.0 becomes 2, which
// a later parse reads as an integer.
void appendNumber(std::string& out, double d)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec == std::errc()) out.append(buffer, end);
}

// On false, `out` is left holding a partial document, which the caller must throw away.
bool writeInto(std::string& out, const JsonValue& v)
{
    if (v.isNull()) out += "null";
    else if (v.isBool()) out += v.asBool() ? "true" : "false";
    else if (v.isInteger()) out += std::to_string(v.asInteger());
    else if (v.isDouble()) {
        // JSON has no infinity or NaN. One such number anywhere in the tree makes every enclosing
        // call return false.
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

// A new parser for a large document costs more in fresh memory than the parse
// itself (about ten times at 5 MiB), so each thread keeps one. Its buffers,
// including the padded copy of the text, grow to the largest document up to
// this size and are kept for the next.
constexpr std::size_t reusedCapacity = 8u << 20;

// `use` must finish with the parsed elements before it returns: they live in the parser, which is
// then destroyed or overwritten by the next document. A text of exactly 8388608 bytes still uses
// the kept parser; one byte more gets its own.
template <class Use>
auto withParser(std::size_t size, Use&& use)
{
    if (size > reusedCapacity) {
        simdjson::dom::parser once;
        return use(once);
    }
    // A thread_local in a template exists once per instantiation, so parse and
    // isContainerDocument, passing different lambdas, each keep their own parser in a thread.
    thread_local simdjson::dom::parser parser;
    return use(parser);
}

} // namespace

std::optional<JsonValue> parse(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    std::optional<JsonValue> value;
    const auto error = withParser(text.size(), [&](simdjson::dom::parser& parser) {
        // This call copies the text into a padded buffer, because simdjson reads past the end; the
        // caller's view needs no padding.
        auto result = parser.parse(text.data(), text.size());
        if (!result.error()) value = fromSimd(result.value_unsafe());
        return result.error();
    });
    if (!error) return value;
    if (isNumberError(error)) {
        // The conversion below recurses; refuse what simdjson's own depth limit would.
        if (nestingExceeds(text, maxDepth)) return std::nullopt;
        // The last argument turns exceptions off, so a syntax error shows up as a discarded value.
        OrderedJson j = OrderedJson::parse(text.begin(), text.end(), nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        return fromNlohmann(j);
    }
    return std::nullopt;
}

bool isContainerDocument(std::string_view text)
{
    // Cheap look at the first significant byte before the full validation.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i == text.size() || (text[i] != '{' && text[i] != '[')) return false;

    const auto error = withParser(text.size(), [&](simdjson::dom::parser& parser) {
        return parser.parse(text.data(), text.size()).error();
    });
    if (!error) return true;
    // accept validates without building a tree, so no recursive conversion follows that would need
    // the depth check made in parse.
    if (isNumberError(error)) return nlohmann::json::accept(text.begin(), text.end());
    return false;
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
    for (char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
        // character below; the cast keeps it at 195, so it is copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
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

// Strings come back without quotes. A non-finite number gets a name only at the top level; inside
// an array or object it makes write fail, and the result is empty.
std::string describe(const JsonValue& value)
{
    if (value.isString()) return value.asString();
    if (value.isDouble() && !std::isfinite(value.asDouble())) {
        const double d = value.asDouble();
        return std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
    }
    return write(value).value_or(std::string());
}

} // namespace Json
