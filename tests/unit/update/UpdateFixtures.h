#pragma once
// Small fixtures for the updater's tests: throw-away minisign keys, bundles
// signed the way a release is, and tar archives with any entries at all.
#include <archive.h>
#include <archive_entry.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#include "tests/double/TempFolder.h"

namespace updatefixtures {

inline void sh(const std::string& command)
{
    if (std::system(("{ " + command + "; } >/dev/null 2>&1 </dev/null").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

inline std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A minisign key pair without a password.
struct KeyPair {
    explicit KeyPair(const TempFolder& folder, const std::string& name)
        : publicFile(folder / (name + ".pub")), secretFile(folder / (name + ".key"))
    {
        sh("minisign -G -W -f -p " + shellQuoted(publicFile) + " -s " + shellQuoted(secretFile));
        publicText = *TempFolder::contents(publicFile);
    }
    std::string publicFile, secretFile, publicText;
};

inline void signFile(const std::string& file, const KeyPair& key, bool prehashed = true)
{
    sh(std::string("minisign -S") + (prehashed ? "" : " -l") + " -s " + shellQuoted(key.secretFile) + " -m " +
       shellQuoted(file) + " -x " + shellQuoted(file + ".minisig"));
}

// Writes the bundle's manifest with the release tooling and signs it.
inline void signBundle(const std::string& bundle, const KeyPair& key, bool prehashed = true)
{
    sh(std::string(VESK_TEST_SOURCE_DIR) + "/../scripts/bundle-manifest.sh " + shellQuoted(bundle) + " > " +
       shellQuoted(bundle + "/manifest"));
    signFile(bundle + "/manifest", key, prehashed);
}

// A small application bundle: an executable, a game file and a link inside.
// Every entry under `root` (none when it is missing): relative path to its
// mode and content, its mode and "folder", or "-> " and a link's target.
inline std::map<std::string, std::string> treeSnapshot(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto path = entry.path().lexically_relative(root).string();
        struct stat info{};
        ::lstat(entry.path().c_str(), &info);
        const std::string mode = std::to_string(info.st_mode & 07777) + " ";
        out[path] = entry.is_symlink()        ? "-> " + fs::read_symlink(entry).string()
                    : entry.is_regular_file() ? mode + *TempFolder::contents(entry.path().string())
                                              : mode + "folder";
    }
    return out;
}

inline std::string makeBundle(const TempFolder& folder, const std::string& relative, const std::string& version)
{
    const std::string bundle = folder.makeFolder(relative);
    folder.write(relative + "/korrowan", "#!/bin/sh\necho " + version + "\n");
    ::chmod((bundle + "/korrowan").c_str(), 0755);
    folder.write(relative + "/version", version + "\n");
    folder.write(relative + "/Resources/game/index.html", "<p>" + version + "</p>");
    std::filesystem::create_symlink("game/index.html", bundle + "/Resources/start.html");
    return bundle;
}

struct TarEntry {
    std::string name;
    char type = 'f'; // 'f', 'd', 'l' (content is the target), 'c' (a character device), 'h' (hard link to content)
    std::string content;
    unsigned mode = 0644;
};

// A gzip-compressed tar archive holding exactly `entries`, names unchecked.
inline void writeTar(const std::string& path, const std::vector<TarEntry>& entries)
{
    archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write tar");
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, e.mode);
        switch (e.type) {
        case 'd': archive_entry_set_filetype(entry, AE_IFDIR); break;
        case 'l':
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.c_str());
            break;
        case 'c':
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        case 'h':
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.c_str());
            break;
        default:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(out, entry);
        if (e.type == 'f') archive_write_data(out, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
}

// Packs `folder`'s entry `name` the way a release does.
inline void packFolder(const std::string& archive, const std::string& folder, const std::string& name)
{
    sh("tar -C " + shellQuoted(folder) + " -czf " + shellQuoted(archive) + " " + shellQuoted(name));
}

} // namespace updatefixtures
