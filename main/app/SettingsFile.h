#pragma once
// The settings file's bytes on disk, replaced crash-safely; problems become
// error lines and the settings read as their defaults.
#include <string>

#include "platform/Preferences.h"

class SettingsFile : public platform::PreferencesFile {
public:
    explicit SettingsFile(std::string file) : path(std::move(file)) {}

    // $XDG_CONFIG_HOME/Korrowan/settings.ini, else ~/.config/Korrowan/settings.ini.
    static std::string defaultPath();

    std::optional<std::string> read() override;
    bool write(std::string_view bytes) override;
    void damaged(const std::string& reason) override;

    const std::string path;
};
