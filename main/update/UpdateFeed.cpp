/*
 * Turns a parsed JSON document into an UpdateFeed, forgiving wrong types: only a missing version
 * or a non-object is refused, and other unusable members keep their defaults. Two helpers read
 * integers, one from JSON values and one from text.
 */
#include "main/update/UpdateFeed.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "main/common/Json.h"

namespace {

// A number's (or boolean's) integer value, the fraction dropped toward zero
// and anything beyond 64 bits held at the nearest end. None for other values.
std::optional<std::int64_t> integerValue(const JsonValue& value)
{
    if (value.isBool()) return value.asBool() ? 1 : 0;
    if (value.isInteger()) return value.asInteger();
    if (!value.isDouble()) return std::nullopt;

    using Limits = std::numeric_limits<std::int64_t>;
    const double d = value.asDouble();
    // Tested first: NaN fails both range comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(d)) return 0;
    // 2^63 is exact as a double while the largest 64-bit integer is not, hence >= here. -2^63 does
    // fit, hence the strict < on the next line.
    if (d >= 9223372036854775808.0) return Limits::max(); // 2^63
    if (d < -9223372036854775808.0) return Limits::min();
    return static_cast<std::int64_t>(d);
}

// An optional sign, then decimal digits only, fitting 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Refuses a second sign: for "+-5" the plus is gone by now, and from_chars would accept the
    // remaining "-5".
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;

    // Parsed with its sign so that the most negative value fits too.
    std::string digits(negative ? "-" : "");
    digits.append(text);
    std::int64_t out = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    // Parsing must reach the end of the text, so "12MB" gives none rather than 12.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return out;
}

} // namespace

std::optional<UpdateFeed> UpdateFeed::fromJson(const JsonValue& json)
{
    if (!json.isObject()) return std::nullopt;
    const JsonValue* version = json.find("version");
    if (!version) return std::nullopt;

    UpdateFeed feed;
    // Any JSON type is accepted, so a version published as a number is taken as its text.
    feed.version = Json::describe(*version);

    if (const JsonValue* url = json.find("url"); url && url->isString()) feed.url = url->asString();

    if (const JsonValue* digest = json.find("sha256"); digest && digest->isString()) {
        feed.sha256 = digest->asString();
        // Only ASCII letters change, independent of the locale, so that digests compare equal
        // whatever case they were published in.
        for (char& c : feed.sha256)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }

    if (const JsonValue* size = json.find("size")) {
        // A value that isn't numeric is tried as decimal text; if that fails too, the size is 0,
        // which counts as not given.
        if (const auto number = integerValue(*size)) feed.size = *number;
        else feed.size = decimalInteger(Json::describe(*size)).value_or(0);
    }

    if (const JsonValue* notes = json.find("notes"); notes && notes->isArray()) {
        for (const JsonValue& note : notes->asArray()) {
            std::string line = Json::describe(note);
            if (!line.empty()) feed.notes.push_back(std::move(line));
        }
    }

    if (const JsonValue* major = json.find("major")) feed.major = integerValue(*major);

    // A missing member and one of another type both give an empty string, which makes the
    // installer fall back to the whole archive.
    const auto text = [&](const char* name) {
        const JsonValue* value = json.find(name);
        return value && value->isString() ? value->asString() : std::string();
    };
    feed.manifestUrl = text("manifestUrl");
    feed.manifestSigUrl = text("manifestSigUrl");
    feed.filesUrl = text("filesUrl");

    return feed;
}
