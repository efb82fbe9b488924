// Any URL resolves to nothing or to a file strictly inside the real game folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "main/game/GameFiles.h"

namespace {

std::string base;     // the temporary folder
std::string linkRoot; // the game folder as the handler gets it: through a link
std::string realRoot; // the game folder with links resolved

void write(const std::string& relative, std::string_view content)
{
    const auto file = std::filesystem::path(base) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

void removeFolder() { std::filesystem::remove_all(base); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    base = pattern;
    std::atexit(removeFolder);
    // Bait beside the game folder, including a sibling that shares its name as a prefix.
    write("real/game/index.html", "i");
    write("real/game/src/main.js", "m");
    write("real/game/a b.png", "p");
    write("real/game/levels/index.html", "l");
    write("real/game/back\\slash", "b");
    std::filesystem::create_directories(base + "/real/game/odd/index.html");
    write("real/gamesecret/index.html", "s");
    write("real/saves/save.json", "{}");
    write("secret.txt", "s");
    linkRoot = base + "/link";
    if (::symlink("real/game", linkRoot.c_str()) != 0) std::abort();
    realRoot = std::filesystem::canonical(linkRoot).string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const auto result = GameFiles::resolve(url, linkRoot);
    if (!result) return 0;

    const std::string prefix = realRoot + "/";
    if (result->size() <= prefix.size() || !result->starts_with(prefix)) std::abort();
    // Strictly inside also means no component could climb back out.
    std::string_view rest = std::string_view(*result).substr(prefix.size());
    while (true) {
        const auto slash = rest.find('/');
        const auto part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) std::abort();
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    struct stat info {};
    if (::stat(result->c_str(), &info) != 0 || S_ISDIR(info.st_mode)) std::abort();
    return 0;
}
