#pragma once
// The per-user settings file (settings.ini) as a GKeyFile: the window frame's
// groups and the flat preference keys in group "Preferences".
#include <glib.h>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Preferences.h"

namespace platform::gtk {

class KeyFileStore : public Preferences {
public:
    KeyFileStore();
    ~KeyFileStore() override;
    KeyFileStore(const KeyFileStore&) = delete;
    KeyFileStore& operator=(const KeyFileStore&) = delete;

    void open(std::shared_ptr<PreferencesFile> file) override;
    void registerDefaults(const std::map<std::string, PreferenceValue>& defaults) override;
    std::optional<bool> boolean(const std::string& key) const override;
    std::optional<std::string> string(const std::string& key) const override;
    void setBoolean(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;

    std::optional<long long> integer(const char* group, const char* key) const;
    std::optional<bool> boolean(const char* group, const char* key) const;
    void setInteger(const char* group, const char* key, long long value);
    void setBoolean(const char* group, const char* key, bool value);
    // Writes the file through the opened PreferencesFile; without one nothing is kept.
    void save();

private:
    GKeyFile* file_;
    std::shared_ptr<PreferencesFile> storage_;
    std::map<std::string, PreferenceValue> defaults_;
};

} // namespace platform::gtk
