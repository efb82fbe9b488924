/*
 * Works out where the update feed lies, names the client in requests and keeps the preference for
 * automatic checks. feedURLFor() takes its base from the environment or the built-in host and
 * passes candidates through url(), which trims them and falls back to percent-encoding. It needs
 * no updater object, so feedURL() merely supplies the application id.
 */
#include "main/Updater.h"

#include "main/Environment.h"
#include "main/Url.h"

namespace {
constexpr const char* autoKey = "updates.auto";
const std::string updateHost = VESK_UPDATE_HOST;

// White space and line breaks, Unicode's as well as ASCII's, in UTF-8.
constexpr std::string_view blanks[] = {
    " ", "\t", "\n", "\v", "\f", "\r", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
    "\u3000"};

// Blanks can be several bytes long, so whole sequences are compared. One pass isn't enough: in "\t
// x" the space is tested before the tab is gone, so only the second pass removes it. The loop ends
// after a pass that removes nothing.
std::string_view trimmed(std::string_view text)
{
    for (bool again = true; again;) {
        again = false;
        for (auto blank : blanks) {
            if (text.starts_with(blank)) {
                text.remove_prefix(blank.size());
                again = true;
            }
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                again = true;
            }
        }
    }
    return text;
}

// What a URL fragment may hold unencoded, plus "#" and "%".
bool keptUnencoded(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@/?#%").find(static_cast<char>(c)) != std::string_view::npos;
}

// Works byte by byte: "é" is C3 A9 in UTF-8 and becomes "%C3%A9". As "%" is kept, an existing
// "%20" doesn't turn into "%2520". The unsigned value keeps the table index between 0 and 15.
std::string percentEncoded(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptUnencoded(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}
} // namespace

Updater::Updater(platform::Toolkit& toolkit, std::string id, std::string name, std::string versionText)
    : appId(std::move(id))
    , appName(std::move(name))
    , version(std::move(versionText))
    , productURL(VESK_PRODUCT_URL)
    , toolkit_(toolkit)
    , defaults_(toolkit.preferences())
{
    defaults_.registerDefaults({{autoKey, true}});
}

void Updater::start() {}

void Updater::check(bool) {}

void Updater::scheduleDaily() {}

bool Updater::automatic() const { return defaults_.boolean(autoKey).value_or(false); }

void Updater::setAutomatic(bool on)
{
    defaults_.setBoolean(autoKey, on);
    if (on) scheduleDaily();
    else dailyTimer_.reset();
}

std::string Updater::feedURL() const { return feedURLFor(appId); }

std::string Updater::feedURLFor(const std::string& id)
{
    std::string raw = Environment::value("ZINDLE_UPDATE_FEED").value_or("");
    if (raw.empty()) raw = "https://" + updateHost + "/updates";
    // A value ending in ".json" is the feed itself; one that doesn't parse is tried as a folder
    // like the rest.
    if (raw.ends_with(".json"))
        if (auto whole = url(raw)) return *whole;
    // Trailing slashes go, so "updates//" and id "a" give "updates/a.json".
    std::string base = raw;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (auto inFolder = url(base + "/" + id + ".json")) return *inFolder;
    return "https://" + updateHost + "/updates/" + id + ".json";
}

std::string Updater::userAgent() const { return "Zindle-" + appId + "/" + version + " (Linux)"; }

std::optional<std::string> Updater::url(std::string_view text)
{
    const std::string_view candidate = trimmed(text);
    if (Url::isReference(candidate)) return std::string(candidate);
    std::string encoded = percentEncoded(candidate);
    if (Url::isReference(encoded)) return encoded;
    return std::nullopt;
}
