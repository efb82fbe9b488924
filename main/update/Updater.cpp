/*
 * Finds newer releases of the app and puts the choice to the player, or passes it to the
 * installer. A check starts from a timer (silent) or from the player, fetches the feed, parses it
 * on a background thread and returns to the main thread, where one decision function picks the
 * alert, prompt or install. Silent and asked-for checks share that path and differ in what they
 * show: a silent one hides failures and "up to date" and honours a skipped version. The object
 * must be owned by a std::shared_ptr before timers or checks start, because their callbacks hold
 * only weak references to it.
 */
#include "main/update/Updater.h"

#include <unistd.h>

#include "main/app/Steam.h"
#include "main/update/BundleAccess.h"
#include "main/common/Environment.h"
#include "main/common/Json.h"
#include "main/common/Log.h"
#include "main/save/SaveStore.h"
#include "main/update/UpdateError.h"
#include "main/update/UpdateInstaller.h"
#include "main/update/UpdateRollback.h"
#include "main/update/UpdateSweep.h"
#include "main/common/Url.h"
#include "main/update/Versions.h"

namespace {
// These strings name saved preferences: after a rename, the choices players have already stored
// would no longer be found.
constexpr const char* autoKey = "updates.auto";
// Holds the version named by the last readable feed, not a time.
constexpr const char* lastCheckKey = "updates.lastCheck";
// Holds a single version, so skipping another one replaces it.
constexpr const char* skipKey = "updates.skip";
constexpr std::size_t maxNotes = 8;
const std::string updateHost = VESK_UPDATE_HOST;

// White space and line breaks, Unicode's as well as ASCII's, in UTF-8.
constexpr std::string_view blanks[] = {
    " ", "\t", "\n", "\v", "\f", "\r", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
    "\u3000"};

// Returns a view into the caller's text, so it lives no longer than that text. A pass takes at
// most one of each blank from either end, hence the repeat until a pass removes nothing: "\n \n"
// loses both line breaks in the first pass and the space in the second. Whole UTF-8 sequences are
// matched, so no character is cut in half.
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

// Works byte by byte: a space becomes "%20", and a two-byte character becomes two escapes. Since
// "%" is kept, text that already holds "%20" is not encoded twice.
std::string percentEncoded(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // A plain char may be negative, and the shift below would then index before the start of
        // the digit table.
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

Updater::Updater(platform::Toolkit& toolkit, std::string id, std::string name, std::string versionText,
                 platform::UpdateServices* services, const std::string& bundle)
    : appId(std::move(id))
    , appName(std::move(name))
    , version(std::move(versionText))
    , productURL(VESK_PRODUCT_URL)
    , systemManaged(BundleAccess::systemManaged(bundle))
    , steamManaged(Steam::launched())
    , portable(BundleAccess::portable(bundle))
    , toolkit_(toolkit)
    , services_(services)
    , defaults_(toolkit.preferences())
{
    // A packaged copy is updated with the system: no daily question unless the player wants one.
    defaults_.registerDefaults({{autoKey, !systemManaged && !steamManaged}});
    // Without services installer_ stays null as well, and checks, alerts and installs do nothing.
    if (!services_) return;
    installer_ = std::make_shared<UpdateInstaller>(
        toolkit_, *services_,
        UpdateInstallerSettings{appName, userAgent(), productURL, updateHost, bundle,
                                static_cast<long>(::getpid()),
                                [](const std::string& text) { return Updater::url(text); }, version,
                                SaveStore::defaultDirectory()});
    // What earlier runs left behind, off the main thread: an unpacked update may be large.
    services_->dispatch().background([folder = services_->temporaryFolder()] {
        // This process counts as alive, so files bearing its own pid survive even if a download
        // begins during the sweep. The task captures only the folder's name and may outlive the
        // updater.
        UpdateSweep::sweep(folder, UpdateSweep::processAlive, UpdateSweep::scriptRunning);
    });
}

void Updater::quit()
{
    // installer_ is created whenever services_ is given, so this one test covers both calls below.
    if (!services_) return;
    services_->dialogs().endAll();
    installer_->abandon();
}

Updater::~Updater() = default;

void Updater::start()
{
    // Steam updates its copy: the updater asks only when the player does.
    if (!automatic() || steamManaged) return;
    // With a strong reference the pending timer would keep the updater alive; with a weak one, a
    // firing after its end does nothing.
    const std::weak_ptr<Updater> weak = weak_from_this();
    firstCheck_ = toolkit_.schedule(firstCheckDelay, [weak] {
        if (const auto self = weak.lock())
            if (self->automatic()) self->check(true);
    });
    scheduleDaily();
}

void Updater::scheduleDaily()
{
    // Dropping the old timer first keeps a single daily chain, however often checks are switched
    // on.
    dailyTimer_.reset();
    if (steamManaged) return;
    const std::weak_ptr<Updater> weak = weak_from_this();
    // The toolkit's timers fire once: each firing arms the next.
    dailyTimer_ = toolkit_.schedule(checkInterval, [weak] {
        if (const auto self = weak.lock()) {
            // Armed before the check, so the next day's check does not depend on how this one
            // ends. The setting is not read here because switching it off drops this timer.
            self->scheduleDaily();
            self->check(true);
        }
    });
}

// One check runs at a time: a call made while another is under way is dropped, even when the
// player asked for it. Every path from here must end in decide(), which clears the flag.
void Updater::check(bool silent)
{
    if (checking || !services_) return;
    checking = true;
    const std::string url = feedURL();
    if (!Url::isWeb(url)) {
        // Reported through decide() too, so that the flag is cleared and a silent check stays
        // quiet.
        decide(CheckOutcome{std::nullopt, invalidURL(url).description, silent});
        return;
    }
    platform::HttpRequest request{url, {{"User-Agent", userAgent()}, {"Accept", "application/json"}}, feedTimeoutSeconds};
    const std::weak_ptr<Updater> weak = weak_from_this();
    platform::Dispatch& dispatch = services_->dispatch();
    services_->http().get(request, maxFeedBytes, [weak, &dispatch, silent](platform::HttpResponse response) {
        // Parsing a feed of up to 1 MiB stays off the main thread, like the wait for it.
        dispatch.background([weak, &dispatch, silent, response = std::move(response)] {
            CheckOutcome outcome = readAnswer(response, silent);
            dispatch.main([weak, outcome = std::move(outcome)] {
                if (const auto self = weak.lock()) self->decide(outcome);
            });
        });
    });
}

// Runs on a background thread, possibly after the updater is gone, so it uses its arguments and no
// member.
Updater::CheckOutcome Updater::readAnswer(const platform::HttpResponse& response, bool silent)
{
    // An oversized answer starts with an empty message and so ends with the general "couldn't be
    // read" text; a failed transfer keeps its own error.
    CheckOutcome outcome{std::nullopt, response.tooLarge ? std::string() : response.error, silent};
    // A status of 0 passes this test, leaving the transfer's error as the message.
    if (response.status != 0 && (response.status < 200 || response.status > 299)) {
        outcome.message = "The server answered " + std::to_string(response.status) + ".";
        return outcome;
    }
    // A failed transfer leaves no body to read; neither does one over the limit.
    const bool hasBody = response.error.empty() && !response.tooLarge;
    std::optional<JsonValue> json = hasBody ? Json::parse(response.body) : std::nullopt;
    // Only an object or an array counts as a JSON document here.
    if (json && (json->isObject() || json->isArray())) {
        outcome.feed = UpdateFeed::fromJson(*json);
        if (!outcome.feed) outcome.message = "The update information is damaged.";
    } else if (outcome.message.empty()) {
        outcome.message = "The update information couldn't be read.";
    }
    return outcome;
}

// The order of the tests matters: a new major version is announced before managed copies are
// sorted out, so those see that prompt too, and managed copies leave before any install is
// offered. From 2.4 a feed with 3.0 leads to the major prompt, one with 2.5 to the install prompt
// or the package manager's note.
void Updater::decide(const CheckOutcome& outcome)
{
    // Cleared before any return or dialog, so no outcome can block later checks.
    checking = false;
    if (!outcome.feed) {
        if (outcome.silent) return;
        alert("Check for Updates", "The update server can't be reached right now.\n\n" + outcome.message,
              platform::AlertStyle::warning);
        return;
    }
    const UpdateFeed& feed = *outcome.feed;
    defaults_.setString(lastCheckKey, feed.version);
    if (!Versions::isNewer(feed.version, version)) {
        if (!outcome.silent)
            alert("Check for Updates", appName + " " + version + " is the newest version.",
                  platform::AlertStyle::informational);
        return;
    }
    // Compared as exact text: skipping 2.5.0 still lets 2.5.1 be offered.
    if (outcome.silent && defaults_.string(skipKey) == feed.version) return;
    if (Versions::major(feed.version) > Versions::major(version)) {
        showMajorPrompt(feed);
        return;
    }
    if (steamManaged) {
        showPackageManagerNote(feed, outcome.silent, "Steam");
        return;
    }
    if (systemManaged) {
        showPackageManagerNote(feed, outcome.silent, "The system's package manager");
        return;
    }
    if (Environment::flag("VESK_DEBUG") && Environment::flag("VESK_UPDATE_AUTOACCEPT")) {
        Log::line("update " + feed.version + " auto-accepted (test)");
        startInstall(feed, feed.version);
        return;
    }
    showUpdatePrompt(feed, outcome.silent);
}

void Updater::showMajorPrompt(const UpdateFeed& feed)
{
    const int answer = services_->dialogs().runAlert(
        {appName + " " + feed.version + " is out.",
         "You have version " + version +
             ". A new major version is a separate purchase, and owners upgrade for 50% of the price." +
             notesText(feed),
         platform::AlertStyle::warning,
         {"See What's New", "Skip This Version", "Later"}});
    // Any answer other than 0 or 1 changes nothing, so the version is offered again.
    if (answer == 0) toolkit_.openURL(productURL);
    else if (answer == 1) defaults_.setString(skipKey, feed.version);
}

void Updater::showUpdatePrompt(const UpdateFeed& feed, bool silent)
{
    std::vector<std::string> buttons{"Install and Restart"};
    if (silent) buttons.push_back("Skip This Version");
    buttons.push_back("Later");
    const int answer = services_->dialogs().runAlert(
        {appName + " " + feed.version + " is available.",
         "You have version " + version +
             ". The update is free and takes a minute; the app restarts when it's done." + notesText(feed),
         platform::AlertStyle::warning, buttons});
    if (answer < 0 || static_cast<std::size_t>(answer) >= buttons.size()) return;
    // Compared by label because positions shift: button 1 is "Skip This Version" after a silent
    // check but "Later" after one the player asked for.
    const std::string& pressed = buttons[static_cast<std::size_t>(answer)];
    if (pressed == "Install and Restart") startInstall(feed, feed.version);
    else if (pressed == "Skip This Version") defaults_.setString(skipKey, feed.version);
}

void Updater::showPackageManagerNote(const UpdateFeed& feed, bool silent, const std::string& manager)
{
    std::vector<std::string> buttons{"OK"};
    if (silent) buttons.push_back("Skip This Version");
    const int answer = services_->dialogs().runAlert(
        {appName + " " + feed.version + " is available.",
         "You have version " + version + ". " + manager + " installed this copy and installs the new version too." +
             notesText(feed),
         platform::AlertStyle::informational, buttons});
    // Button 1 exists only after a silent check.
    if (answer == 1 && silent) defaults_.setString(skipKey, feed.version);
}

std::string Updater::notesText(const UpdateFeed& feed)
{
    // Without notes the result is empty, so the prompt shows no bare heading. Of ten notes the
    // first eight are listed.
    if (feed.notes.empty()) return {};
    std::string text = "\n\nWhat's new:";
    for (std::size_t i = 0; i < feed.notes.size() && i < maxNotes; ++i) text += "\n\u2022 " + feed.notes[i];
    return text;
}

void Updater::alert(const std::string& title, const std::string& text, platform::AlertStyle style)
{
    if (services_) services_->dialogs().runAlert({title, text, style, {"OK"}});
}

void Updater::startInstall(const UpdateFeed& feed, const std::string& remote)
{
    // Tested again here so that no caller can install over a copy that Steam or the system
    // manages.
    if (installer_ && !systemManaged && !steamManaged) installer_->startInstall(feed, remote);
}

void Updater::takeRollbackNote(const std::string& bundle)
{
    // The version that failed its trial becomes the skipped one, replacing an earlier skip, so
    // silent checks do not offer it again; a later release is still offered.
    const auto note = UpdateRollback::takeNote(bundle);
    if (!note) return;
    Log::line("update " + note->version + " rolled back: " + note->reason, true);
    // Offered again only when asked for: "Check for Updates…" ignores the skip.
    defaults_.setString(skipKey, note->version);
}

bool Updater::automatic() const { return defaults_.boolean(autoKey).value_or(false); }

void Updater::setAutomatic(bool on)
{
    defaults_.setBoolean(autoKey, on);
    // Turning checks on arms the daily timer only; a pending first check reads the setting when it fires.
    if (on) scheduleDaily();
    else dailyTimer_.reset();
}

std::string Updater::feedURL() const { return feedURLFor(portable ? portableFeedId(appId) : appId); }

std::string Updater::portableFeedId(const std::string& id) { return id + "-portable"; }

// An override ending in ".json" is the feed itself and `id` is ignored; any other is a folder, so
// "feeds//" with id "app" gives "feeds/app.json". An override that makes no valid URL falls back
// to the built-in host. Whether the result is a web address is tested in check().
std::string Updater::feedURLFor(const std::string& id)
{
    std::string raw = Environment::value("ZINDLE_UPDATE_FEED").value_or("");
    if (raw.empty()) raw = "https://" + updateHost + "/updates";
    if (raw.ends_with(".json"))
        if (auto whole = url(raw)) return *whole;
    std::string base = raw;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (auto inFolder = url(base + "/" + id + ".json")) return *inFolder;
    return "https://" + updateHost + "/updates/" + id + ".json";
}

std::string Updater::userAgent() const { return "Zindle-" + appId + "/" + version + " (Linux)"; }

// Tries the trimmed text as it stands and encodes it only when that is refused, so a valid address
// is returned unchanged. Gives nothing when the encoded form is refused too.
std::optional<std::string> Updater::url(std::string_view text)
{
    const std::string_view candidate = trimmed(text);
    if (Url::isReference(candidate)) return std::string(candidate);
    std::string encoded = percentEncoded(candidate);
    if (Url::isReference(encoded)) return encoded;
    return std::nullopt;
}
