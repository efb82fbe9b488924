/*
 * Holds settings in two maps, with stored values taking precedence over registered defaults. Once
 * a file is open, a set changes the map first and then rewrites the whole file from it, so the
 * file gets the stored values but not the defaults.
 */
#include "tests/double/FakePreferences.h"

#include <sstream>

#include "tests/double/FakePlatform.h"

namespace fake {

void FakePreferences::open(std::shared_ptr<platform::PreferencesFile> file)
{
    file_ = std::move(file);
    journal_.add("preferences.open");
    const auto bytes = file_->read();
    if (!bytes) return;
    std::istringstream lines(*bytes);
    // Parsing fills a separate map, so a damaged line leaves stored as it was, even when the lines
    // before it were good.
    std::map<std::string, platform::PreferenceValue> loaded;
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so "a=s:x=y" gives the key "a" and the text "x=y". A line
        // without '=' gets an empty value, matches neither prefix and is reported as damaged.
        const auto equals = line.find('=');
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        if (value.starts_with("b:") && (value == "b:true" || value == "b:false"))
            loaded[line.substr(0, equals)] = value == "b:true";
        else if (value.starts_with("s:"))
            loaded[line.substr(0, equals)] = value.substr(2);
        else
            return file_->damaged("line \"" + line + "\"");
    }
    stored = std::move(loaded);
}

void FakePreferences::registerDefaults(const std::map<std::string, platform::PreferenceValue>& values)
{
    for (const auto& [key, value] : values) defaults[key] = value;
}

template <typename T> std::optional<T> FakePreferences::read(const std::string& key) const
{
    // A stored value of another type is skipped, and the search goes on to the default.
    for (const auto* values : {&stored, &defaults})
        if (auto it = values->find(key); it != values->end() && std::holds_alternative<T>(it->second))
            return std::get<T>(it->second);
    return std::nullopt;
}

std::optional<bool> FakePreferences::boolean(const std::string& key) const { return read<bool>(key); }
std::optional<std::string> FakePreferences::string(const std::string& key) const { return read<std::string>(key); }

void FakePreferences::setBoolean(const std::string& key, bool value)
{
    stored[key] = value;
    journal_.add("preferences.set " + key + " " + (value ? "true" : "false"));
    save();
}

void FakePreferences::setString(const std::string& key, const std::string& value)
{
    stored[key] = value;
    journal_.add("preferences.set " + key + " " + value);
    save();
}

void FakePreferences::save()
{
    if (!file_) return;
    std::string bytes;
    // The prefix keeps the type: the string "true" becomes "s:true", the flag "b:true".
    for (const auto& [key, value] : stored)
        bytes += key + "=" +
                 (std::holds_alternative<bool>(value) ? (std::get<bool>(value) ? "b:true" : "b:false")
                                                      : "s:" + std::get<std::string>(value)) +
                 "\n";
    file_->write(bytes);
}

} // namespace fake
