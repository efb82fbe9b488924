#pragma once
// The self-updater: its preferences, the feed's location and the identity of
// its requests. The checks and the installation build on this.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Preferences.h"
#include "platform/Toolkit.h"

class Updater : public std::enable_shared_from_this<Updater> {
public:
    // Registers the default of "updates.auto"; starts nothing.
    Updater(platform::Toolkit& toolkit, std::string appId, std::string appName, std::string version);

    // Arms the automatic checks.
    void start();
    // Starts one check unless one is in flight; returns at once.
    void check(bool silent);

    // Whether automatic checks are on ("updates.auto").
    bool automatic() const;
    void setAutomatic(bool on);

    // Where the feed is fetched, worked out anew on every call.
    std::string feedURL() const;
    // The same for any application id, without an updater (the self-test has no toolkit).
    static std::string feedURLFor(const std::string& id);
    // The User-Agent of every updater request.
    std::string userAgent() const;
    // `text` as a URL: trimmed, percent-encoded when it does not parse as it
    // stands; none when it does not parse either way.
    static std::optional<std::string> url(std::string_view text);

    const std::string appId;
    const std::string appName;
    const std::string version;
    const std::string productURL;
    bool checking = false;

private:
    void scheduleDaily();

    // The schedule's timers and the prompts come from here.
    [[maybe_unused]] platform::Toolkit& toolkit_;
    platform::Preferences& defaults_;
    std::unique_ptr<platform::Timer> dailyTimer_;
};
