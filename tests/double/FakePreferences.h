#pragma once
// Settings kept in memory with registered defaults, as the real store reads
// them; when opened on a file, every change is written through it as
// "key=b:true" or "key=s:text" lines.
#include <map>
#include <memory>
#include <string>

#include "platform/Preferences.h"

namespace fake {

struct Journal;

class FakePreferences : public platform::Preferences {
public:
    explicit FakePreferences(Journal& journal) : journal_(journal) {}
    void open(std::shared_ptr<platform::PreferencesFile> file) override;
    void registerDefaults(const std::map<std::string, platform::PreferenceValue>& defaults) override;
    std::optional<bool> boolean(const std::string& key) const override;
    std::optional<std::string> string(const std::string& key) const override;
    void setBoolean(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;

    std::map<std::string, platform::PreferenceValue> stored;
    std::map<std::string, platform::PreferenceValue> defaults;

private:
    template <typename T> std::optional<T> read(const std::string& key) const;
    void save();

    Journal& journal_;
    std::shared_ptr<platform::PreferencesFile> file_;
};

} // namespace fake
