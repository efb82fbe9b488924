/*
 * Rebuilds the environment for started programs from the shell's own and offers it in two forms.
 * Both go through restored(), which takes the table from vesk_restored_environment, copies it and
 * strips the engine-only names. The constructor turns that result into a NULL-terminated pointer
 * table, while changes() compares it by name with the environment it was given.
 */
#include "platform/linux/LaunchEnvironment.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include "platform/Processes.h"
#include "platform/linux/portable/PortableRules.h"

namespace platform::posix {

namespace {

// The names listed in the variable `list` of `environment`, and `list` itself.
std::set<std::string> listedIn(char* const* environment, std::string_view list)
{
    std::set<std::string> names{std::string(list)};
    for (char* const* entry = environment; *entry; ++entry) {
        const std::string_view text(*entry);
        // The '=' check right after the name keeps a longer variable that merely starts with the
        // same text from matching.
        if (!text.starts_with(list) || text.size() <= list.size() || text[list.size()] != '=') continue;
        std::string_view rest = text.substr(list.size() + 1);
        // With a list variable L, "L=A:B" yields L, A and B; an empty value adds nothing.
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            names.emplace(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    return names;
}

std::vector<std::string> restored(char* const* environment)
{
    char* storage = nullptr;
    char** table = vesk_restored_environment(environment, &storage);
    std::vector<std::string> out;
    // The strings are copied out before the table and its storage are freed.
    for (char** entry = table; entry && *entry; ++entry) out.emplace_back(*entry);
    std::free(table);
    std::free(storage);
    // Out of memory: the shell's own environment, which still starts the program.
    if (!table)
        for (char* const* entry = environment; *entry; ++entry) out.emplace_back(*entry);
    // What the shell set for its engine alone (a browser built on the same
    // engine would otherwise start without its sandbox).
    const auto engineOnly = listedIn(environment, engineOnlyVariables);
    // Runs after the fallback too, so engine-only names and the list variable itself are dropped
    // on either path.
    std::erase_if(out, [&](const std::string& entry) { return engineOnly.count(entry.substr(0, entry.find('='))) > 0; });
    return out;
}

std::map<std::string, std::string> byName(const std::vector<std::string>& entries)
{
    // emplace keeps the first entry when a name occurs twice; an entry without '=' gets an empty
    // value.
    std::map<std::string, std::string> out;
    for (const auto& entry : entries) {
        const auto equals = entry.find('=');
        out.emplace(entry.substr(0, equals), equals == std::string::npos ? std::string() : entry.substr(equals + 1));
    }
    return out;
}

} // namespace

LaunchEnvironment::LaunchEnvironment(char* const* environment) : strings_(restored(environment))
{
    // The pointers lead into the strings' own buffers, so strings_ must be complete before this
    // loop and not change afterwards.
    for (auto& entry : strings_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

std::vector<std::pair<std::string, std::optional<std::string>>> LaunchEnvironment::changes(char* const* environment)
{
    std::vector<std::string> now;
    for (char* const* entry = environment; *entry; ++entry) now.emplace_back(*entry);
    const auto before = byName(now);
    const auto after = byName(restored(environment));
    // From A=1, B=2 to B=3, C=4 this gives A unset, B set to 3 and C set to 4; equal values are
    // left out.
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (const auto& [name, value] : before)
        if (!after.count(name)) out.emplace_back(name, std::nullopt);
    for (const auto& [name, value] : after) {
        const auto found = before.find(name);
        if (found == before.end() || found->second != value) out.emplace_back(name, value);
    }
    return out;
}

} // namespace platform::posix
