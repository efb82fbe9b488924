// Verifying a downloaded update: the archive's digest plus the check of a
// 200 MiB bundle of 2,000 files against its signed manifest, side by side
// with sha256sum over the same bytes. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "main/update/UpdateManifest.h"
#include "main/update/Versions.h"

namespace {
namespace fs = std::filesystem;

// Wall time from a steady clock, so a clock adjustment cannot distort a round and time spent in
// child processes counts too.
double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void sh(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

} // namespace

int main()
{
    constexpr int files = 2000;
    constexpr std::size_t total = 200u * 1024 * 1024;
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vesk-bench-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const std::string bundle = root + "/Korrowan.app";
    // The fixed seed makes each run hash the same file contents.
    std::mt19937_64 random(7);
    // Integer division gives 104,857 bytes per file, so the 2,000 files come to 209,714,000 bytes,
    // 1,200 short of the full 200 MiB.
    std::vector<char> block(total / files);
    for (int i = 0; i < files; ++i) {
        const std::string folder = bundle + "/Resources/game/d" + std::to_string(i % 40);
        fs::create_directories(folder);
        // Fills whole 8-byte words only: 13,107 of them cover 104,856 bytes, and the last byte
        // keeps its initial zero.
        for (std::size_t k = 0; k + 8 <= block.size(); k += 8) {
            const auto value = random();
            std::memcpy(block.data() + k, &value, 8);
        }
        std::ofstream(folder + "/f" + std::to_string(i) + ".bin", std::ios::binary).write(block.data(), block.size());
    }
    const std::string source = VESK_SOURCE_DIR;
    sh("cd " + root + " && minisign -G -W -f -p key.pub -s key.sec >/dev/null");
    // The order matters: the manifest must exist before it is signed, and the archive is packed
    // last so that it holds both.
    sh(source + "/scripts/bundle-manifest.sh " + bundle + " > " + bundle + "/manifest");
    sh("minisign -S -s " + root + "/key.sec -m " + bundle + "/manifest >/dev/null");
    sh("tar -C " + root + " -cf " + root + "/update.tar Korrowan.app");
    std::string key;
    // Reading up to a zero byte takes in the whole key file, line breaks included.
    std::getline(std::ifstream(root + "/key.pub"), key, '\0');

    const auto ours = [&] {
        // A failed check ends the program, so its time is never reported as a result.
        if (!std::holds_alternative<std::string>(Versions::sha256Of(root + "/update.tar"))) std::exit(1);
        if (UpdateManifest::verify(bundle, key)) std::exit(1);
    };
    const auto theirs = [&] {
        sh("sha256sum " + root + "/update.tar >/dev/null && find " + bundle +
           " -type f -print0 | xargs -0 sha256sum >/dev/null");
    };
    ours();
    theirs(); // both with the files in the page cache
    double best = 1e9, bestTheirs = 1e9;
    for (int round = 0; round < 3; ++round) {
        best = std::min(best, seconds(ours));
        bestTheirs = std::min(bestTheirs, seconds(theirs));
    }
    // The archive's size counts twice, once for the archive and once for the nearly equal bytes of
    // the bundle.
    const double mib = 2.0 * static_cast<double>(fs::file_size(root + "/update.tar")) / (1024.0 * 1024.0);
    std::printf("update verification, %d files, %.0f MiB hashed (archive + bundle), best of 3:\n", files, mib);
    std::printf("  digest + manifest check: %.3f s  (%.0f MiB/s)\n", best, mib / best);
    std::printf("  sha256sum, same bytes:   %.3f s  (%.0f MiB/s)\n", bestTheirs, mib / bestTheirs);
    // Above 1 means our check was faster: 0.50 s against 0.40 s prints 0.80.
    std::printf("  speed relative to sha256sum: %.2f\n", bestTheirs / best);
    fs::remove_all(root);
    return 0;
}
