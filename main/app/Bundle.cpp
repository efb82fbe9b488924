/*
 * Finds the bundle from the running executable's path and reads the version file beside it. Each
 * call resolves the path and reads the file again; nothing is cached.
 */
#include "main/app/Bundle.h"

#include <filesystem>

#include "main/common/FileRead.h"

namespace Bundle {

namespace {

// One short line; anything larger is no version file.
constexpr std::size_t maxVersionBytes = 64 * 1024;

std::optional<std::string> versionFile() { return FileRead::ifReadable(location() + "/version", maxVersionBytes); }

} // namespace

std::string location()
{
    std::error_code ec;
    // The error_code overload reports failure without throwing; the working directory then stands
    // in for the bundle.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

bool isAppBundle()
{
    const auto loc = location();
    // The length test rejects a path that is nothing but ".app".
    return loc.size() > 4 && loc.ends_with(".app");
}

std::string resources() { return location() + "/Resources"; }

std::string versionFromFileText(const std::string& text)
{
    // Without a newline find returns npos, and substr then takes the whole text. For example, "
    // 1.4.2\r\n" is cut to " 1.4.2\r" and trimmed to "1.4.2".
    std::string line = text.substr(0, text.find('\n'));
    const auto blank = " \t\r\f\v";
    const auto first = line.find_first_not_of(blank);
    if (first == std::string::npos) return "0.0.0";
    const auto last = line.find_last_not_of(blank);
    return line.substr(first, last - first + 1);
}

std::string version()
{
    const auto text = versionFile();
    return text ? versionFromFileText(*text) : "0.0.0";
}

} // namespace Bundle

namespace Bundle {

std::optional<std::string> shortVersion()
{
    const auto text = versionFile();
    if (!text) return std::nullopt;
    const std::string firstLine = text->substr(0, text->find('\n'));
    // Checked before parsing, because versionFromFileText would turn a blank line into "0.0.0",
    // which a caller could not tell from a real version.
    if (firstLine.find_first_not_of(" \t\r\f\v") == std::string::npos) return std::nullopt;
    return versionFromFileText(firstLine);
}

} // namespace Bundle
