/*
 * Holds the settings in an in-memory GKeyFile and writes the whole of it back through the
 * PreferencesFile given to open(). The flat getters look in the Preferences group first and then
 * in the registered defaults, which are never copied into the key file. The flat setters save at
 * once, while the setters that take a group change memory only, until save() is called.
 */
#include "platform/gtk/KeyFileStore.h"

namespace platform::gtk {

namespace {
constexpr const char* preferencesGroup = "Preferences";
}

KeyFileStore::KeyFileStore() : file_(g_key_file_new()) {}

KeyFileStore::~KeyFileStore() { g_key_file_free(file_); }

void KeyFileStore::open(std::shared_ptr<PreferencesFile> file)
{
    storage_ = std::move(file);
    const auto bytes = storage_->read();
    // With nothing to read the key file stays as it is, but storage_ is already set, so a later
    // save() can still write.
    if (!bytes) return;
    GError* error = nullptr;
    if (!g_key_file_load_from_data(file_, bytes->data(), bytes->size(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
        // The message belongs to the error, so it is reported before the error is freed.
        storage_->damaged(error->message);
        g_error_free(error);
        // A failed parse may leave part of the file loaded; start from nothing.
        g_key_file_free(file_);
        file_ = g_key_file_new();
    }
}

void KeyFileStore::registerDefaults(const std::map<std::string, PreferenceValue>& defaults)
{
    // A key registered again takes the new value; defaults registered earlier under other keys
    // stay.
    for (const auto& [key, value] : defaults) defaults_[key] = value;
}

std::optional<bool> KeyFileStore::boolean(const std::string& key) const
{
    // A stored value that does not parse as a boolean counts as absent, so the default answers for
    // it too.
    if (auto stored = boolean(preferencesGroup, key.c_str())) return stored;
    const auto it = defaults_.find(key);
    if (it == defaults_.end() || !std::holds_alternative<bool>(it->second)) return std::nullopt;
    return std::get<bool>(it->second);
}

std::optional<std::string> KeyFileStore::string(const std::string& key) const
{
    if (char* value = g_key_file_get_string(file_, preferencesGroup, key.c_str(), nullptr)) {
        std::string text = value;
        g_free(value);
        return text;
    }
    const auto it = defaults_.find(key);
    if (it == defaults_.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
    return std::get<std::string>(it->second);
}

void KeyFileStore::setBoolean(const std::string& key, bool value)
{
    setBoolean(preferencesGroup, key.c_str(), value);
    save();
}

void KeyFileStore::setString(const std::string& key, const std::string& value)
{
    g_key_file_set_string(file_, preferencesGroup, key.c_str(), value.c_str());
    save();
}

std::optional<long long> KeyFileStore::integer(const char* group, const char* key) const
{
    GError* error = nullptr;
    const gint64 value = g_key_file_get_int64(file_, group, key, &error);
    // GLib returns 0 on failure, which is also a valid stored value, so only the error tells the
    // two apart.
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value;
}

std::optional<bool> KeyFileStore::boolean(const char* group, const char* key) const
{
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file_, group, key, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value != FALSE;
}

void KeyFileStore::setInteger(const char* group, const char* key, long long value)
{
    g_key_file_set_int64(file_, group, key, value);
}

void KeyFileStore::setBoolean(const char* group, const char* key, bool value)
{
    g_key_file_set_boolean(file_, group, key, value);
}

void KeyFileStore::save()
{
    if (!storage_) return;
    gsize length = 0;
    char* data = g_key_file_to_data(file_, &length, nullptr);
    storage_->write(std::string_view(data, length));
    g_free(data);
}

} // namespace platform::gtk
