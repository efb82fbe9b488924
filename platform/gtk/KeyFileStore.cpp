#include "platform/gtk/KeyFileStore.h"

#include <glib/gstdio.h>

namespace platform::gtk {

KeyFileStore::KeyFileStore() : file_(g_key_file_new())
{
    char* dir = g_build_filename(g_get_user_config_dir(), "Korrowan", nullptr);
    char* path = g_build_filename(dir, "settings.ini", nullptr);
    path_ = path;
    g_free(path);
    g_free(dir);
    g_key_file_load_from_file(file_, path_.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
}

KeyFileStore::~KeyFileStore() { g_key_file_free(file_); }

std::optional<long long> KeyFileStore::integer(const char* group, const char* key) const
{
    GError* error = nullptr;
    const gint64 value = g_key_file_get_int64(file_, group, key, &error);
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
    char* dir = g_path_get_dirname(path_.c_str());
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    // g_key_file_save_to_file writes a temporary file and renames it over the old one.
    g_key_file_save_to_file(file_, path_.c_str(), nullptr);
}

} // namespace platform::gtk
