#pragma once
// The per-user settings file: $XDG_CONFIG_HOME/Korrowan/settings.ini.
#include <glib.h>
#include <optional>
#include <string>

namespace platform::gtk {

class KeyFileStore {
public:
    KeyFileStore();
    ~KeyFileStore();
    KeyFileStore(const KeyFileStore&) = delete;
    KeyFileStore& operator=(const KeyFileStore&) = delete;

    std::optional<long long> integer(const char* group, const char* key) const;
    std::optional<bool> boolean(const char* group, const char* key) const;
    void setInteger(const char* group, const char* key, long long value);
    void setBoolean(const char* group, const char* key, bool value);
    // Writes the file atomically; failures are ignored (settings are secondary).
    void save();

private:
    GKeyFile* file_;
    std::string path_;
};

} // namespace platform::gtk
