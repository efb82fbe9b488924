#include "platform/linux/LaunchEnvironment.h"

#include <cstdlib>
#include <map>

#include "platform/linux/portable/PortableRules.h"

namespace platform::posix {

namespace {

std::vector<std::string> restored(char* const* environment)
{
    char* storage = nullptr;
    char** table = vesk_restored_environment(environment, &storage);
    std::vector<std::string> out;
    for (char** entry = table; entry && *entry; ++entry) out.emplace_back(*entry);
    std::free(table);
    std::free(storage);
    // Out of memory: the shell's own environment, which still starts the program.
    if (!table)
        for (char* const* entry = environment; *entry; ++entry) out.emplace_back(*entry);
    return out;
}

std::map<std::string, std::string> byName(const std::vector<std::string>& entries)
{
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
    for (auto& entry : strings_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

std::vector<std::pair<std::string, std::optional<std::string>>> LaunchEnvironment::changes(char* const* environment)
{
    std::vector<std::string> now;
    for (char* const* entry = environment; *entry; ++entry) now.emplace_back(*entry);
    const auto before = byName(now);
    const auto after = byName(restored(environment));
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
