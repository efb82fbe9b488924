#pragma once
// The user's settings that persist across launches.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

using PreferenceValue = std::variant<bool, std::string>;

// Where the settings' bytes are kept. The shell supplies it, so that the file
// is replaced crash-safely and its problems are logged in the shell's format.
class PreferencesFile {
public:
    virtual ~PreferencesFile() = default;
    // The stored bytes; none when there are none yet or they cannot be read.
    virtual std::optional<std::string> read() = 0;
    // Replaces the stored bytes whole; false when that failed.
    virtual bool write(std::string_view bytes) = 0;
    // The store found the bytes unusable and reads the defaults instead.
    virtual void damaged(const std::string& reason) = 0;
};

// Flat keys such as "updates.auto". A read returns the stored value, else the
// registered default (also for a stored value of the wrong type), else none.
class Preferences {
public:
    virtual ~Preferences() = default;
    // Loads the settings from `file` and writes every later change through it.
    virtual void open(std::shared_ptr<PreferencesFile> file) = 0;
    // Supplies values for reads while nothing is stored; never overwrites a stored choice.
    virtual void registerDefaults(const std::map<std::string, PreferenceValue>& defaults) = 0;
    virtual std::optional<bool> boolean(const std::string& key) const = 0;
    virtual std::optional<std::string> string(const std::string& key) const = 0;
    // Each change is written at once.
    virtual void setBoolean(const std::string& key, bool value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
};

} // namespace platform
