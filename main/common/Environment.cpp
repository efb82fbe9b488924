/*
 * Reads and changes the process environment and turns variables into folder paths. Changes go
 * through publish(), which swaps in a whole new table instead of editing the one in use. folder()
 * expands a tilde and makes the result absolute, while baseFolder() accepts absolute values alone
 * and otherwise falls back to a folder under the home directory.
 */
#include "main/common/Environment.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/Processes.h"

namespace Environment {

std::optional<std::string> value(const char* name)
{
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

void publish(const char* name, const std::string& value)
{
    // Every table and string ever published stays reachable from here and is
    // never freed: a reader may still be walking an old one.
    struct Published {
        std::vector<std::unique_ptr<char[]>> strings;
        std::vector<std::unique_ptr<char*[]>> tables;
    };
    static Published* const published = new Published;

    const std::size_t nameLength = std::strlen(name);
    std::vector<char*> entries;
    // Drops every entry of this name, duplicates included, and carries the others over by pointer.
    // The '=' test keeps "PATHS=x" when "PATH" is published.
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, name, nameLength) != 0 || (*entry)[nameLength] != '=') entries.push_back(*entry);
    const std::string assignment = std::string(name) + "=" + value;
    auto& text = published->strings.emplace_back(std::make_unique<char[]>(assignment.size() + 1));
    std::copy(assignment.begin(), assignment.end(), text.get());
    entries.push_back(text.get());
    // Readers of environ find its end by this null.
    entries.push_back(nullptr);
    auto& table = published->tables.emplace_back(std::make_unique<char*[]>(entries.size()));
    std::copy(entries.begin(), entries.end(), table.get());
    // The table is whole before any reader can see it.
    std::atomic_thread_fence(std::memory_order_release);
    environ = table.get();
}

void publishForEngine(const char* name, const std::string& value)
{
    publish(name, value);
    const std::string list = Environment::value(platform::engineOnlyVariables).value_or("");
    // Colons at both ends make the search match whole names: "B" is looked up as ":B:", which
    // ":AB:C:" does not contain.
    const std::string bounded = ":" + list + ":";
    if (bounded.find(":" + std::string(name) + ":") != std::string::npos) return;
    publish(platform::engineOnlyVariables, list.empty() ? std::string(name) : list + ":" + name);
}

bool flag(const char* name)
{
    // Exactly "1" switches a flag on; "true" or an empty value leaves it off.
    auto v = value(name);
    return v && *v == "1";
}

std::string homeDirectory()
{
    if (auto home = value("HOME"); home && !home->empty()) return *home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry gives 0 with a null result, so both are tested. pw_dir points into
    // the buffer and is copied into the returned string before that goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

static std::optional<std::string> homeOf(const std::string& user)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return std::string(result->pw_dir);
    return std::nullopt;
}

std::string expandTilde(std::string_view path)
{
    if (path.empty() || path.front() != '~') return std::string(path);
    const auto slash = path.find('/');
    // For "~ann/x" the slash is at 4, so the user is "ann" and the rest "/x"; "~/x" gives an empty
    // user, meaning the current one.
    const std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    const std::string rest(slash == std::string_view::npos ? std::string_view() : path.substr(slash));
    if (user.empty()) return homeDirectory() + rest;
    if (auto home = homeOf(user)) return *home + rest;
    // An unknown user leaves the path as written, tilde included.
    return std::string(path);
}

// Works on the text alone: "." and ".." parts stay in the result.
std::string absolutePath(std::string_view path)
{
    std::string result(path);
    if (result.empty() || result.front() != '/') {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        std::string base = ec ? std::string("/") : cwd.string();
        // An empty path means the working directory itself. Below, a base of "/" is dropped so
        // that "a" becomes "/a", not "//a".
        if (result.empty()) result = base;
        else result = (base == "/" ? "" : base) + "/" + result;
    }
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::optional<std::string> folder(const char* name)
{
    auto v = value(name);
    if (!v || v->empty()) return std::nullopt;
    return absolutePath(expandTilde(*v));
}

std::string baseFolder(const char* name, const char* fallback)
{
    std::string base;
    if (auto set = value(name); set && !set->empty() && set->front() == '/')
        base = *set;
    else
        base = homeDirectory() + "/" + fallback;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Callers append "/name", so the root is returned as an empty string to avoid a doubled slash.
    return base == "/" ? "" : base;
}

} // namespace Environment
